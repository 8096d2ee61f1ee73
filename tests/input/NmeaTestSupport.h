#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel::test {

// "$" + body + "*" + the two upper-case hex digits of the XOR of the body's bytes, as a receiver
// writes it.
inline std::string withChecksum(std::string_view body) {
    unsigned x = 0;
    for (const char c : body) x ^= static_cast<unsigned char>(c);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", x & 0xFFu);
    return "$" + std::string(body) + "*" + hex;
}

inline std::filesystem::path nmeaDataDir() {
    return std::filesystem::path(SECTAVEL_TEST_DATA) / "nmea";
}

// The whole file, byte for byte (captures hold NUL and 8-bit bytes).
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pieces of text between separators; every separator counts, so empty pieces stay.
inline std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// Lines at "\n"; a line's trailing "\r" is dropped and so is the empty piece after a final "\n".
inline std::vector<std::string_view> lines(std::string_view text) {
    auto result = splitAt(text, '\n');
    if (!result.empty() && result.back().empty()) result.pop_back();
    for (auto& line : result)
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return result;
}

}  // namespace sectavel::test
