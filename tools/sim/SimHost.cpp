#include "SimHost.h"

#include "SimDemo.h"

#include <QThread>

namespace sim {

SimHost::SimHost() {
    _model.loadDefault();
    _command = static_cast<CommandServer*>(&addServer(std::make_unique<CommandServer>(_model)));
    _notification =
        static_cast<NotificationServer*>(&addServer(std::make_unique<NotificationServer>()));
    _jsonApi = static_cast<JsonApiServer*>(&addServer(std::make_unique<JsonApiServer>()));
    _daemon =
        static_cast<DaemonServer*>(&addServer(std::make_unique<DaemonServer>(_model.daemon())));
    _taskManager = static_cast<TaskManagerServer*>(&addServer(
        std::make_unique<TaskManagerServer>(_model.daemon(), QStringLiteral("taskman"))));
    _taskManagerFallback = static_cast<TaskManagerServer*>(&addServer(
        std::make_unique<TaskManagerServer>(_model.daemon(), QStringLiteral("taskman-fallback"))));
    _demo = std::make_unique<SimDemo>(_model, *_notification);
    QObject::connect(_command, &CommandServer::commandReceived, _demo.get(), &SimDemo::command);
}

SimHost::~SimHost() {
    stop();
}

SimServer& SimHost::addServer(std::unique_ptr<SimServer> server) {
    _servers.push_back(std::move(server));
    return *_servers.back();
}

std::vector<SimServer*> SimHost::servers() const {
    std::vector<SimServer*> out;
    for (const auto& s : _servers)
        out.push_back(s.get());
    return out;
}

SimServer* SimHost::server(const QString& name) const {
    for (const auto& s : _servers)
        if (s->name() == name)
            return s.get();
    return nullptr;
}

bool SimHost::start(QString* error) {
    if (_thread)
        return true;
    _jsonApi->loadTables(_model.section("correction").toObject());
    _thread = new QThread;
    _thread->setObjectName(QStringLiteral("simulator"));
    for (const auto& s : _servers)
        s->moveToThread(_thread);
    _demo->moveToThread(_thread);
    _thread->start();
    for (const auto& s : _servers) {
        bool ok = false;
        s->runOnThread([&] { ok = s->startListening(_address, error); });
        if (!ok) {
            stop();
            return false;
        }
    }
    return true;
}

void SimHost::stop() {
    if (!_thread)
        return;
    QThread* home = QThread::currentThread();
    // Sockets and timers end on the thread they belong to; the objects then
    // come back, so that the host can start again. The demo goes first: a
    // tick pushes to the notification server and waits for it on its thread,
    // which would be this one, blocked here, once that server had come back.
    runOnThreadOf(*_demo, [&] {
        _demo->shutdown();
        _demo->moveToThread(home);
    });
    for (const auto& s : _servers)
        s->runOnThread([&] {
            s->shutdown();
            s->moveToThread(home);
        });
    _thread->quit();
    _thread->wait();
    delete _thread;
    _thread = nullptr;
}

void SimHost::setDemo(bool on) {
    _demo->setEnabled(on);
    _model.daemon().setClockRunning(on);
    // Commands read the flag on the demo's thread: none starts a move once
    // this has run there, and the move under way ends with no further tick.
    // A host that is not running has no move.
    if (!on && _thread)
        runOnThreadOf(*_demo, [this] { _demo->halt(); });
}

bool SimHost::demo() const {
    return _demo->enabled();
}

} // namespace sim
