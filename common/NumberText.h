#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sectavel {

// Numbers in NMEA sentences, gantry rows and the settings file are read with "." as the
// decimal point whatever the locale.

// An ordinary decimal number: optional sign, digits with an optional "." fraction, optional
// exponent; blanks around it are ignored; anything else fails. Non-finite results fail.
std::optional<double> parseReal(std::string_view text);

// A whole number: optional sign followed by decimal digits (blanks around it ignored),
// within the 32-bit signed range.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

// The rule for the speed-limit and COM-port boxes: a whole number as above, written with no
// blanks, not negative and not written with a minus sign ("-0" is not valid). An empty text is
// not valid.
bool IsWholeNumberText(std::string_view text);

}  // namespace sectavel
