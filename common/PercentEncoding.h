#pragma once

#include <string>
#include <string_view>

namespace sectavel {

// The text as one part of a URL or of a form's field: every byte but the letters, digits and
// - . _ ~ is percent-encoded, so outside text can neither add parameters nor leave an attribute.
std::string percentEncoded(std::string_view text);

}  // namespace sectavel
