// Points a descriptor (1 or 2) at a temporary file while it lives, for code
// that writes to the process's standard output or error directly. text()
// gives back the descriptor and returns what reached it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

class fd_capture {
public:
    explicit fd_capture(int fd) : _fd(fd), _tmp(std::tmpfile()), _saved(::dup(fd)) {
        std::fflush(nullptr);
        ::dup2(::fileno(_tmp), _fd);
    }
    fd_capture(const fd_capture&) = delete;
    fd_capture& operator=(const fd_capture&) = delete;
    ~fd_capture() {
        restore();
        ::close(_saved);
        std::fclose(_tmp);
    }

    std::string text() {
        restore();
        std::string s;
        std::rewind(_tmp);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, _tmp)) > 0)
            s.append(buf, n);
        return s;
    }

private:
    void restore() {
        std::fflush(nullptr);
        ::dup2(_saved, _fd);
    }

    int _fd;
    FILE* _tmp;
    int _saved;
};

// What f wrote to descriptor fd.
inline std::string output_on_fd(int fd, const std::function<void()>& f) {
    fd_capture cap(fd);
    f();
    return cap.text();
}
