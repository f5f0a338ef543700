/*
 * Runs posted jobs on one lazily started worker thread. post queues a job under the mutex and
 * wakes the thread; loop takes one job at a time and runs it outside the lock; stop sets the flag,
 * empties the queue and joins the thread.
 */
#include "job_thread.h"

#include <exception>
#include <string>
#include <utility>

#include <vyrn/fprint/fprint.h>

void JobThread::post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The flag is read under the same lock that stop takes, so no job can be queued once stop has
    // begun.
    if (_stopped)
        return;
    _jobs.push_back(std::move(job));
    // The thread is created by the first post and never again, since stop leaves _stopped set for
    // good.
    if (!_thread.joinable())
        _thread = std::thread([this] { loop(); });
    _wake.notify_one();
}

void JobThread::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        _jobs.clear();
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void JobThread::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopped || !_jobs.empty(); });
            // Stopping wins over queued work, though stop has already emptied the queue.
            if (_stopped)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // An exception must not end the thread, nor the program.
        try {
            // The job runs unlocked, so a post from the job itself or from another thread never
            // waits for it.
            job();
        } catch (const std::exception& e) {
            vyrn::fprintln("a background job failed: {}", std::string(e.what()));
        } catch (...) {
            vyrn::fprintln("a background job failed");
        }
    }
}
