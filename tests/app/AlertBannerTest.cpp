// The sliding banner of the main window: down over the top of the window, a second's pause,
// back up; one text at a time, a text asked for while one slides is dropped.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ModelFixture.h"

namespace sectavel {
namespace {

class AlertBannerTest : public ModelTest {
protected:
    struct Frame {
        int top;
        bool visible;
        std::string text;
        std::uint64_t tick;
    };
    std::vector<Frame> frames;  // the banner at every "process pending events"
    std::function<void(int)> onFrame;

    void watchFrames() {
        pump.hook = [this] {
            frames.push_back({form->alert.top(), form->alert.visible(), form->Label5.text(), clock.tickMs()});
            if (onFrame) onFrame(static_cast<int>(frames.size()));
        };
    }
};

TEST_F(AlertBannerTest, SlidesDownPausesASecondAndSlidesBack) {
    create();
    ASSERT_FALSE(form->alert.visible());
    ASSERT_EQ(form->alert.top(), -70);
    watchFrames();
    const std::uint64_t start = clock.tickMs();
    form->mostraalert("Identified start plant. Speed Monitoring Launched!");

    ASSERT_EQ(frames.size(), 146u);
    for (int i = 0; i < 73; ++i) {
        EXPECT_EQ(frames[static_cast<std::size_t>(i)].top, -69 + i);
        EXPECT_EQ(frames[static_cast<std::size_t>(i)].tick, start);
    }
    for (int i = 0; i < 73; ++i) {
        EXPECT_EQ(frames[static_cast<std::size_t>(73 + i)].top, 2 - i);
        EXPECT_EQ(frames[static_cast<std::size_t>(73 + i)].tick, start + 1000);  // the pause at the bottom
    }
    for (const Frame& f : frames) {
        EXPECT_TRUE(f.visible);
        EXPECT_EQ(f.text, "Identified start plant. Speed Monitoring Launched!");
    }
    EXPECT_FALSE(form->alert.visible());
    EXPECT_EQ(form->alert.top(), -70);
}

TEST_F(AlertBannerTest, TextAskedForWhileOneSlidesIsDropped) {
    create();
    watchFrames();
    onFrame = [this](int n) {
        if (n == 10 || n == 100) form->mostraalert("second");  // sliding down, sliding back
    };
    form->mostraalert("first");
    onFrame = nullptr;

    EXPECT_EQ(frames.size(), 146u);  // the dropped texts did not slide
    for (const Frame& f : frames) EXPECT_EQ(f.text, "first");
    ASSERT_EQ(banners.size(), 3u);
    EXPECT_FALSE(banners[0].dropped);
    EXPECT_TRUE(banners[1].dropped);
    EXPECT_TRUE(banners[2].dropped);
    EXPECT_EQ(form->alert.top(), -70);
    EXPECT_FALSE(form->alert.visible());
}

TEST_F(AlertBannerTest, TextAskedForRightAfterABannerParkedIsShownInFull) {
    create();
    watchFrames();
    form->mostraalert("COMPort closed!\r\nTot journey 12\r\ntime 00:06:00");
    form->mostraalert("second");
    ASSERT_EQ(frames.size(), 292u);
    EXPECT_EQ(frames[146].text, "second");
    EXPECT_EQ(frames[218].top, 3);
    EXPECT_EQ(shownBanners(), (std::vector<std::string>{"COMPort closed!\r\nTot journey 12\r\ntime 00:06:00", "second"}));
}

}  // namespace
}  // namespace sectavel
