#include "common/SplitString.h"

#include <algorithm>

namespace sectavel {

std::size_t CountDelimiter(std::string_view text, char separator) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), separator));
}

std::size_t SplitString(std::string_view text, char separator, StringArray& fields) {
    const std::size_t n = CountDelimiter(text, separator);
    fields.clear();
    fields.reserve(n + 1);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto pos = rest.find(separator);
        if (pos != std::string_view::npos) {
            fields.emplace_back(rest.substr(0, pos));
            rest.remove_prefix(pos + 1);
        } else {
            fields.emplace_back(rest);
            rest = {};
        }
    }
    // The array was sized n + 1; a text ending in a separator leaves its last entry empty,
    // and that one entry is dropped.
    fields.resize(n + 1);
    if (fields.back().empty()) fields.pop_back();
    return n + 1;
}

StringArray SplitString(std::string_view text, char separator) {
    StringArray fields;
    SplitString(text, separator, fields);
    return fields;
}

}  // namespace sectavel
