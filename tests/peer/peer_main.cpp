// Runs the tests against the SSH test peer, or skips them (exit 77) when the
// peer is not running in this process's network namespace.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "peer.h"

int main(int argc, char** argv) {
    std::string netns;
    std::ifstream(peer::state() + "/netns") >> netns;
    char own[256] = {};
    ssize_t n = ::readlink("/proc/self/ns/net", own, sizeof own - 1);
    if (::access((peer::state() + "/ready").c_str(), F_OK) != 0 || n <= 0 || netns != own) {
        std::printf("SSH test peer not running here: skipped\n");
        return 77;
    }
    doctest::Context context(argc, argv);
    return context.run();
}
