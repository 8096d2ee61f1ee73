#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "common/NumberText.h"

namespace sectavel {
namespace {

using namespace std::string_literals;

TEST(ParseReal, OrdinaryDecimalNumbersOnly) {
    const struct {
        std::string text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5},
        {"-5", -5.0},
        {"+7", 7.0},
        {"0", 0.0},
        {"022.4", 22.4},
        {"4807.038", 4807.038},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"-1.5e+2", -150.0},
        // Blanks around the number are ignored.
        {" 5", 5.0},
        {"5 ", 5.0},
        {"\t1.8\t", 1.8},
        // Anything else fails.
        {"", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"1,5", std::nullopt},
        {"1 5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
        {"022.4*6A", std::nullopt},
        {"5\0"s, std::nullopt},
        {"\n5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseReal(c.text), c.value) << '"' << c.text << '"';
}

// The decimal point is "." also where the user's locale writes a comma.
TEST(ParseReal, PointIsTheDecimalSeparatorWhateverTheLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* commaLocale = nullptr;
    for (const char* name : {"de_DE.UTF-8", "it_IT.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "it_IT.utf8"})
        if (std::setlocale(LC_ALL, name)) {
            commaLocale = name;
            break;
        }
    if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const auto point = parseReal("1.5");
    const auto comma = parseReal("1,5");
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(point, 1.5) << commaLocale;
    EXPECT_EQ(comma, std::nullopt) << commaLocale;
}

TEST(ParseWholeNumber, SignAndDigitsWithinThe32BitRange) {
    const struct {
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"130", 130},
        {"007", 7},
        {"-5", -5},
        {"+7", 7},
        {"-0", 0},
        {" 5", 5},
        {"5 ", 5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"--5", std::nullopt},
        {"0x10", std::nullopt},
        {"5\0"s, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseWholeNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(IsWholeNumberText, SpeedLimitAndPortTexts) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"130", true},          {"0", true},          {"7", true},           {"+7", true},  {"-0", false},
        {"007", true},          {"2147483647", true}, {"2147483648", false}, {"", false},   {"-5", false},
        {"-2147483648", false}, {"12.5", false},      {"abc", false},        {" 5", false}, {"5 ", false},
        {"1e2", false},         {"13O", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWholeNumberText(c.text), c.valid) << '"' << c.text << '"';
}

}  // namespace
}  // namespace sectavel
