#pragma once

#include <optional>

#include "app/about/Memo.h"

namespace sectavel {

// Where the main window stands on the screen, told by the view: the About window is laid over
// it. Nothing when the window has no place on a screen (the headless program).
class WindowGeometry {
public:
    virtual ~WindowGeometry() = default;
    virtual std::optional<WindowBounds> mainWindowBounds() const = 0;
};

}  // namespace sectavel
