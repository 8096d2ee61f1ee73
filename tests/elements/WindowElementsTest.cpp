// The contract the window's view binds to: every change of an element tells its observer once,
// after the value has changed; setting what is there already tells it nothing.

#include "elements/WindowElements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sectavel {
namespace {

// Records, at each notification, which element it came from and what the element showed then.
class RecordingView : public ElementObserver {
public:
    void elementChanged(const Element& element) override {
        from.push_back(&element);
        seen.push_back(read ? read() : std::string());
    }
    std::vector<const Element*> from;
    std::vector<std::string> seen;
    std::function<std::string()> read;
};

class WindowElementsTest : public ::testing::Test {
protected:
    Label label{"Label1", "", kWhite};
    Picture picture{"Image1"};
    EditBox edit{"maxspeed"};
    ProgressBar bar{"signal", 0, 50};
    MenuItem item{"MenuItem18", "Alarm on/off"};
    Panel panel{"alert", 3, -70, 143, 70};
    Timer timer{"Timer1", 1000};
    RecordingView view;

    void SetUp() override {
        for (Element* e : std::vector<Element*>{&label, &picture, &edit, &bar, &item, &panel, &timer})
            e->setObserver(&view);
    }
};

TEST_F(WindowElementsTest, EachChangeNotifiesOnceAndARepeatNothing) {
    struct Change {
        const char* what;
        Element& element;
        std::function<void()> change;
        std::function<std::string()> read;  // the changed value, as the view reads it
        std::string expected;
    };
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    const Change changes[] = {
        {"label text", label, [&] { label.setText("124"); }, [&] { return label.text(); }, "124"},
        {"label colour", label, [&] { label.setColor(kGrey); },
         [&] { return std::to_string(label.color().r); }, "128"},
        {"edit text", edit, [&] { edit.setText("130"); }, [&] { return edit.text(); }, "130"},
        {"bar position", bar, [&] { bar.setPosition(40); }, [&] { return std::to_string(bar.position()); },
         "40"},
        {"check mark", item, [&] { item.setChecked(true); }, [&] { return flag(item.checked()); }, "1"},
        {"panel top", panel, [&] { panel.setTop(3); }, [&] { return std::to_string(panel.top()); }, "3"},
        {"timer interval", timer, [&] { timer.setInterval(250); },
         [&] { return std::to_string(timer.interval()); }, "250"},
        {"timer enabled", timer, [&] { timer.setEnabled(true); }, [&] { return flag(timer.enabled()); }, "1"},
        {"label hidden", label, [&] { label.setVisible(false); }, [&] { return flag(label.visible()); }, "0"},
        {"picture hidden", picture, [&] { picture.setVisible(false); },
         [&] { return flag(picture.visible()); }, "0"},
        {"edit disabled", edit, [&] { edit.setEnabled(false); }, [&] { return flag(edit.enabled()); }, "0"},
        {"menu item hidden", item, [&] { item.setVisible(false); }, [&] { return flag(item.visible()); },
         "0"},
        {"bar hidden", bar, [&] { bar.setVisible(false); }, [&] { return flag(bar.visible()); }, "0"},
        {"panel hidden", panel, [&] { panel.setVisible(false); }, [&] { return flag(panel.visible()); }, "0"},
    };
    for (const Change& c : changes) {
        view.from.clear();
        view.seen.clear();
        view.read = c.read;
        c.change();
        c.change();  // the same value again
        ASSERT_EQ(view.from.size(), 1u) << c.what;
        EXPECT_EQ(view.from[0], &c.element) << c.what;
        EXPECT_EQ(view.seen[0], c.expected) << c.what << ": the view must see the new value";
    }
}

TEST_F(WindowElementsTest, EditBoxRevisionGrowsWithEachChangeOnly) {
    edit.setText("130");
    edit.setText("130");
    EXPECT_EQ(edit.revision(), 1u);
    edit.setText("110");
    EXPECT_EQ(edit.revision(), 2u);
    EXPECT_EQ(view.from.size(), 2u);
}

TEST_F(WindowElementsTest, PictureLoadAndMenuRefreshAlwaysNotify) {
    // A picture is loaded again on request (the radar frames, the splash after STOP), and a check
    // mark is redrawn on request, even when nothing changed.
    picture.load("splash");
    picture.load("splash");
    item.refresh();
    ASSERT_EQ(view.from.size(), 3u);
    EXPECT_EQ(view.from[1], &picture);
    EXPECT_EQ(view.from[2], &item);
    EXPECT_EQ(picture.imageName(), "splash");
    EXPECT_EQ(picture.loadCount(), 2u);
}

TEST_F(WindowElementsTest, ProgressBarClampsToItsRange) {
    struct Step {
        std::int64_t asked;
        int shown;
        bool notifies;
    };
    const Step steps[] = {
        {70, 50, true},         // above the range: the top
        {60, 50, false},        // still the top: nothing changed
        {-5, 0, true},          // below the range: the bottom
        {1LL << 40, 50, true},  // far beyond an int
        {-(1LL << 40), 0, true}, {25, 25, true},
    };
    for (const Step& s : steps) {
        const auto before = view.from.size();
        bar.setPosition(s.asked);
        EXPECT_EQ(bar.position(), s.shown) << s.asked;
        EXPECT_EQ(view.from.size() - before, s.notifies ? 1u : 0u) << s.asked;
    }
}

}  // namespace
}  // namespace sectavel
