#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "input/BlockSink.h"
#include "input/ReceiverSlot.h"
#include "input/SerialLink.h"
#include "input/WindowHandOff.h"
#include "platform/Sources.h"

namespace sectavel {

// The receiver thread: reads the COM port block after block and keeps the newest block that
// holds a sentence a fix is made of in the window's receiver slot. It parses nothing; the monitor tick
// takes a copy of the slot.
//
// One pass of its loop: (1) ask the window thread to process its pending events once and wait
// for it; (2) when GpsRunning is false, ask itself to stop (the pass still completes); (3) read
// one block, after finding the receiver's rate when the port was set up afresh
// (SerialLink::FindLineSpeed); (4) offer it to the slot. Pause points are the top of the loop and
// every pause or wait for bytes inside the block reader and the search for the rate; a pause
// requested there is acknowledged, and the receiver waits until it is resumed and then carries on
// where it stood (a block being gathered goes on). A stop request is met at the next pause point;
// a paused receiver is woken for it. Pause, resume and stop requests also wake a reader asleep on
// the port (SerialLink::wakeReader), so that it meets its pause point at once.
//
// A port that has gone (SerialLink::portGone) is opened again by the receiver itself, every
// SerialLink::kReopenMs, until it is back (SerialLink::ReopenCOMPort); the block reading then
// carries on.
//
// The thread is created at the first StartReceiver and serves every later START. The window
// thread changes the port only while the receiver stands paused (or before it first runs); the
// receiver changes it only while it runs.
class TMyThread : public ReceiverControl {
public:
    // The slot and GpsRunning are shared with the window (a ReceiverShare that outlives both),
    // so both are given them as they are built. `sink`, when given, is handed every block read,
    // on this thread, before the slot sees it; it must outlive the receiver.
    TMyThread(SerialLink& link, WindowHandOff& handOff, ReceiverSlot& slot, const std::atomic<bool>& gpsRunning,
              BlockSink* sink = nullptr);
    TMyThread(SerialLink& link, WindowHandOff& handOff, ReceiverShare& share, BlockSink* sink = nullptr)
        : TMyThread(link, handOff, share.slot, share.GpsRunning, sink) {}
    // Stops the receiver and waits for it, answering its hand-offs without processing events.
    ~TMyThread() override;
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    // Creates the receiver on first use, then lets it run. A receiver that has left its loop
    // (GpsRunning was cleared while it ran) is started afresh.
    void StartReceiver() override;
    // Requests a pause and waits until the receiver stands at a pause point. A hand-off the
    // receiver is waiting for meanwhile is answered without processing events: the window
    // thread is in the middle of STOP. Nothing when paused already, stopped or never started.
    void PauseReceiver() override;
    // Asks the receiver to leave its loop and waits until it has, processing events for its
    // hand-offs meanwhile. Nothing when it was never started.
    void StopReceiver() override;
    bool ReceiverExists() const override;

    // The receiver stands at a pause point, paused.
    bool standsPaused() const { return standing_.load(); }
    // The receiver has left its loop.
    bool hasLeft() const { return left_.load(); }

private:
    void Execute();
    PauseOutcome pausePoint(unsigned ms);
    void requestStop();
    void stopAndJoin(WindowHandOff::Answer answer);

    SerialLink& link_;
    WindowHandOff& handOff_;
    ReceiverSlot& slot_;
    const std::atomic<bool>& gpsRunning_;
    BlockSink* const sink_;

    bool created_ = false;  // window thread only
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;  // the receiver's side: pause, resume, stop
    bool pauseRequested_ = false;
    bool stopRequested_ = false;
    std::atomic<bool> standing_{false};
    std::atomic<bool> left_{false};
};

}  // namespace sectavel
