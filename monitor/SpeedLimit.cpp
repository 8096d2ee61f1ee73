#include "monitor/SpeedLimit.h"

#include "common/AboveLimit.h"

namespace sectavel {

std::int32_t readSpeedLimit(const std::string& text, bool english) {
    if (const auto value = speedLimitValue(text)) return *value;
    const std::string message = english ? "The speed limit \"" + text + "\" is not a whole number"
                                        : "Il limite di velocità \"" + text + "\" non è un numero intero";
    throw SpeedLimitError(message, text);
}

}  // namespace sectavel
