#pragma once

#include <string>
#include <string_view>

namespace sectavel {

// Texts from outside (a command line typed at the terminal, a speed-limit box, a journal field)
// shown to a person: control characters are written visibly instead of acting on the terminal or
// the page. Controls are C0 (U+0000 to U+001F), DEL (U+007F), C1 (U+0080 to U+009F) and the
// bidirectional controls that reorder what follows them (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069). One below U+0100 is written "\x1b", any other "\u202e"; a byte that
// is not part of well-formed UTF-8 is written "\xff" as well. Everything else stays as it is.
enum class LineBreaks { Escaped, Kept };

// With LineBreaks::Kept, tab, line feed and carriage return stay (they are allowed in XML and
// HTML text and lay out nothing dangerous).
std::string escapeControlCharacters(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escaped);

}  // namespace sectavel
