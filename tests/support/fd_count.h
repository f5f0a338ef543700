// Number of open descriptors of this process, to show that repeated failures
// leak none.
#pragma once

#include <dirent.h>

#include <doctest/doctest.h>

inline int open_fd_count() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    REQUIRE(d);
    while (::readdir(d))
        ++n;
    ::closedir(d);
    return n;
}
