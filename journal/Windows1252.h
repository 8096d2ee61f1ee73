#pragma once

#include <string>
#include <string_view>

namespace sectavel {

// UTF-8 text to Windows-1252 bytes, as the report page is written. A character with no
// Windows-1252 form (also the C1 controls U+0080..U+009F) becomes "?", and so does each
// malformed part of the input (one "?" per maximal ill-formed subsequence).
std::string utf8ToWindows1252(std::string_view utf8);

}  // namespace sectavel
