// Runs the simulated controller in-process: the motion server's command,
// notification and JSON API ports, the service daemon's frame port and its two
// task-manager ports (and any further server added before start) on one thread of
// the host's own, so a test may block on its own thread while the simulator
// answers. Port 0 asks for an ephemeral port; port() of each server reports
// the bound one after start. Every public call is safe from any thread. The
// process needs a QCoreApplication (or QApplication) while a host runs.
#pragma once

#include "CommandServer.h"
#include "JsonApiServer.h"
#include "NotificationServer.h"
#include "SimModel.h"
#include "daemon_server.h"
#include "taskman_server.h"

#include <QHostAddress>

#include <memory>
#include <vector>

class QThread;

namespace sim {

class SimDemo;

class SimHost {
public:
    // Starts with the built-in default model; load another before or after start.
    SimHost();
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    SimModel& model() { return _model; }
    CommandServer& command() { return *_command; }
    NotificationServer& notification() { return *_notification; }
    JsonApiServer& jsonApi() { return *_jsonApi; }
    // The service daemon: its frame port and its task-manager line ports.
    DaemonServer& daemon() { return *_daemon; }
    TaskManagerServer& taskManager() { return *_taskManager; }
    TaskManagerServer& taskManagerFallback() { return *_taskManagerFallback; }

    // Adds a server that runs on the host's thread with the others. Before start.
    SimServer& addServer(std::unique_ptr<SimServer> server);
    std::vector<SimServer*> servers() const;
    // The server of that name (see SimServer::name), or null.
    SimServer* server(const QString& name) const;

    // Address every server listens on (loopback by default). Before start.
    void setAddress(const QHostAddress& address) { _address = address; }

    // Listens on every server's port; on failure stops again, fills `error`
    // and returns false.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const { return _thread != nullptr; }

    // Demo mode: moves step the axis and its drives toward the target and
    // push positions, torque and message-channel lines; the daemon's running
    // applications count their uptime. Off by default. Turned off, it ends
    // any running move where it is, its drives at rest (torque 0), before it
    // returns: nothing the demo sends follows it.
    void setDemo(bool on);
    bool demo() const;

private:
    SimModel _model;
    QHostAddress _address{QHostAddress::LocalHost};
    std::vector<std::unique_ptr<SimServer>> _servers;
    CommandServer* _command;
    NotificationServer* _notification;
    JsonApiServer* _jsonApi;
    DaemonServer* _daemon;
    TaskManagerServer* _taskManager;
    TaskManagerServer* _taskManagerFallback;
    std::unique_ptr<SimDemo> _demo;
    QThread* _thread = nullptr;
};

} // namespace sim
