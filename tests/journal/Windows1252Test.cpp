/*
 * Checks the conversion of UTF-8 text to Windows-1252 bytes in two modes. By default a character
 * without a byte there becomes "?"; with Unmappable::CharacterReference it becomes a numeric
 * reference, while malformed input stays "?".
 */
#include <gtest/gtest.h>

#include <string>

#include "journal/Windows1252.h"

namespace sectavel {
namespace {

struct Case {
    const char* what;
    std::string utf8;
    std::string expected;
};

TEST(Windows1252Test, ConvertsOrMarksEachCharacter) {
    // The number of marks depends on the fault. E2 82 is a good start cut short and gives one "?",
    // while bytes that can never form a character give one each: two for C0 AF, three for ED A0
    // 80. The string with a NUL is built with its length, as it would otherwise end at "a".
    const Case cases[] = {
        {"plain ASCII", "Log <b>1</b>\r\n", "Log <b>1</b>\r\n"},
        {"à is E0", "velocità", "velocit\xE0"},
        {"Latin-1 range", "\xC2\xA0\xC2\xA9\xC3\xBF", "\xA0\xA9\xFF"},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
        {"typographic quotes and dashes", "\xE2\x80\x98\xE2\x80\x99\xE2\x80\x93", "\x91\x92\x96"},
        {"Y with diaeresis", "\xC5\xB8", "\x9F"},
        {"C1 control has no form", "\xC2\x81", "?"},
        {"CJK has no form", "\xE6\x97\xA5", "?"},
        {"four-byte character", "\xF0\x9F\x9A\x97", "?"},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"lone lead byte", "a\xC3", "a?"},
        {"lead byte before ASCII",
         "\xC3"
         "b",
         "?b"},
        {"truncated three-byte sequence is one mark",
         "\xE2\x82"
         "x",
         "?x"},
        {"stray continuation byte", "\x80", "?"},
        {"overlong form", "\xC0\xAF", "??"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8ToWindows1252(c.utf8), c.expected);
    }
}

// For the page: what Windows-1252 cannot hold is written as a numeric character reference.
TEST(Windows1252Test, UnmappableCharactersAsCharacterReferences) {
    // The number is the code point in decimal: C4 8D is U+010D, which is 269.
    const Case cases[] = {
        {"mappable characters are bytes", "velocit\xC3\xA0 \xE2\x82\xAC", "velocit\xE0 \x80"},
        {"CJK", "\xE6\x97\xA5", "&#26085;"},
        {"Latin Extended-A", "\xC4\x8D", "&#269;"},
        {"four-byte character", "\xF0\x9F\x9A\x97", "&#128663;"},
        // A reference to U+0080..U+009F would be read as the Windows-1252 character of that byte.
        {"C1 control stays a mark", "\xC2\x81", "?"},
        {"malformed input stays a mark", "a\xC3", "a?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8ToWindows1252(c.utf8, Unmappable::CharacterReference), c.expected);
    }
}

}  // namespace
}  // namespace sectavel
