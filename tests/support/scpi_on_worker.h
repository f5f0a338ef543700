// A motion-server client on a worker thread of its own, as the main window
// runs it: made on the test's (GUI) thread, moved to the worker, driven there
// by blocking calls. Every signal is recorded as one line of text on the
// thread that emits it, so a test sees what a slot emitted as soon as the
// blocking call returns, in emission order. The end closes the client on the
// worker, brings it back and destroys it on the test's thread.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtTest/QTest>

#include <quelt/syncxx/handover.h>

#include "link/ScpiClient.h"
#include "support/time_scale.h"

class ScpiEvents {
public:
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(_m);
        _log.push_back(e);
    }
    std::vector<std::string> log() const {
        std::lock_guard<std::mutex> lock(_m);
        return _log;
    }
    // The events joined by ", ", for comparing whole sequences.
    std::string text() const {
        std::string t;
        for (const std::string& e : log())
            t += (t.empty() ? "" : ", ") + e;
        return t;
    }
    size_t count(const std::string& e) const {
        const std::vector<std::string> l = log();
        return size_t(std::count(l.begin(), l.end(), e));
    }
    // Runs the test's event loop until e was recorded `times` times.
    bool waitFor(const std::string& e, size_t times = 1, int ms = 20000) const {
        return QTest::qWaitFor([&] { return count(e) >= times; }, scaledMs(ms));
    }
    void clear() {
        std::lock_guard<std::mutex> lock(_m);
        _log.clear();
    }

private:
    mutable std::mutex _m;
    std::vector<std::string> _log;
};

// The ticket of the client's session as it is now: a test that calls the
// link's blocking calls itself passes it, as a request's work passes its own.
inline request::Ticket current_ticket(const ScpiClient& client) {
    return request::Ticket{client.generation()};
}

class ScpiOnWorker {
public:
    ScpiOnWorker() : client(new ScpiClient) {
        auto d = Qt::DirectConnection;
        QObject::connect(
            client, &ScpiClient::error, client,
            [this](ScpiClientError e) { ev.add("error " + std::to_string(int(e))); }, d);
        QObject::connect(
            client, &ScpiClient::connectionChanged, client,
            [this](bool on) { ev.add(on ? "connected" : "unconnected"); }, d);
        QObject::connect(
            client, &ScpiClient::scpi_client_disconnected_signal, client,
            [this] { ev.add("lost"); }, d);
        QObject::connect(
            client, &ScpiClient::scpi_client_connected_signal, client,
            [this] { ev.add("query link up"); }, d);
        QObject::connect(
            client, &ScpiClient::tables_inited, client, [this] { ev.add("tables"); }, d);
        QObject::connect(
            client, &ScpiClient::sysIdnLoaded, client,
            [this](const QString& t) { ev.add("idn " + t.toStdString()); }, d);
        QObject::connect(
            client, &ScpiClient::sysStatusLoaded, client,
            [this](bool ready) { ev.add(std::string("status ") + (ready ? "1" : "0")); }, d);
        QObject::connect(
            client, &ScpiClient::deviceParamLoaded, client,
            [this](int dev, const QString& p, const QString& v) {
                ev.add("param " + std::to_string(dev) + " " + p.toStdString() + "=" +
                       v.toStdString());
            },
            d);
        client->moveToThread(&worker);
        worker.start();
    }
    ~ScpiOnWorker() {
        QThread* gui = QCoreApplication::instance()->thread();
        onWorker([this, gui] {
            client->closeConnection();
            client->moveToThread(gui);
        });
        worker.quit();
        worker.wait();
        delete client;
    }
    ScpiOnWorker(const ScpiOnWorker&) = delete;
    ScpiOnWorker& operator=(const ScpiOnWorker&) = delete;

    // Runs f on the worker thread and waits for it.
    template <typename F> void onWorker(F f) {
        char back = 0;
        QMetaObject::invokeMethod(client, quelt::hand_over_and_back(std::move(f), &back),
                                  Qt::BlockingQueuedConnection);
        quelt::handover_acquire(&back);
    }
    void open(quint16 port, quint16 ncpiPort, quint16 jsonPort,
              const QString& ip = QStringLiteral("127.0.0.1")) {
        onWorker([&] { client->openConnection(ip, port, ncpiPort, jsonPort); });
    }
    void close() {
        onWorker([&] { client->closeConnection(); });
    }

    ScpiEvents ev;
    QThread worker;
    ScpiClient* client;
};
