#include "common/ControlText.h"

#include <cstdint>

namespace sectavel {
namespace {

bool isControl(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of text and its code point; 0 when
// the first byte starts none (a stray continuation byte, an overlong form, a surrogate, a
// sequence cut short or beyond U+10FFFF).
std::size_t decode(std::string_view text, std::uint32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1Fu, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0Fu, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string escapeControlCharacters(std::string_view text, LineBreaks lineBreaks) {
    bool printableAscii = true;  // the usual case, returned as it is
    for (const char c : text) printableAscii = printableAscii && c >= 0x20 && c < 0x7F;
    if (printableAscii) return std::string(text);
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t cp = 0;
        const std::size_t length = decode(text, cp);
        if (length == 0) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(text.front()), 2);
            text.remove_prefix(1);
            continue;
        }
        const bool kept = lineBreaks == LineBreaks::Kept && (cp == '\t' || cp == '\n' || cp == '\r');
        if (!isControl(cp) || kept) {
            out.append(text.substr(0, length));
        } else if (cp < 0x100) {
            out += "\\x";
            appendHex(out, cp, 2);
        } else {
            out += "\\u";
            appendHex(out, cp, 4);
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace sectavel
