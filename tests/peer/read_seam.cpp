// A seam in front of libssh2's channel reads: the library is linked from
// outside this program, so this definition takes the calls of the SSH client
// and forwards them to libssh2's own. While peer::slow_output_reads is set,
// every read of standard output that finds nothing waits a moment before it
// returns, so that the command's remaining packets reach the socket before
// the client's next read: the order in which a busy machine can deliver them.
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>

#include <libssh2.h>

#include "peer.h"

namespace peer {
std::atomic<bool> slow_output_reads{false};
}

extern "C" ssize_t libssh2_channel_read_ex(LIBSSH2_CHANNEL* channel, int stream_id, char* buf,
                                           size_t buflen) {
    using Read = ssize_t (*)(LIBSSH2_CHANNEL*, int, char*, size_t);
    static const Read real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "libssh2_channel_read_ex"));
    const ssize_t n = real(channel, stream_id, buf, buflen);
    if (n == LIBSSH2_ERROR_EAGAIN && stream_id == 0 && peer::slow_output_reads)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return n;
}
