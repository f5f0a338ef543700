#include <vyrn/io/stream.h>

#include <cerrno>
#include <mutex>
#include <poll.h>

#include <vyrn/io/osutil.h>

namespace vyrn {

namespace {

// One lock for both console streams: a write to standard error waits for a
// line on its way to standard output, which may be the same terminal or pipe.
std::mutex console_lock;

} // namespace

write_result console_file::write(const void* ptr, size_t sz) {
    std::lock_guard<std::mutex> lock(console_lock);
    auto p = static_cast<const char*>(ptr);
    size_t left = sz;
    while (left > 0) {
        const int n = osutil::write(fd, p, left);
        if (n < 0 && osutil::would_block(errno)) {
            // A console switched to non-blocking: wait until it takes more.
            osutil::wait_for(fd, POLLOUT, std::chrono::nanoseconds(-1));
            continue;
        }
        if (n <= 0)
            return output_error{true};
        p += n;
        left -= static_cast<size_t>(n);
    }
    return sz;
}

// Constructed in this order and destroyed in reverse; none closes its file.
console_file cout(1);
console_file cerr(2);
buffered_file cin(stdin);

ostream* current_ostream = &cout;
istream* current_istream = &cin;

} // namespace vyrn
