// Runs a function in a forked child with one descriptor (1 or 2) captured, for
// the checks that stop the process on purpose. Returns what the child wrote,
// or "<no abort>" when it did not end by SIGABRT.
#pragma once

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline std::string output_of_aborting_child(const std::function<void()>& fn, int captured_fd) {
    int fds[2];
    if (pipe(fds) != 0)
        return "<no pipe>";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], captured_fd);
        // The test runner's crash handler must not report the expected abort.
        std::signal(SIGABRT, SIG_DFL);
        fn();
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT))
        return "<no abort>";
    return out;
}
