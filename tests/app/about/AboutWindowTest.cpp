// The About window: the layout of its help text, where it opens, and that opening and closing
// reuse one window.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/about/AboutWindow.h"
#include "gantries/GantryList.h"

namespace sectavel {
namespace {

// Cuts only at CR LF pairs and keeps what follows the last pair as a line too, so a text that ends
// in a break gives an empty last line and an empty text gives one empty line. A lone CR or LF
// stays inside its line, where EveryParagraphIsOneNonEmptyLine looks for it.
std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find("\r\n", from);
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return lines;
        from = at + 2;
    }
}

// Compares whole lines, not parts of them. When nothing matches the result is lines.size(), one
// past the last valid index, so callers must check it before they use it to index.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == line) return i;
    }
    return lines.size();
}

// The line of `text` that holds byte `offset`.
std::string lineAt(const std::string& text, std::size_t offset) {
    // The search runs backwards from the offset, so the nearest break before it opens the line. In
    // "ab", CR LF, "cd", offset 5 finds the break at 2 and the line begins at 4; with no break
    // before the offset it begins at 0.
    const auto start = text.rfind("\r\n", offset);
    const auto begin = start == std::string::npos ? 0 : start + 2;
    const auto end = text.find("\r\n", offset);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(AboutText, VersionLineSubtitleAndBothPartsInOrder) {
    const TForm2 form;
    const auto lines = splitCrLf(form.Memo1.text());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Sectavel 1.7d");
    EXPECT_EQ(lines[1], "Controlla la velocità media - Speed average monitor");
    EXPECT_EQ(lines[2], std::string(26, '='));
    EXPECT_EQ(lines[3], "ITALIANO");

    const auto italianNotes = indexOf(lines, "N O T E: ");
    // The same row of 26 signs already stands at index 2 under the subtitle. Starting at 3 skips
    // it and finds the one between the two languages.
    const auto separator = indexOf(lines, std::string(26, '='), 3);
    const auto english = indexOf(lines, "ENGLISH");
    const auto englishNotes = indexOf(lines, "CAUTION:");
    // This check and the three after it together prove that all four lines were found: a missing
    // one would be at lines.size(), which breaks the chain of italianNotes < separator < english <
    // englishNotes < size.
    ASSERT_LT(englishNotes, lines.size());
    EXPECT_LT(italianNotes, separator);
    EXPECT_EQ(english, separator + 1);
    EXPECT_LT(english, englishNotes);

    // 22 paragraphs in each language, the Italian with three more lines (9 and 10 are two
    // paragraphs each, 12 adds one); five notes follow each heading.
    EXPECT_EQ(italianNotes - 4, 17u + 3u);
    // With 20 lines from index 4 on, the Italian notes heading stands at 24. Five notes put the
    // separator at 30, ENGLISH at 31 and CAUTION at 49, and the text has 55 lines.
    EXPECT_EQ(separator - italianNotes - 1, 5u);
    EXPECT_EQ(englishNotes - english - 1, 17u);
    EXPECT_EQ(lines.size() - englishNotes - 1, 5u);
}

// The note on the built-in list says what the table holds (seven verified gantries, not Italy's
// control points) and where current gantries come from, in both languages.
TEST(AboutText, BuiltInListNoteTellsWhatTheTableHolds) {
    ASSERT_EQ(builtinGantryRows().size(), 7u);  // the number the note gives
    const TForm2 form;
    const auto lines = splitCrLf(form.Memo1.text());
    struct Case {
        const char* heading;
        const char* seven;
        const char* oldClaim;
    } cases[] = {{"N O T E: ", "sette portali", "d'Italia;"}, {"CAUTION:", "seven Italian gantries", "of Italy;"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        const auto notes = indexOf(lines, c.heading);
        // Also fails when the heading is missing, since notes is then lines.size(), so the access
        // below stays in range.
        ASSERT_LT(notes + 4, lines.size());
        const std::string& note = lines[notes + 4];  // the fourth note
        EXPECT_NE(note.find(c.seven), std::string::npos) << note;
        EXPECT_NE(note.find("OpenStreetMap"), std::string::npos) << note;
        EXPECT_NE(note.find("sectavel-gantries"), std::string::npos) << note;
        EXPECT_NE(note.find("Save position"), std::string::npos) << note;
        EXPECT_EQ(note.find(c.oldClaim), std::string::npos) << note;
    }
}

TEST(AboutText, EveryParagraphIsOneNonEmptyLine) {
    const TForm2 form;
    const auto& text = form.Memo1.text();
    // The 13 characters of the version line and its CR LF make 15.
    EXPECT_EQ(text.substr(0, 15), "Sectavel 1.7d\r\n");
    for (const auto& line : splitCrLf(text)) {
        EXPECT_FALSE(line.empty());
        // The CR LF pairs are gone after the split, so a CR or LF found here is half a break
        // inside a paragraph.
        EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos) << line;
    }
    // The last paragraph has no break after it; one would show up as an empty line in the loop
    // above.
    EXPECT_NE(text.back(), '\n');
}

TEST(AboutWindow, IsBuiltHiddenWithItsCaptionAndSize) {
    const TForm2 form;
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(form.Form2.caption(), "About");
    EXPECT_EQ(form.Form2.bounds().width, 240);
    EXPECT_EQ(form.Form2.bounds().height, 210);
    EXPECT_EQ(form.Memo1.caretPosition(), 0u);
}

struct OpenCase {
    std::string name;
    std::vector<bool> openings;  // the language flag at each opening
    std::string caretLine;       // the line the caret stands on after the last one
};

TEST(AboutWindow, OpensAtTheTopInItalianAndAtTheEnglishPartInEnglish) {
    const std::vector<OpenCase> cases = {
        {"Italian", {false}, "Sectavel 1.7d"},
        {"English", {true}, "ENGLISH"},
        {"English, then Italian: the caret stays", {true, false}, "ENGLISH"},
        {"English twice", {true, true}, "ENGLISH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TForm2 form;
        for (const bool english : c.openings) {
            form.Open(english);
            form.Close();
        }
        // One more opening with the last flag, because the loop leaves the window closed.
        // "English, then Italian" thus opens with true, false, false, and the caret stays at
        // ENGLISH because an Italian opening does not move it.
        form.Open(c.openings.back());
        EXPECT_TRUE(form.visible());
        const auto& text = form.Memo1.text();
        EXPECT_EQ(lineAt(text, form.Memo1.caretPosition()), c.caretLine);
    }
}

TEST(AboutWindow, EnglishCaretStandsJustAfterTheFirstLetterOfTheMarker) {
    TForm2 form;
    form.Open(true);
    const auto& text = form.Memo1.text();
    const auto caret = form.Memo1.caretPosition();
    ASSERT_GE(caret, 1u);
    EXPECT_EQ(text.substr(caret - 1, 7), "ENGLISH");
    // ENGLISH begins a line here, so the caret is at the heading and not at the same word inside a
    // paragraph.
    EXPECT_EQ(text.substr(caret - 3, 3), "\r\nE");
}

TEST(AboutWindow, LiesOverTheMainWindowWhereverItIsNow) {
    TForm2 form;
    form.Open(false, WindowBounds{0, 26, 240, 190});
    EXPECT_EQ(form.Form2.bounds(), (WindowBounds{0, 26, 240, 190}));
    form.Close();
    form.Open(false, WindowBounds{310, 140, 480, 380});  // moved and resized meanwhile
    EXPECT_EQ(form.Form2.bounds(), (WindowBounds{310, 140, 480, 380}));
}

class RecordingObserver : public ElementObserver {
public:
    void elementChanged(const Element& element) override {
        // The name is recorded before the throw, so a change that fails still appears in the list.
        changes.push_back(element.name());
        if (throwOnChange) throw std::runtime_error("view failed");
    }
    std::vector<std::string> changes;
    bool throwOnChange = false;
};

TEST(AboutWindow, OpeningTwiceShowsTheSameWindowAgain) {
    TForm2 form;
    RecordingObserver view;
    for (auto* element : form.elements()) element->setObserver(&view);
    const auto text = form.Memo1.text();

    form.Open(true);
    // Opened again without a Close: the window is already visible and the caret already in place,
    // so this call adds only a raise to the recorded changes.
    form.Open(true);
    EXPECT_TRUE(form.visible());
    EXPECT_EQ(form.Form2.raiseCount(), 2u);  // brought forward each time
    EXPECT_EQ(form.Memo1.text(), text);
    // Caret once, shown once, raised twice: nothing else is built or changed.
    EXPECT_EQ(view.changes, (std::vector<std::string>{"Memo1", "Form2", "Form2", "Form2"}));

    form.Close();
    EXPECT_FALSE(form.visible());
    form.Open(false);
    EXPECT_TRUE(form.visible());
}

TEST(AboutWindow, AFailureWhileOpeningEndsTheCommandQuietly) {
    TForm2 form;
    RecordingObserver view;
    view.throwOnChange = true;
    form.Memo1.setObserver(&view);
    // The English opening is used because it moves the caret, which is the change that makes the
    // observer throw. The exception must end inside Open.
    EXPECT_NO_THROW(form.Open(true));
    EXPECT_EQ(view.changes, (std::vector<std::string>{"Memo1"}));
    EXPECT_FALSE(form.visible());  // the steps after the failure do not run
}

TEST(Memo, CaretStaysInsideTheText) {
    Memo memo{"Memo1"};
    memo.setText("abc");
    memo.setCaretPosition(10);
    // The caret is held to the text length, first when it is set (10 becomes 3) and again when the
    // text shrinks under it (3 becomes 1).
    EXPECT_EQ(memo.caretPosition(), 3u);
    memo.setText("a");
    EXPECT_EQ(memo.caretPosition(), 1u);
}

}  // namespace
}  // namespace sectavel
