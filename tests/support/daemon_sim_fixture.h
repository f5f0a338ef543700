// A simulated service daemon (frame server and task-manager line server on
// one shared state) running on a thread of its own, on ephemeral loopback
// ports, so that a test can talk to it with blocking calls.
#pragma once

#include <daemon_server.h>
#include <taskman_server.h>

#include <QThread>

#include <memory>

struct DaemonSimFixture {
    QThread thread;
    std::shared_ptr<sim::DaemonState> state;
    sim::DaemonServer* daemon;
    sim::TaskmanServer* taskman;

    explicit DaemonSimFixture(sim::DaemonModel model = {},
                              sim::TaskPorts taskPorts = sim::TaskPorts::Both)
        : state(std::make_shared<sim::DaemonState>(std::move(model))),
          daemon(new sim::DaemonServer(state)), taskman(new sim::TaskmanServer(state)) {
        daemon->moveToThread(&thread);
        taskman->moveToThread(&thread);
        // Deferred deletions run on the thread once its loop has ended.
        QObject::connect(&thread, &QThread::finished, daemon, &QObject::deleteLater);
        QObject::connect(&thread, &QThread::finished, taskman, &QObject::deleteLater);
        thread.start();
        daemon->listen(0);
        taskman->listen(taskPorts, 0, 0);
    }
    ~DaemonSimFixture() {
        thread.quit();
        thread.wait();
    }
    DaemonSimFixture(const DaemonSimFixture&) = delete;
    DaemonSimFixture& operator=(const DaemonSimFixture&) = delete;
};
