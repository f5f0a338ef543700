// A job run while the SSH test peer freezes its session at one step.
#pragma once

#include <doctest/doctest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "peer/peer.h"
#include "support/time_scale.h"

// Runs `job` on a thread of its own while the peer freezes its session at
// the step the flag file (`flag`, a path on the peer) names, waits for the
// freeze, lifts the flag so that the next connection is served, and lets the
// job run to its end. The frozen session is killed afterwards, and the next
// connection removes what the job left in /tmp. Returns whether the session
// froze.
inline bool run_with_frozen_session(const std::string& flag, const std::string& flag_text,
                                    const std::function<void()>& job) {
    const std::string stopped = peer::local("/var/peer/stopped-session");
    std::remove(stopped.c_str());
    std::ofstream(peer::local(flag)) << flag_text;
    auto running = std::async(std::launch::async, job);
    bool frozen = false;
    for (int i = 0; i < hangMs() / 10 && !frozen; ++i) {
        frozen = peer::exists(stopped);
        if (!frozen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::remove(peer::local(flag).c_str());
    const bool ended =
        running.wait_for(std::chrono::milliseconds(hangMs())) == std::future_status::ready;
    int session = 0;
    std::ifstream(stopped) >> session;
    if (session > 0)
        ::kill(session, SIGKILL);
    std::remove(stopped.c_str());
    REQUIRE(ended);
    running.get();
    { peer::Session next; }
    return frozen;
}
