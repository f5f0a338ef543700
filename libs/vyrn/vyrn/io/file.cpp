#include <vyrn/io/file.h>

#include <cassert>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vyrn/io/osutil.h>

namespace vyrn {

namespace detail {

fd_handle::~fd_handle() {
    // No call can be in flight: each holds a reference to this handle.
    if (_owned && _fd >= 0)
        osutil::close(_fd);
}

int64_t fd_handle::fd() const {
    std::lock_guard<std::mutex> lock(_m);
    return _fd;
}

int64_t fd_handle::acquire() {
    std::lock_guard<std::mutex> lock(_m);
    if (_fd < 0)
        return -1;
    ++_users;
    return _fd;
}

void fd_handle::release() {
    std::lock_guard<std::mutex> lock(_m);
    if (--_users == 0 && _deferred_fd >= 0) {
        osutil::close(_deferred_fd);
        _deferred_fd = -1;
    }
}

int fd_handle::close(bool shutdown_first) {
    std::lock_guard<std::mutex> lock(_m);
    if (_fd < 0) {
        errno = EBADF;
        return -1;
    }
    int64_t fd = _fd;
    _fd = -1;
    connected = false;
    int status = 0;
    if (shutdown_first)
        status = ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    if (_users > 0) {
        // A call of another copy still uses the number: it is woken by the
        // shutdown (or ends by itself) and gives the number back then.
        _deferred_fd = fd;
        return status < 0 && errno != ENOTCONN ? status : 0;
    }
    return osutil::close(fd);
}

} // namespace detail

void file::set_fd(int64_t fd, detail::fd_handle::ownership own) {
    if (fd < 0)
        m_handle.reset();
    else
        m_handle = std::make_shared<detail::fd_handle>(fd, own);
}

std::optional<input_error> file::wait_for_input(int64_t fd) const {
    if (_input_timeout.count() <= 0)
        return std::nullopt;
    int w = osutil::wait_for(fd, POLLIN, _input_timeout);
    if (w < 0)
        return input_error::closed();
    if (w == 0)
        return input_error::timeout();
    return std::nullopt;
}

read_result file::read(void* ptr, size_t sz) {
    detail::fd_use use(m_handle);
    assert(use.fd >= 0 && "m_fd >= 0");
    assert(fd() >= 0 && "fd() >= 0");
    if (use.fd < 0)
        return input_error::closed();

    if (auto err = wait_for_input(use.fd))
        return *err;
    int r = osutil::read(use.fd, ptr, sz);
    if (r > 0)
        return static_cast<size_t>(r);
    // End of file and a failed read are one condition for the reader.
    return input_error::eof();
}

write_result file::write(const void* data, size_t n) {
    detail::fd_use use(m_handle);
    if (use.fd < 0)
        return output_error{true};
    int r = osutil::write(use.fd, data, n);
    if (r < 0)
        return output_error{true};
    return static_cast<size_t>(r);
}

int file::close() {
    if (!m_handle) {
        errno = EBADF;
        return -1;
    }
    return m_handle->close(false);
}

} // namespace vyrn
