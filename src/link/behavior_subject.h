// Behaviour subjects: a value that changes over time, and the callbacks that
// follow it. The live devices and axes publish their state through them and
// the control and monitoring widgets subscribe.
//
//   krx::behavior<int> subject(0);
//   krx::subscription s = subject.get_observable().subscribe([](int v) { ... });
//   subject.get_subscriber().on_next(5);   // every subscriber gets 5, here
//   s.unsubscribe();
//
// Rules:
//  - A subject always has a current value and never completes.
//  - subscribe() calls the callback with the current value at once, on the
//    subscribing thread, then with every later value on the publishing thread.
//    An exception from that first call ends the subscription and reaches the
//    subscriber.
//  - on_next() makes the value current and then calls the subscribers in the
//    order they subscribed, synchronously, outside the subject's lock: a
//    callback may subscribe, unsubscribe or publish again. An exception from
//    a callback ends that walk and reaches the publisher.
//  - subscription::unsubscribe() may be called from inside the callback, more
//    than once, and after the subject is gone; a handle never keeps the
//    subject or its callbacks alive. Once it has returned, this thread sees
//    no further call of that callback (a publication already running on
//    another thread may still finish its call).
//  - Copies of a subject, its observable and its subscriber are handles onto
//    one shared state; a moved-from handle still refers to it.
//  - Publishers on several threads: every subscriber gets every value once;
//    the order in which two threads' values reach it is not fixed.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace krx {

namespace detail {

struct entry_base {
    std::atomic<bool> active{true};
    virtual ~entry_base() = default;
};

struct state_base {
    virtual ~state_base() = default;
    virtual void remove(const entry_base* entry) = 0;
};

template <typename T> struct entry final : entry_base {
    explicit entry(std::function<void(const T&)> f) : fn(std::move(f)) {}
    std::function<void(const T&)> fn;
};

template <typename T> struct state final : state_base {
    explicit state(T initial) : value(std::move(initial)) {}

    void remove(const entry_base* gone) override {
        std::lock_guard<std::mutex> lock(mutex);
        entries.erase(
            std::remove_if(entries.begin(), entries.end(),
                           [gone](const std::shared_ptr<entry<T>>& e) { return e.get() == gone; }),
            entries.end());
    }

    std::mutex mutex;
    T value;
    std::vector<std::shared_ptr<entry<T>>> entries;
};

} // namespace detail

// The handle of one subscription. Default-constructed it refers to nothing.
class subscription {
public:
    subscription() = default;
    subscription(std::weak_ptr<detail::state_base> state, std::weak_ptr<detail::entry_base> entry)
        : _state(std::move(state)), _entry(std::move(entry)) {}

    bool is_subscribed() const {
        const std::shared_ptr<detail::entry_base> e = _entry.lock();
        return e && e->active.load();
    }

    void unsubscribe() {
        if (const std::shared_ptr<detail::entry_base> e = _entry.lock()) {
            e->active = false;
            if (const std::shared_ptr<detail::state_base> s = _state.lock())
                s->remove(e.get());
        }
        _entry.reset();
        _state.reset();
    }

private:
    std::weak_ptr<detail::state_base> _state;
    std::weak_ptr<detail::entry_base> _entry;
};

template <typename T> class observable {
public:
    explicit observable(std::shared_ptr<detail::state<T>> state) : _state(std::move(state)) {}
    observable(const observable&) = default;
    observable& operator=(const observable&) = default;

    // fn takes the value (by value or by const reference).
    template <typename F> subscription subscribe(F&& fn) const {
        auto e =
            std::make_shared<detail::entry<T>>(std::function<void(const T&)>(std::forward<F>(fn)));
        T current;
        {
            std::lock_guard<std::mutex> lock(_state->mutex);
            _state->entries.push_back(e);
            current = _state->value;
        }
        subscription handle(_state, e);
        try {
            e->fn(current);
        } catch (...) {
            // Nobody would hold a handle to end it.
            handle.unsubscribe();
            throw;
        }
        return handle;
    }

private:
    std::shared_ptr<detail::state<T>> _state;
};

template <typename T> class subscriber {
public:
    explicit subscriber(std::shared_ptr<detail::state<T>> state) : _state(std::move(state)) {}
    subscriber(const subscriber&) = default;
    subscriber& operator=(const subscriber&) = default;

    void on_next(const T& value) const {
        std::vector<std::shared_ptr<detail::entry<T>>> targets;
        {
            std::lock_guard<std::mutex> lock(_state->mutex);
            _state->value = value;
            targets = _state->entries;
        }
        for (const std::shared_ptr<detail::entry<T>>& e : targets)
            if (e->active)
                e->fn(value);
    }

private:
    std::shared_ptr<detail::state<T>> _state;
};

template <typename T> class behavior {
    static_assert(std::is_default_constructible<T>::value && std::is_copy_assignable<T>::value,
                  "a subject's value is copied out under its lock");

public:
    explicit behavior(T initial) : _state(std::make_shared<detail::state<T>>(std::move(initial))) {}
    // Copying (also in place of a move) shares the state, so a handle is
    // never empty.
    behavior(const behavior&) = default;
    behavior& operator=(const behavior&) = default;

    observable<T> get_observable() const { return observable<T>(_state); }
    subscriber<T> get_subscriber() const { return subscriber<T>(_state); }

    T get_value() const {
        std::lock_guard<std::mutex> lock(_state->mutex);
        return _state->value;
    }

private:
    std::shared_ptr<detail::state<T>> _state;
};

} // namespace krx
