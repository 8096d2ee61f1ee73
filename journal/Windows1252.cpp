#include "journal/Windows1252.h"

#include <array>
#include <cstdint>
#include <string>

namespace sectavel {
namespace {

// The characters of bytes 80..9F; 0 where the byte has no character.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

void appendWindows1252(std::string& out, char32_t c, Unmappable unmappable) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out += static_cast<char>(static_cast<unsigned char>(c));
        return;
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == c) {
            out += static_cast<char>(0x80 + i);
            return;
        }
    }
    if (unmappable == Unmappable::CharacterReference && c > 0x9F) {
        out += "&#";
        out += std::to_string(static_cast<std::uint32_t>(c));
        out += ';';
        return;
    }
    out += '?';
}

bool inRange(unsigned char b, unsigned char lo, unsigned char hi) {
    return b >= lo && b <= hi;
}

}  // namespace

std::string utf8ToWindows1252(std::string_view utf8, Unmappable unmappable) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (which rules out overlong forms,
        // surrogates and values past U+10FFFF), as in the Unicode table of well-formed UTF-8.
        std::size_t length = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t c = 0;
        if (inRange(lead, 0xC2, 0xDF)) {
            length = 2;
            c = lead & 0x1Fu;
        } else if (inRange(lead, 0xE0, 0xEF)) {
            length = 3;
            c = lead & 0x0Fu;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (inRange(lead, 0xF0, 0xF4)) {
            length = 4;
            c = lead & 0x07u;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            out += '?';
            ++i;
            continue;
        }
        std::size_t n = 1;
        for (; n < length && i + n < utf8.size(); ++n) {
            const auto b = static_cast<unsigned char>(utf8[i + n]);
            if (n == 1 ? !inRange(b, lo, hi) : !inRange(b, 0x80, 0xBF)) break;
            c = (c << 6) | (b & 0x3Fu);
        }
        if (n == length)
            appendWindows1252(out, c, unmappable);
        else
            out += '?';
        i += n;
    }
    return out;
}

}  // namespace sectavel
