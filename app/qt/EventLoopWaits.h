#pragma once

#include <functional>

namespace sectavel::qt {

// Tells when the window thread's event loop sleeps in its wait for events: `waits(true)` just
// before the loop's poll may sleep, `waits(false)` as soon as it returns. A look at the events
// that returns at once (a poll without time-out) is not reported.
//
// Qt runs the window thread's loop on GLib's default main context here; the report comes from a
// poll function set on that context while an EventLoopWaits lives, and the one before is put back
// at its end. Under an event loop that does not run on GLib (QT_NO_GLIB) nothing is reported.
// One at a time, made and ended on the window thread.
class EventLoopWaits {
public:
    explicit EventLoopWaits(std::function<void(bool)> waits);
    ~EventLoopWaits();
    EventLoopWaits(const EventLoopWaits&) = delete;
    EventLoopWaits& operator=(const EventLoopWaits&) = delete;
};

}  // namespace sectavel::qt
