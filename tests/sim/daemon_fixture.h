// The simulator with a small daemon model of the tests' own: two
// applications (the first running, with two linked files), three logs (one
// empty) and a startup text.
#pragma once

#include "support/sim_fixture.h"

#include <functional>

inline sim::DaemonModel daemonTestModel() {
    sim::DaemonModel m;
    sim::DaemonApp a;
    a.name = "motion";
    a.running = true;
    a.lastRunOk = true;
    a.error = -3;
    a.pid = 0x01020304;
    a.uptime = 0x0000000500000007ULL;
    a.linked = {{true, "server.conf", "/etc/motion/server.conf", "rate = 1000\n"},
                {false, "my notes.txt", "/home/op/my notes.txt", "keep the brake on"}};
    sim::DaemonApp b;
    b.name = "telemetry";
    b.running = false;
    b.lastRunOk = false;
    m.apps = {a, b};
    m.managerError = 5;
    m.logs = {{"/var/log/motion.log", "started\nhomed\n"},
              {"/var/log/empty.log", {}},
              {"/var/log/télé.log", QByteArray(3000, 'x')}};
    m.startupText = "motion --daemon\ntelemetry\n";
    return m;
}

// `configure` runs before the servers start.
struct DaemonFixture : SimFixture {
    explicit DaemonFixture(const std::function<void(sim::SimHost&)>& configure = nullptr)
        : SimFixture(QByteArray(), configure) {
        daemonState().setModel(daemonTestModel());
    }
};
