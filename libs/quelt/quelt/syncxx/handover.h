// Data handed from one thread to another through Qt (a queued call, a
// blocking queued call): Qt's own queue and locks make the hand-over safe,
// but Qt is not built with ThreadSanitizer, so the sanitizer cannot see them
// and would take every such hand-over for a race. These marks tell it where
// the hand-over is, on one address per hand-over; they compile to nothing in
// every other build.
#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QUELT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELT_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUELT_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace quelt {

// What this thread wrote so far is handed over at `at`.
inline void handover_release(const void* at) {
#ifdef QUELT_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(at));
#else
    (void)at;
#endif
}

// What was handed over at `at` is taken by this thread.
inline void handover_acquire(const void* at) {
#ifdef QUELT_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(at));
#else
    (void)at;
#endif
}

// A mark carried inside a queued call, as its last member: each copy or move
// hands over, at its own address, what the sending thread wrote before it
// (the call's other members included, as they are built first); taken()
// and the destructor take it on the thread that runs or drops the call.
// Its address is known without reading the call, so nothing is read first.
class handover {
public:
    handover() noexcept { handover_release(this); }
    handover(const handover&) noexcept { handover_release(this); }
    handover(handover&&) noexcept { handover_release(this); }
    handover& operator=(const handover&) noexcept {
        handover_release(this);
        return *this;
    }
    handover& operator=(handover&&) noexcept {
        handover_release(this);
        return *this;
    }
    ~handover() { handover_acquire(this); }
    void taken() const noexcept { handover_acquire(this); }
};

// fn, to be queued to another thread: the thread that runs it sees what the
// sending thread wrote before queueing it; and the thread that destroys the
// call afterwards (the sender, for a blocking call) sees what fn wrote, as
// does whoever takes `back` (handover_acquire(back)) once a blocking call has
// returned.
template <typename F> struct handed_over {
    F fn;
    const void* back = nullptr;
    handover mark; // last: built after the others

    decltype(auto) operator()() {
        mark.taken();
        struct give_back {
            const handed_over* call;
            // Everything read here is read before the releases.
            ~give_back() {
                const void* back = call->back;
                const void* mark = &call->mark;
                if (back)
                    handover_release(back);
                handover_release(mark);
            }
        } guard{this};
        return fn();
    }
};

template <typename F> handed_over<std::decay_t<F>> hand_over(F&& fn) {
    return handed_over<std::decay_t<F>>{std::forward<F>(fn), nullptr, handover()};
}

// The same, for a blocking queued call; the caller takes `back` once the call
// has returned.
template <typename F> handed_over<std::decay_t<F>> hand_over_and_back(F&& fn, const void* back) {
    return handed_over<std::decay_t<F>>{std::forward<F>(fn), back, handover()};
}

} // namespace quelt
