#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sectavel {

using StringArray = std::vector<std::string>;

// Number of characters of text equal to separator.
std::size_t CountDelimiter(std::string_view text, char separator);

// The one text splitter of the system (NMEA sentences at ",", gantry rows and journey records
// at ";"). Empty fields in the middle stay; one trailing empty field is dropped; an empty text
// gives no fields. Returns the separator count + 1, as the original splitter did.
std::size_t SplitString(std::string_view text, char separator, StringArray& fields);

// Convenience form.
StringArray SplitString(std::string_view text, char separator);

}  // namespace sectavel
