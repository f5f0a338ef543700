// The job thread: order, survival of a failing job, and a stop that drops
// queued jobs without holding its lock while they go.
#include <doctest/doctest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <quelt/syncxx/job_thread.h>

#include "support/time_scale.h"

namespace {

// A flag one thread sets and another waits for, within a hang deadline.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(_m);
        _open = true;
        _cv.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(_m);
        return _cv.wait_for(lock, std::chrono::milliseconds(hangMs()), [this] { return _open; });
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _open = false;
};

// Runs `on_destroy` when the last copy of it goes: a job that does
// something when it is dropped.
struct OnDestroy {
    std::shared_ptr<std::function<void()>> action;
    explicit OnDestroy(std::function<void()> f)
        : action(new std::function<void()>(std::move(f)), [](std::function<void()>* a) {
              (*a)();
              delete a;
          }) {}
};

} // namespace

TEST_CASE("jobs run one at a time in the order posted, and a throwing job ends only itself") {
    quelt::job_thread jobs;
    std::mutex m;
    std::vector<int> order;
    Gate done;
    for (int i = 0; i < 5; ++i) {
        jobs.post([&, i] {
            if (i == 2)
                throw std::runtime_error("job 2 fails");
            std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
        });
    }
    jobs.post([&] { done.open(); });
    REQUIRE(done.wait());
    std::lock_guard<std::mutex> lock(m);
    CHECK(order == std::vector<int>{0, 1, 3, 4});
}

TEST_CASE("stop drops the queued jobs outside its lock: a dropped job may post as it goes") {
    quelt::job_thread jobs;
    Gate running, release, dropped;
    bool ranAfterStop = false;
    jobs.post([&] {
        running.open();
        release.wait();
    });
    REQUIRE(running.wait());
    // Queued behind the running job; its end posts again, as a request that
    // reports itself cancelled does.
    OnDestroy onDrop([&] {
        jobs.post([&] { ranAfterStop = true; });
        dropped.open();
    });
    jobs.post([onDrop] {});
    onDrop.action.reset(); // the queued job holds the last copy

    std::thread stopper([&] { jobs.stop(); });
    CHECK(dropped.wait());
    release.open();
    stopper.join();
    CHECK(jobs.stopped());
    CHECK_FALSE(ranAfterStop);

    // A job posted after the stop is destroyed at once, not run.
    Gate gone;
    OnDestroy late([&] { gone.open(); });
    jobs.post([late] {});
    late.action.reset();
    CHECK(gone.wait());
}
