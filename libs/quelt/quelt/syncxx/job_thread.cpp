#include "job_thread.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace quelt {

void job_thread::post(std::function<void()> job) {
    std::function<void()> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopped) {
            // Destroyed below, once the lock is released.
            dropped = std::move(job);
        } else {
            _jobs.push_back(std::move(job));
            if (!_thread.joinable())
                _thread = std::thread([this] { loop(); });
            _wake.notify_one();
            return;
        }
    }
}

void job_thread::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        dropped.swap(_jobs);
    }
    _wake.notify_all();
    // Outside the lock: a dropped job's destructor may post, here or elsewhere.
    dropped.clear();
    if (_thread.joinable())
        _thread.join();
}

bool job_thread::stopped() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stopped;
}

void job_thread::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopped || !_jobs.empty(); });
            if (_stopped)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // An exception must not end the thread, nor the program.
        try {
            job();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "a background job failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "a background job failed\n");
        }
        // The job (and what it holds) goes here, outside the lock.
    }
}

} // namespace quelt
