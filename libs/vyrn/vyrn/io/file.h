// The descriptor stream: input and output over an operating-system descriptor,
// with an optional read time-out. The sockets build on it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <vyrn/io/stream.h>

namespace vyrn {

namespace detail {

// One descriptor as seen by every copy of the stream objects that name it.
// Copies share this state, so a close through one copy is seen by all of
// them, and the number is given back to the system only once no call of
// another copy is still using it: a copy can never reach an unrelated
// descriptor that the system later handed out under the same number.
//
// An owning handle (the sockets') also closes the descriptor when the last
// copy that holds it goes away, so that a socket nobody closed explicitly
// does not stay open for the life of the process.
class fd_handle {
public:
    enum ownership { borrowed, owned };
    explicit fd_handle(int64_t fd, ownership own = borrowed) : _fd(fd), _owned(own == owned) {}
    ~fd_handle();
    fd_handle(const fd_handle&) = delete;
    fd_handle& operator=(const fd_handle&) = delete;

    // The descriptor, -1 once closed.
    int64_t fd() const;
    // Marks a call in flight and returns the descriptor, or -1 when closed.
    int64_t acquire();
    void release();
    // Closes the descriptor for every copy. With shutdown_first (sockets) the
    // connection is shut down in both directions first, which wakes a thread
    // blocked in a read on it. Returns the close status; when another call
    // still uses the descriptor the close happens as that call ends and the
    // status is that of the shutdown. A second close returns -1.
    int close(bool shutdown_first);

    // Connection state of a TCP client, shared by its copies.
    std::atomic<bool> connected{false};

private:
    mutable std::mutex _m;
    int64_t _fd;
    int64_t _deferred_fd = -1;
    int _users = 0;
    bool _owned;
};

// Holds a descriptor for the length of one system call.
class fd_use {
public:
    explicit fd_use(const std::shared_ptr<fd_handle>& h) : _h(h), fd(h ? h->acquire() : -1) {}
    ~fd_use() {
        if (fd >= 0)
            _h->release();
    }
    fd_use(const fd_use&) = delete;
    fd_use& operator=(const fd_use&) = delete;

private:
    std::shared_ptr<fd_handle> _h;

public:
    const int64_t fd;
};

} // namespace detail

class file : public iostream {
public:
    file() = default;
    file(const file&) = default;
    file& operator=(const file&) = default;
    // Does not close the descriptor: whoever set it closes it.
    ~file() override = default;

    read_result read(void* ptr, size_t sz) override;
    write_result write(const void* data, size_t n) override;
    int flush() override { return 0; }
    virtual int close();

    // Names a new descriptor; copies made before keep the one they had.
    // An owned descriptor is closed when the last copy naming it ends.
    void set_fd(int64_t fd, detail::fd_handle::ownership own = detail::fd_handle::borrowed);
    int64_t fd() const { return m_handle ? m_handle->fd() : -1; }

    void set_input_timeout(std::chrono::nanoseconds t) { _input_timeout = t; }
    std::chrono::nanoseconds input_timeout() const { return _input_timeout; }

protected:
    // With an input time-out, waits until fd is readable: the time-out error
    // when nothing arrived in time, the closed error when the wait failed.
    // Nothing when fd is readable or there is no time-out.
    std::optional<input_error> wait_for_input(int64_t fd) const;

    // The descriptor, shared by copies of this object (null: none).
    std::shared_ptr<detail::fd_handle> m_handle;
    // How long a read waits for input; 0 means no limit.
    std::chrono::nanoseconds _input_timeout{0};
};

} // namespace vyrn
