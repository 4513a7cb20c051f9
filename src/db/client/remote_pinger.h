// Keep-alive pinging of a remote session: a timer thread that only marks a
// ping pending and wakes the one ping thread, which does the ping.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace db {

class RemotePinger {
public:
    // ping runs on the ping thread; it must not raise.
    explicit RemotePinger(std::function<void()> ping);
    ~RemotePinger();
    RemotePinger(const RemotePinger&) = delete;
    RemotePinger& operator=(const RemotePinger&) = delete;

    // Starts the ping thread when there is none and (re)starts the timer
    // with this interval. Never makes a second ping thread.
    void Start(std::chrono::milliseconds interval);
    // Stops the timer and ends and joins the ping thread. Must not be called
    // while holding what the ping takes.
    void Stop();
    bool Running() const { return ping_thread_.joinable(); }
    // A ping was asked for and has not finished yet.
    bool Pending() const { return pending_; }
    // Ping threads alive (0 or 1).
    int ThreadCount() const { return threads_alive_; }
    std::chrono::milliseconds Interval() const { return interval_; }

private:
    void StopTimer();
    void TimerLoop(std::chrono::milliseconds interval);
    void PingLoop();

    std::function<void()> ping_;
    std::chrono::milliseconds interval_{0};
    std::atomic<bool> pending_{false};
    std::atomic<int> threads_alive_{0};

    std::mutex mutex_;
    std::condition_variable timer_wake_;
    std::condition_variable ping_wake_;
    bool timer_stop_ = false;
    bool ping_stop_ = false;
    bool ping_asked_ = false;
    std::thread timer_thread_;
    std::thread ping_thread_;
};

}  // namespace db
