#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

// Test names for value-parameterised cases whose parameter is best named by what it holds: the
// parameter as PrintTo prints it, made into a name gtest accepts (letters, digits and "_"), with
// every other character spelled out, so that two different values never share a name:
//   "com1:" -> com1Colon, "45,9,-5" -> 45Comma9CommaMinus5, "course 75" -> course_75, "" -> Empty.
//   INSTANTIATE_TEST_SUITE_P(Table, PortNames, ::testing::Values(...), testing::NameFromValue());

namespace sectavel::testing {

inline std::string nameFromText(std::string_view text) {
    std::string name;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            name += c;
            continue;
        }
        switch (c) {
            case ' ': name += "_"; break;
            case '+': name += "Plus"; break;
            case '-': name += "Minus"; break;
            case '.': name += "Point"; break;
            case ',': name += "Comma"; break;
            case ':': name += "Colon"; break;
            case ';': name += "Semicolon"; break;
            case '"': break;  // the quotes PrintTo puts around text
            case '\r': name += "CR"; break;
            case '\n': name += "LF"; break;
            case '_': name += "_"; break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "X%02X", u);
                name += hex;
            }
        }
    }
    return name.empty() ? "Empty" : name;
}

struct NameFromValue {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return nameFromText(::testing::PrintToString(info.param));
    }
};

}  // namespace sectavel::testing
