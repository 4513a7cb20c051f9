/*
 * Keeps a remote session alive with two threads that share one mutex: the timer thread waits out
 * each interval and, unless a ping is still pending, marks one pending and asked and wakes the
 * ping thread, which runs the ping call-back with the mutex released and then clears pending.
 * Start restarts only the timer and keeps a ping thread that already runs, and Stop ends the timer
 * before the ping thread.
 */
#include "db/client/remote_pinger.h"

#include "platform/thread_identity.h"

namespace db {

RemotePinger::RemotePinger(std::function<void()> ping) : ping_(std::move(ping)) {}

RemotePinger::~RemotePinger() { Stop(); }

void RemotePinger::Start(std::chrono::milliseconds interval) {
    // The old timer thread must be joined before timer_thread_ is assigned again, because
    // assigning to a joinable std::thread terminates the program.
    StopTimer();
    interval_ = interval;
    if (!ping_thread_.joinable()) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ping_stop_ = false;
            ping_asked_ = false;
        }
        ping_thread_ = std::thread([this] { PingLoop(); });
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        timer_stop_ = false;
    }
    timer_thread_ = std::thread([this, interval] { TimerLoop(interval); });
}

void RemotePinger::Stop() {
    StopTimer();
    if (!ping_thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ping_stop_ = true;
    }
    ping_wake_.notify_all();
    ping_thread_.join();
    pending_ = false;
}

void RemotePinger::StopTimer() {
    if (!timer_thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        timer_stop_ = true;
    }
    timer_wake_.notify_all();
    timer_thread_.join();
}

// Fires every interval; a ping still pending lets the tick pass.
void RemotePinger::TimerLoop(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (timer_wake_.wait_for(lock, interval, [this] { return timer_stop_; })) return;
        if (pending_) continue;
        pending_ = true;
        ping_asked_ = true;
        ping_wake_.notify_all();
    }
}

void RemotePinger::PingLoop() {
    ++threads_alive_;
    platform::LowerCurrentThreadPriority();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ping_wake_.wait(lock, [this] { return ping_stop_ || ping_asked_; });
        if (ping_stop_) break;
        ping_asked_ = false;
        // The mutex is released during the ping so that Stop and the timer can take it meanwhile.
        lock.unlock();
        ping_();
        pending_ = false;
        lock.lock();
    }
    --threads_alive_;
}

}  // namespace db
