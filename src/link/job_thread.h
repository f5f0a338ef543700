// One thread of its own for blocking work that must not run on the GUI
// thread: jobs run one at a time, in the order they were posted. stop() (and
// the destructor) drops the jobs not yet started and waits for the one in
// progress, which the owner wakes first by closing whatever it waits on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class JobThread {
public:
    JobThread() = default;
    ~JobThread() { stop(); }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Queues job; the thread starts with the first one. After stop() a job
    // is dropped. Any thread.
    void post(std::function<void()> job);
    // No job starts any more; returns once the running one has ended. Any
    // thread but the job thread itself.
    void stop();

private:
    void loop();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopped = false;
    std::thread _thread;
};
