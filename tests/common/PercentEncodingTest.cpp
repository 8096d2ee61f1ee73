#include "common/PercentEncoding.h"

#include <gtest/gtest.h>

namespace sectavel {
namespace {

TEST(PercentEncoding, KeepsOnlyTheUnreservedBytes) {
    const struct {
        std::string_view text, expected;
    } cases[] = {
        {"44.515650", "44.515650"},
        {"Az09-._~", "Az09-._~"},
        {"a&key=x", "a%26key%3Dx"},
        {"\"><", "%22%3E%3C"},
        {"[out:xml];", "%5Bout%3Axml%5D%3B"},
        {"caf\xC3\xA9 \x01", "caf%C3%A9%20%01"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncoded(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace sectavel
