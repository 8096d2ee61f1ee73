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

}  // namespace sectavel
