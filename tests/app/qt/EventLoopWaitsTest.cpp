// The receiver's hand-off against Qt's own event loop: a loop asleep is not woken for it, a busy
// window thread still holds the receiver back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/qt/EventLoopWaits.h"
#include "input/WindowHandOff.h"

namespace sectavel {
namespace {

using namespace std::chrono_literals;

class NoEvents : public EventPump {
public:
    void processEvents() override {}
};

struct Window {
    Window() : app(argc, argv) {
        handOff.setWakeUp([this] {
            ++wakeUps;
            QMetaObject::invokeMethod(&app, [this] { handOff.serve(); }, Qt::QueuedConnection);
        });
    }

    int argc = 1;
    char name[16] = "handoff-tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app;
    NoEvents pump;
    WindowHandOff handOff{pump};
    std::atomic<int> wakeUps{0};
    std::atomic<bool> asleep{false};
    qt::EventLoopWaits waits{[this](bool waiting) {
        asleep = waiting;
        handOff.windowWaits(waiting);
    }};
};

TEST(HandOffAndEventLoop, ALoopAsleepIsNotWokenAndABusyWindowThreadHoldsTheReceiverBack) {
    Window window;
    std::atomic<bool> answered{false};
    std::thread receiver;

    // The receiver asks while the loop sleeps: answered at once, and the loop sleeps on.
    QTimer::singleShot(0, &window.app, [&] {
        receiver = std::thread([&] {
            while (!window.asleep) std::this_thread::sleep_for(1ms);
            window.handOff.processPendingEvents();
            answered = true;
            QMetaObject::invokeMethod(&window.app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
    });
    window.app.exec();
    receiver.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(window.wakeUps.load(), 0);

    // The receiver asks while the window thread is busy in a handler: it waits until the window
    // thread is back in its loop.
    answered = false;
    bool answeredWhileBusy = true;
    QTimer::singleShot(0, &window.app, [&] {
        receiver = std::thread([&] {
            window.handOff.processPendingEvents();
            answered = true;
            QMetaObject::invokeMethod(&window.app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        while (!window.handOff.pending()) std::this_thread::sleep_for(1ms);
        answeredWhileBusy = answered;
    });
    window.app.exec();
    receiver.join();
    EXPECT_FALSE(answeredWhileBusy);
    EXPECT_TRUE(answered);
    EXPECT_EQ(window.wakeUps.load(), 1);
}

}  // namespace
}  // namespace sectavel
