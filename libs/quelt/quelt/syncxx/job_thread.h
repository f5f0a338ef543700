// One thread of its own for blocking work that must not run on the caller's
// thread: jobs run one at a time, in the order they were posted. stop() (and
// the destructor) drops the jobs not yet started and waits for the one in
// progress, which its owner wakes first by closing whatever it waits on.
//
// A job is destroyed on the job thread once it has run, or, when it is
// dropped, on the thread that calls stop() or post(), always outside the
// thread's lock: a job whose destructor posts (a request that reports itself
// cancelled) must not deadlock the stop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quelt {

class job_thread {
public:
    job_thread() = default;
    ~job_thread() { stop(); }
    job_thread(const job_thread&) = delete;
    job_thread& operator=(const job_thread&) = delete;

    // Queues job; the thread starts with the first one. After stop() the job
    // is dropped (destroyed before post returns). Any thread.
    void post(std::function<void()> job);
    // No job starts any more; the queued ones are destroyed, then stop()
    // returns once the running one has ended. Any thread but the job thread
    // itself.
    void stop();
    // stop() has been called.
    bool stopped() const;

private:
    void loop();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopped = false;
    std::thread _thread;
};

} // namespace quelt
