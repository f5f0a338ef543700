// Behaviour subjects: the current value on subscribe, the order of delivery,
// ending subscriptions from inside callbacks and after the subject is gone,
// shared copies, and publishers on two threads.
#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/behavior_subject.h"

// Subscribing delivers the current value at once: 7 to a, and later 1 to b. Each on_next then
// reaches subscribers in subscription order, so a's entries come before b's for 2 and 3.
TEST_CASE("a subscriber gets the current value at once, then every later value in order") {
    krx::behavior<int> subject(7);
    std::vector<std::string> seen;
    auto a =
        subject.get_observable().subscribe([&](int v) { seen.push_back("a" + std::to_string(v)); });
    subject.get_subscriber().on_next(1);
    auto b =
        subject.get_observable().subscribe([&](int v) { seen.push_back("b" + std::to_string(v)); });
    subject.get_subscriber().on_next(2);
    subject.get_subscriber().on_next(3);
    CHECK(seen == std::vector<std::string>{"a7", "a1", "b1", "a2", "b2", "a3", "b3"});
    CHECK(subject.get_value() == 3);
    CHECK(a.is_subscribed());
}

TEST_CASE("unsubscribing: inside a callback, twice, and after the subject is gone") {
    SUBCASE("a callback ends its own and a later subscriber's subscription during one walk") {
        krx::behavior<int> subject(0);
        std::vector<int> first, second;
        krx::subscription s1, s2;
        // On value 1, s1's callback ends both subscriptions. s2 comes later in the same walk, so
        // the walk skips it, and second keeps only the 0 delivered on subscribing.
        s1 = subject.get_observable().subscribe([&](int v) {
            first.push_back(v);
            if (v == 1) {
                s1.unsubscribe();
                s2.unsubscribe();
            }
        });
        s2 = subject.get_observable().subscribe([&](int v) { second.push_back(v); });
        subject.get_subscriber().on_next(1);
        subject.get_subscriber().on_next(2);
        CHECK(first == std::vector<int>{0, 1});
        CHECK(second == std::vector<int>{0}); // the walk that ended it no longer calls it
        CHECK_FALSE(s1.is_subscribed());
        s1.unsubscribe(); // twice
    }
    SUBCASE("a handle outlives the subject, and the callback dies with the subject") {
        // The callback holds a copy of token, so use_count shows whether the subject still keeps
        // the callback: 2 while the subject lives, 1 once it is destroyed.
        auto token = std::make_shared<int>(0);
        krx::subscription s;
        {
            krx::behavior<int> subject(0);
            s = subject.get_observable().subscribe([token](int) {});
            CHECK(token.use_count() == 2);
        }
        CHECK(token.use_count() == 1);
        CHECK_FALSE(s.is_subscribed());
        // Unsubscribing repeatedly, after the subject is gone, or on a default-constructed handle
        // does nothing.
        s.unsubscribe();
        s.unsubscribe();
        krx::subscription never;
        never.unsubscribe();
    }
    SUBCASE("a callback may subscribe and publish during a walk") {
        krx::behavior<int> subject(0);
        std::vector<int> late;
        krx::subscription inner;
        // Subscribing during the walk of 1 gives inner the current value 1 at once. During the
        // walk of 2 the outer callback publishes 3, which inner receives before the 2 still being
        // walked, and the stored value stays 3.
        auto outer = subject.get_observable().subscribe([&](int v) {
            if (v == 1)
                inner = subject.get_observable().subscribe([&](int w) { late.push_back(w); });
            if (v == 2)
                subject.get_subscriber().on_next(3);
        });
        subject.get_subscriber().on_next(1);
        subject.get_subscriber().on_next(2);
        CHECK(late == std::vector<int>{1, 3, 2}); // 3 is published inside the walk of 2
        CHECK(subject.get_value() == 3);
    }
}

TEST_CASE("an exception from the first call ends the subscription and reaches the subscriber") {
    krx::behavior<int> subject(0);
    int calls = 0;
    // The current value is delivered inside subscribe, so the throw propagates out of subscribe.
    // The callback is not kept: calls stays 1 after on_next(1).
    CHECK_THROWS_AS(subject.get_observable().subscribe([&](int) {
        ++calls;
        throw std::runtime_error("no");
    }),
                    std::runtime_error);
    subject.get_subscriber().on_next(1);
    CHECK(calls == 1);
}

TEST_CASE("copies of a subject share its value and its subscribers") {
    krx::behavior<std::string> original("start");
    // copy is moved from and then still used to publish. Because all handles share one state,
    // original sees both values and keeps the last one as its current value.
    krx::behavior<std::string> copy = original;
    krx::behavior<std::string> moved = std::move(copy);
    std::vector<std::string> seen;
    auto s = original.get_observable().subscribe([&](const std::string& v) { seen.push_back(v); });
    moved.get_subscriber().on_next("via the moved copy");
    copy.get_subscriber().on_next("via the moved-from handle");
    CHECK(seen ==
          std::vector<std::string>{"start", "via the moved copy", "via the moved-from handle"});
    CHECK(original.get_value() == "via the moved-from handle");
}

// Each of the two subscribers counts the initial -1 once and each value from 0 to 39999 once, so
// every slot of hits must reach exactly 2. The churn thread's subscribers do nothing and must not
// disturb these counts.
TEST_CASE("publishers on two threads: every subscriber gets every value once") {
    constexpr int perThread = 20000;
    krx::behavior<int> subject(-1);
    std::vector<std::atomic<int>> hits(2 * perThread);
    std::atomic<int> initial{0};
    std::vector<krx::subscription> subs;
    for (int n = 0; n < 2; ++n)
        subs.push_back(subject.get_observable().subscribe([&](int v) {
            if (v < 0)
                ++initial;
            else
                ++hits[static_cast<size_t>(v)];
        }));
    std::atomic<bool> stop{false};
    // A third thread keeps subscribing and unsubscribing meanwhile.
    std::thread churn([&] {
        while (!stop) {
            auto s = subject.get_observable().subscribe([](int) {});
            s.unsubscribe();
        }
    });
    std::thread t1([&] {
        for (int i = 0; i < perThread; ++i)
            subject.get_subscriber().on_next(i);
    });
    std::thread t2([&] {
        for (int i = perThread; i < 2 * perThread; ++i)
            subject.get_subscriber().on_next(i);
    });
    t1.join();
    t2.join();
    stop = true;
    churn.join();
    CHECK(initial == 2);
    int wrong = 0;
    for (auto& h : hits)
        wrong += h != 2;
    CHECK(wrong == 0);
    // The final value is the last of one thread's range, 19999 or 39999, depending on which thread
    // published last.
    const int last = subject.get_value();
    CHECK((last == perThread - 1 || last == 2 * perThread - 1));
}
