// Thin layer over the operating system's descriptor calls, shared by the
// descriptor stream and the sockets.
#pragma once

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vyrn::osutil {

// Switches fd to non-blocking (on) or blocking mode; 1 on success, 0 on failure.
int nonblock(int64_t fd, bool on);

// A single call moves at most INT_MAX bytes, so that its count fits an int.
inline size_t clamp_count(size_t n) {
    return n > static_cast<size_t>(INT_MAX) ? static_cast<size_t>(INT_MAX) : n;
}

// Repeats a system call that a signal interrupted before it moved anything.
template <typename Call> auto restart_on_signal(Call call) {
    decltype(call()) r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

// Whether err says that a non-blocking descriptor has nothing to give or no
// room to take now. POSIX allows EWOULDBLOCK to be a value of its own.
inline bool would_block(int err) {
#if EWOULDBLOCK != EAGAIN
    if (err == EWOULDBLOCK)
        return true;
#endif
    return err == EAGAIN;
}

// One call each, restarted when a signal interrupts it.
int write(int64_t fd, const void* data, size_t n);
int read(int64_t fd, void* data, size_t n);
int close(int64_t fd);
int open(const char* path, int flags);
int fileno(FILE* f);
char* strdup(const char* s);

// Waits until fd reports one of the poll events, at most timeout (a negative
// timeout waits without limit). A signal does not cut the wait short: it goes
// on for the time that is left. Returns poll's result: above 0 ready, 0 timed
// out, below 0 failed (errno set).
int wait_for(int64_t fd, short events, std::chrono::nanoseconds timeout);

// Prints "prefix: <system error text>" on standard error, for errno.
void report_system_error(const char* prefix);

} // namespace vyrn::osutil
