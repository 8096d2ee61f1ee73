#include "input/ReceiverThread.h"

#include <chrono>

namespace sectavel {

TMyThread::TMyThread(SerialLink& link, WindowHandOff& handOff, ReceiverSlot& slot,
                     const std::atomic<bool>& gpsRunning, BlockSink* sink)
    : link_(link), handOff_(handOff), slot_(slot), gpsRunning_(gpsRunning), sink_(sink) {}

TMyThread::~TMyThread() {
    try {
        stopAndJoin(WindowHandOff::Answer::Release);
    } catch (...) {
        // nothing more can be done at the end of the program
    }
}

void TMyThread::StartReceiver() {
    if (thread_.joinable() && left_.load()) thread_.join();
    if (!thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            pauseRequested_ = true;  // created paused, resumed below
            stopRequested_ = false;
        }
        standing_ = false;
        left_ = false;
        thread_ = std::thread([this] { Execute(); });
        created_ = true;
    }
    {
        const std::lock_guard lock(mutex_);
        pauseRequested_ = false;
    }
    wake_.notify_all();
    link_.wakeReader();
}

void TMyThread::PauseReceiver() {
    if (!thread_.joinable() || left_.load()) return;
    {
        const std::lock_guard lock(mutex_);
        pauseRequested_ = true;
    }
    wake_.notify_all();
    link_.wakeReader();  // a reader asleep on the port meets its pause point at once
    handOff_.serveUntil([this] { return standing_.load() || left_.load(); }, WindowHandOff::Answer::Release);
}

void TMyThread::StopReceiver() {
    stopAndJoin(WindowHandOff::Answer::ProcessEvents);
}

bool TMyThread::ReceiverExists() const {
    return created_;
}

void TMyThread::requestStop() {
    {
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    link_.wakeReader();
}

void TMyThread::stopAndJoin(WindowHandOff::Answer answer) {
    if (!thread_.joinable()) return;
    requestStop();
    handOff_.serveUntil([this] { return left_.load(); }, answer);
    thread_.join();
}

PauseOutcome TMyThread::pausePoint(unsigned ms) {
    std::unique_lock lock(mutex_);
    if (ms > 0) {
        wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopRequested_ || pauseRequested_; });
    }
    if (stopRequested_) return PauseOutcome::Stop;
    if (!pauseRequested_) return PauseOutcome::Slept;

    standing_ = true;
    lock.unlock();
    handOff_.notifyWindow();  // outside our lock: the window side checks its condition under its own
    lock.lock();
    wake_.wait(lock, [this] { return stopRequested_ || !pauseRequested_; });
    standing_ = false;
    return stopRequested_ ? PauseOutcome::Stop : PauseOutcome::Resumed;
}

void TMyThread::Execute() {
    using Steady = std::chrono::steady_clock;
    const PausePoint pause = [this](unsigned ms) { return pausePoint(ms); };
    try {
        for (;;) {
            if (pausePoint(0) == PauseOutcome::Stop) break;
            handOff_.processPendingEvents();
            if (!gpsRunning_.load()) requestStop();  // this pass still completes

            const Steady::time_point started = Steady::now();
            std::string block;
            try {
                // A stop request met by the search ends the block below at its first pause point.
                if (link_.lineSpeedToFind()) (void)link_.FindLineSpeed(pause);
                block = link_.ReadCOMBlock(pause);
            } catch (...) {
                block.clear();
            }
            if (sink_ && !block.empty()) sink_->blockRead(block);
            slot_.offer(block);

            // The port has gone (a receiver pulled out, a Bluetooth link lost): it is opened again
            // every few seconds until it is back, and reading carries on. A pause (STOP) or stop
            // request ends the wait at once; START then opens the port itself.
            if (link_.portGone()) {
                const PauseOutcome waited = pausePoint(SerialLink::kReopenMs);
                if (waited == PauseOutcome::Stop) break;
                if (waited == PauseOutcome::Slept) (void)link_.ReopenCOMPort();
                continue;
            }

            // A port that has vanished gives empty blocks at once; wait one poll pause before the
            // next pass so that the two threads do not spin on it until STOP.
            if (block.empty() && Steady::now() - started < std::chrono::milliseconds(SerialLink::kPollPauseMs)) {
                if (pausePoint(SerialLink::kPollPauseMs) == PauseOutcome::Stop) break;
            }
        }
    } catch (...) {
        // the loop ends; the window side learns it below
    }
    left_ = true;
    handOff_.notifyWindow();
}

}  // namespace sectavel
