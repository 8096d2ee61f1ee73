#pragma once

#include <string_view>

namespace sectavel {

// `text` without the spaces and tabs around it: what a hand-edited field or a number may carry
// around its value.
constexpr std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `text` without the white space around it (space, tab, line ends, form feed, vertical tab): a
// value of a configuration line.
constexpr std::string_view trimWhiteSpace(std::string_view text) {
    constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// `text` without the bytes of code 32 or less around it (blanks, line ends, other control
// characters; bytes above 127 are text): a receiver's block or a recorded log's line.
constexpr std::string_view trimBlankOrControl(std::string_view text) {
    const auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && blankOrControl(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace sectavel
