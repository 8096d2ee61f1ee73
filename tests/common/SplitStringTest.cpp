#include <gtest/gtest.h>

#include "common/SplitString.h"

namespace sectavel {
namespace {

TEST(SplitString, FieldsBetweenSeparatorsWithOneTrailingEmptyFieldDropped) {
    const struct {
        std::string text;
        char separator;
        StringArray fields;
        std::size_t result;  // separators + 1
    } cases[] = {
        {"a;b;c;d", ';', {"a", "b", "c", "d"}, 4},
        {"a;b;", ';', {"a", "b"}, 3},
        {"a;;b", ';', {"a", "", "b"}, 3},
        {"a;;", ';', {"a", ""}, 3},
        {"", ';', {}, 1},
        {"a", ';', {"a"}, 1},
        {";", ';', {""}, 2},
        {";a", ';', {"", "a"}, 2},
        {";;", ';', {"", ""}, 3},
        {"11.818064;44.352975;113;1", ';', {"11.818064", "44.352975", "113", "1"}, 4},
        {"a,b;c", ';', {"a,b", "c"}, 2},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
         ',',
         {"$GPRMC", "123519", "A", "4807.038", "N", "01131.000", "E", "022.4", "084.4", "230394", "003.1",
          "W*6A"},
         12},
        {"$GPGSA,A,1,,,,*32", ',', {"$GPGSA", "A", "1", "", "", "", "*32"}, 7},
    };
    for (const auto& c : cases) {
        StringArray fields{"left over from before"};
        EXPECT_EQ(SplitString(c.text, c.separator, fields), c.result) << c.text;
        EXPECT_EQ(fields, c.fields) << c.text;
        EXPECT_EQ(SplitString(c.text, c.separator), c.fields) << c.text;
    }
}

TEST(CountDelimiter, CountsEveryOccurrence) {
    EXPECT_EQ(CountDelimiter("", ';'), 0u);
    EXPECT_EQ(CountDelimiter("abc", ';'), 0u);
    EXPECT_EQ(CountDelimiter(";a;;b;", ';'), 4u);
    EXPECT_EQ(CountDelimiter("$GPGSA,A,1,,,,*32", ','), 6u);
}

}  // namespace
}  // namespace sectavel
