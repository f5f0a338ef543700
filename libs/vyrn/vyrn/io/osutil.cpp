/*
 * Thin wrappers over the POSIX descriptor calls. Each read and write moves at most INT_MAX bytes
 * and is restarted after EINTR, and wait_for keeps an absolute deadline so that a signal only
 * shortens the wait that is left.
 */
#include <vyrn/io/osutil.h>
#include <vyrn/io/stream.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vyrn::osutil {

int nonblock(int64_t fd, bool on) {
    int flags = ::fcntl(static_cast<int>(fd), F_GETFL);
    if (flags < 0)
        return 0;
    // When the descriptor is already in the wanted mode, the second fcntl is skipped and the call
    // still reports success.
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(static_cast<int>(fd), F_SETFL, wanted) < 0)
        return 0;
    return 1;
}

int write(int64_t fd, const void* data, size_t n) {
    return static_cast<int>(
        restart_on_signal([&] { return ::write(static_cast<int>(fd), data, clamp_count(n)); }));
}

int read(int64_t fd, void* data, size_t n) {
    return static_cast<int>(
        restart_on_signal([&] { return ::read(static_cast<int>(fd), data, clamp_count(n)); }));
}

int close(int64_t fd) {
    return ::close(static_cast<int>(fd));
}

int open(const char* path, int flags) {
    return ::open(path, flags);
}

int fileno(FILE* f) {
    return ::fileno(f);
}

char* strdup(const char* s) {
    return ::strdup(s);
}

int wait_for(int64_t fd, short events, std::chrono::nanoseconds timeout) {
    using namespace std::chrono;
    const bool unlimited = timeout.count() < 0;
    // With no limit the deadline is never read, so adding 0 only keeps the expression valid.
    const auto deadline = steady_clock::now() + (unlimited ? nanoseconds(0) : timeout);
    for (;;) {
        // poll treats -1 as waiting without limit.
        int ms = -1;
        if (!unlimited) {
            auto left = deadline - steady_clock::now();
            if (left.count() < 0)
                left = nanoseconds(0);
            // Round up, so that a time-out below a millisecond still waits.
            auto left_ms = duration_cast<milliseconds>(left + nanoseconds(999999)).count();
            // poll takes an int count of milliseconds, so a longer time-out is clamped to INT_MAX.
            ms = left_ms > INT_MAX ? INT_MAX : static_cast<int>(left_ms);
        }
        pollfd p{static_cast<int>(fd), events, 0};
        int rc = ::poll(&p, 1, ms);
        // After a signal the loop returns to the top, where the remaining time is measured again
        // from the same deadline.
        if (rc < 0 && errno == EINTR)
            continue;
        return rc;
    }
}

void report_system_error(const char* prefix) {
    // errno is read before the string is built, so any call made while building it cannot change
    // the number that gets reported.
    int err = errno;
    // One write, like every console line.
    const std::string line = std::string(prefix) + ": " + std::strerror(err) + "\n";
    vyrn::cerr.write(line.data(), line.size());
}

} // namespace vyrn::osutil
