#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/EventPump.h"

namespace sectavel {

// The receiver's hand-off to the window thread. At the top of each of its passes the receiver
// asks the window thread to process its pending events once and waits until it has: a busy
// window thread (a banner sliding, a sound playing) holds the receiver back.
//
// The window thread serves the request from its event loop and its idle handler (serve()), and
// keeps serving while it waits for the receiver (serveUntil()). An event loop that tells when it
// sleeps in its wait for events (windowWaits()) is not woken for a request: asleep, it has
// nothing pending, so the request is answered at once.
class WindowHandOff {
public:
    // How a window thread that waits for the receiver answers its requests.
    enum class Answer {
        ProcessEvents,  // process pending events once, as asked (the wait at shutdown)
        Release,        // let the receiver go on without processing events: the window thread
                        // is in the middle of a command (the pause at STOP)
    };

    explicit WindowHandOff(EventPump& pump);
    WindowHandOff(const WindowHandOff&) = delete;
    WindowHandOff& operator=(const WindowHandOff&) = delete;

    // Receiver thread: posts the request, tells the window's event loop (the wake-up), and waits
    // until the window thread has served it. Returns at once, posting nothing, while the window's
    // event loop sleeps in its wait for events.
    void processPendingEvents();

    // Window thread: its event loop begins (true) or ends (false) a wait for events that may
    // sleep. Not called for a look at the events that returns at once.
    void windowWaits(bool waiting);

    // Window thread: serves a posted request, if any: processes pending events once, then lets
    // the receiver go on. False when none was waiting, or when called again from inside the
    // event processing of a request being served. An exception from the event processing
    // still lets the receiver go on, and is passed on.
    bool serve();
    bool pending() const;

    // Window thread: waits until done() holds, answering the receiver's requests meanwhile.
    // done() is checked whenever a request is posted or notifyWindow() is called; it must only
    // read atomics.
    void serveUntil(const std::function<bool()>& done, Answer answer);
    // Wakes a window thread in serveUntil() to check its condition again.
    void notifyWindow();

    // Called on the receiver thread each time a request is posted, so that a window event loop
    // asleep in its own wait can be woken to call serve() (a queued call in a toolkit).
    void setWakeUp(std::function<void()> wakeUp);

private:
    EventPump& pump_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t posted_ = 0;  // requests posted by the receiver
    std::uint64_t served_ = 0;  // requests answered by the window thread
    bool serving_ = false;      // a request is being served (its events are being processed)
    bool windowWaits_ = false;  // the window's event loop sleeps in its wait for events
    std::function<void()> wakeUp_;
};

}  // namespace sectavel
