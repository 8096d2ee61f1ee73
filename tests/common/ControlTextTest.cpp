#include "common/ControlText.h"

#include <gtest/gtest.h>

#include <string>

namespace sectavel {
namespace {

using namespace std::string_literals;

TEST(EscapeControlCharacters, ControlsAreShownAndTheRestStays) {
    const struct {
        std::string text;
        std::string escaped;  // line breaks escaped
        std::string kept;     // line breaks kept
    } cases[] = {
        {"plain text 130", "plain text 130", "plain text 130"},
        {"Velocità media €", "Velocità media €", "Velocità media €"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"a\0b"s, "a\\x00b", "a\\x00b"},
        {"tab\tline\r\nend", "tab\\x09line\\x0d\\x0aend", "tab\tline\r\nend"},
        {"del\x7f", "del\\x7f", "del\\x7f"},
        {"c1 \xc2\x85 \xc2\x9b", "c1 \\x85 \\x9b", "c1 \\x85 \\x9b"},  // NEL, CSI as UTF-8
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp", "\xc2\xa0nbsp"},                // U+00A0 is no control
        {"130\xe2\x80\xae" "021", "130\\u202e021", "130\\u202e021"},      // right-to-left override
        {"\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
         "\\u202d\\u2066\\u2067\\u2068\\u2069\\u200e\\u200f\\u061c",
         "\\u202d\\u2066\\u2067\\u2068\\u2069\\u200e\\u200f\\u061c"},
        {"\xe2\x80\x8b", "\xe2\x80\x8b", "\xe2\x80\x8b"},  // a zero-width space reorders nothing
        // Bytes that are not UTF-8: stray, cut short, overlong, a surrogate, Windows-1252's à.
        {"\x80x\xe2\x80", "\\x80x\\xe2\\x80", "\\x80x\\xe2\\x80"},
        {"\xc0\xaf \xed\xa0\x80 \xe0", "\\xc0\\xaf \\xed\\xa0\\x80 \\xe0", "\\xc0\\xaf \\xed\\xa0\\x80 \\xe0"},
        {"\xf0\x9f\x9a\x97 car", "\xf0\x9f\x9a\x97 car", "\xf0\x9f\x9a\x97 car"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeControlCharacters(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(escapeControlCharacters(c.text, LineBreaks::Kept), c.kept) << c.kept;
    }
}

}  // namespace
}  // namespace sectavel
