#include "common/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/TrimText.h"

namespace sectavel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape [+-]digits[.digits][(e|E)[+-]digits] with at least one mantissa digit.
bool isDecimalShape(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

}  // namespace

std::optional<double> parseReal(std::string_view text) {
    std::string_view t = trimBlanks(text);
    if (!isDecimalShape(t)) return std::nullopt;
    bool negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::int32_t> parseWholeNumber(std::string_view text) {
    std::string_view t = trimBlanks(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    for (char c : t)
        if (!isDigit(c)) return std::nullopt;
    std::int64_t value = 0;
    for (char c : t) {
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool IsWholeNumberText(std::string_view text) {
    if (text.empty() || trimBlanks(text).size() != text.size()) return false;
    if (text.front() == '-') return false;  // a number written negative, "-0" too, is no limit or port
    const auto value = parseWholeNumber(text);
    return value && *value >= 0;
}

}  // namespace sectavel
