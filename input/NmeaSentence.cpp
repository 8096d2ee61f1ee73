#include "input/NmeaSentence.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "input/NmeaParser.h"

namespace sectavel {
namespace {

bool isCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

}  // namespace

std::string_view nmeaSentenceType(std::string_view text) {
    // "$" talker(2) type(3) and the separator after them.
    if (text.size() < 7 || text[0] != '$' || text[1] == 'P') return {};
    for (std::size_t i = 1; i <= 5; ++i)
        if (!isCapital(text[i])) return {};
    if (text[6] != ',' && text[6] != '*') return {};
    return text.substr(3, 3);
}

std::string_view cutNmeaSentence(std::string_view text) {
    const auto star = text.find('*');
    if (star == std::string_view::npos) return text.substr(0, 2);
    return text.substr(0, std::min(text.size(), star + 3));
}

std::string_view findNmeaSentence(std::string_view block, std::string_view type, std::size_t from,
                                  std::size_t* at) {
    for (std::size_t pos = block.find('$', from); pos != std::string_view::npos; pos = block.find('$', pos + 1)) {
        if (nmeaSentenceType(block.substr(pos)) != type) continue;
        if (at) *at = pos;
        return cutNmeaSentence(block.substr(pos));
    }
    if (at) *at = std::string_view::npos;
    return {};
}

bool checksumAllowsInLog(std::string_view sentence) {
    const std::size_t star = sentence.find('*');
    if (star == std::string_view::npos) return true;
    if (sentence.size() < star + 3) return false;  // fewer than two digits after the star
    const std::string expected = calcChecksum(sentence.substr(0, star));
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    return upper(sentence[star + 1]) == expected[0] && upper(sentence[star + 2]) == expected[1];
}

}  // namespace sectavel
