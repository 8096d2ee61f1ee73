#include "elements/WindowElements.h"

#include <algorithm>

namespace sectavel {

void ProgressBar::setPosition(std::int64_t position) {
    const auto clamped = static_cast<int>(std::clamp<std::int64_t>(position, min_, max_));
    set(position_, clamped);
}

}  // namespace sectavel
