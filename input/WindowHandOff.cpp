#include "input/WindowHandOff.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace sectavel {

namespace {

// Marks the request taken by one serving frame as answered, however the frame ends.
class Answered {
public:
    Answered(std::mutex& mutex, std::condition_variable& changed, std::uint64_t& served, bool& serving,
             std::uint64_t id)
        : mutex_(mutex), changed_(changed), served_(served), serving_(serving), id_(id) {}
    ~Answered() {
        {
            const std::lock_guard lock(mutex_);
            served_ = std::max(served_, id_);
            serving_ = false;
        }
        changed_.notify_all();
    }
    Answered(const Answered&) = delete;
    Answered& operator=(const Answered&) = delete;

private:
    std::mutex& mutex_;
    std::condition_variable& changed_;
    std::uint64_t& served_;
    bool& serving_;
    std::uint64_t id_;
};

}  // namespace

WindowHandOff::WindowHandOff(EventPump& pump) : pump_(pump) {}

void WindowHandOff::setWakeUp(std::function<void()> wakeUp) {
    const std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

void WindowHandOff::processPendingEvents() {
    std::uint64_t id = 0;
    std::function<void()> wakeUp;
    {
        const std::lock_guard lock(mutex_);
        if (windowWaits_) return;  // nothing pending there: processing it once would do nothing
        id = ++posted_;
        wakeUp = wakeUp_;
    }
    changed_.notify_all();
    if (wakeUp) {
        try {
            wakeUp();
        } catch (...) {
            // the window thread still finds the request when it next serves
        }
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return served_ >= id; });
}

void WindowHandOff::windowWaits(bool waiting) {
    const std::lock_guard lock(mutex_);
    windowWaits_ = waiting;
}

bool WindowHandOff::pending() const {
    const std::lock_guard lock(mutex_);
    return served_ < posted_;
}

bool WindowHandOff::serve() {
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        if (serving_ || served_ >= posted_) return false;
        id = posted_;
        serving_ = true;
    }
    const Answered answered(mutex_, changed_, served_, serving_, id);
    pump_.processEvents();
    return true;
}

void WindowHandOff::serveUntil(const std::function<bool()>& done, Answer answer) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return done() || served_ < posted_; });
        if (done()) return;
        if (answer == Answer::Release || serving_) {
            // Also a request that an outer frame of this thread is serving: the receiver must get
            // to its pause point, or the window thread would wait for it for ever.
            served_ = posted_;
            changed_.notify_all();
            continue;
        }
        const std::uint64_t id = posted_;
        serving_ = true;
        lock.unlock();
        {
            const Answered answered(mutex_, changed_, served_, serving_, id);
            pump_.processEvents();
        }
        lock.lock();
    }
}

void WindowHandOff::notifyWindow() {
    { const std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

}  // namespace sectavel
