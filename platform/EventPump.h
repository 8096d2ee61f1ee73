#pragma once

namespace sectavel {

// "Let the window process its pending events": repaints, due timers, queued hand-offs.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processEvents() = 0;
};

}  // namespace sectavel
