#pragma once

#include <string>
#include <string_view>

namespace sectavel {

// What becomes of a character that Windows-1252 cannot hold.
enum class Unmappable {
    QuestionMark,        // "?"
    CharacterReference,  // an HTML numeric character reference, "&#26085;" for U+65E5
};

// UTF-8 text to Windows-1252 bytes, as the report page is written. A character with no
// Windows-1252 form becomes "?" or its numeric character reference; the C1 controls
// U+0080..U+009F (which a browser would read as Windows-1252 characters in a reference) and
// each malformed part of the input (one per maximal ill-formed subsequence) become "?".
std::string utf8ToWindows1252(std::string_view utf8, Unmappable unmappable = Unmappable::QuestionMark);

}  // namespace sectavel
