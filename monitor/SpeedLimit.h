#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sectavel {

// The speed-limit box holds text that is not a whole number while the monitor runs. The pass
// that needs the limit ends there; the window reports it.
class SpeedLimitError : public std::runtime_error {
public:
    SpeedLimitError(const std::string& message, std::string limitText)
        : std::runtime_error(message), limitText_(std::move(limitText)) {}
    const std::string& limitText() const { return limitText_; }

private:
    std::string limitText_;
};

// The limit as a whole number, or SpeedLimitError with a message in the chosen language.
std::int32_t readSpeedLimit(const std::string& text, bool english);

}  // namespace sectavel
