// The motion-server simulator, started in-process on free loopback ports for
// one test and stopped when the fixture ends. The servers run on the
// simulator's own thread, so a test may block on its own thread (a raw
// socket, a blocking client) while the simulator answers.
//
//   SimFixture sim;                          // built-in default model
//   SimFixture sim(R"({"idn": "a,b,c,5-01"})");  // a model of the test's own
//   sim.commandPort(), sim.notificationPort(), sim.jsonApiPort()
//   sim.model().setReply("AXIS0:UPOS?", "12.5");     // script a reply
//   sim.model().setDefaultReply("");                  // reply to unknown queries
//   sim.command().changeFaults([](sim::Faults& f) { f.replyDelayMs = 200; });
//   sim.command().changeFaults([](sim::Faults& f) { f.holdOnly.setPattern("^DEV0:ALM\\?$"); });
//   sim.command().waitForHeld(1);            // the reply is held, surely not sent
//   sim.command().releaseHeld();             // and goes out when the test says
//   sim.command().transcript().waitForLine("AXIS0:STOP");   // true once seen
//   sim.command().transcript().lines(1);     // lines of the second connection
//   sim.notification().waitForSubscription("NOT:AXIS0:STATus");
//   sim.notification().pushTo("NOT:AXIS0:STATus", "NOT:AXIS0:STATus 1");
//   sim.jsonApi().oneAxisTable("X");         // last table written for axis X
//   sim.daemonPort(), sim.taskPort(), sim.taskFallbackPort()
//   sim.daemonState().setModel(model);       // the daemon's applications, logs...
//   sim.daemon().setFrameFaults(f);          // damage reply frames
//   sim.daemon().waitForPolls(3);            // GET_APPS_INFO polls seen
//
// Faults that must hold from the first connection (a port nobody listens on)
// are set in the `configure` callback, which runs before the servers start.
// Every call is safe from any thread. A start failure throws. Qt's thread
// event loop needs an application object: a test program without one gets a
// QCoreApplication made here, on the thread of the first fixture.
#pragma once

#include "sim/SimHost.h"

#include <QCoreApplication>

#include <functional>
#include <stdexcept>

// Makes sure the process has an application object.
inline void ensureSimApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "simulator-test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

class SimFixture {
public:
    explicit SimFixture(const QByteArray& modelJson = QByteArray(),
                        const std::function<void(sim::SimHost&)>& configure = nullptr) {
        ensureSimApplication();
        QString error;
        if (!modelJson.isEmpty() && !host.model().loadJson(modelJson, &error))
            throw std::runtime_error(error.toStdString());
        if (configure)
            configure(host);
        if (!host.start(&error))
            throw std::runtime_error(error.toStdString());
    }

    sim::SimHost host;

    sim::SimModel& model() { return host.model(); }
    sim::CommandServer& command() { return host.command(); }
    sim::NotificationServer& notification() { return host.notification(); }
    sim::JsonApiServer& jsonApi() { return host.jsonApi(); }
    sim::DaemonServer& daemon() { return host.daemon(); }
    sim::DaemonState& daemonState() { return host.model().daemon(); }
    sim::TaskManagerServer& taskManager() { return host.taskManager(); }
    sim::TaskManagerServer& taskManagerFallback() { return host.taskManagerFallback(); }

    quint16 commandPort() { return host.command().port(); }
    quint16 notificationPort() { return host.notification().port(); }
    quint16 jsonApiPort() { return host.jsonApi().port(); }
    quint16 daemonPort() { return host.daemon().port(); }
    quint16 taskPort() { return host.taskManager().port(); }
    quint16 taskFallbackPort() { return host.taskManagerFallback().port(); }
};
