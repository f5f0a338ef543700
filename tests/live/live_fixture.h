// A motion-server client on its worker thread, connected to the simulator,
// with the test's thread as the GUI thread that owns the live tables.
// connect() returns once the tables are in place on this thread. The client's
// waits for a reply are set out of reach: a test that exercises one sets it
// short itself (setWaits), so that no other verdict depends on the machine's
// speed.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include <doctest/doctest.h>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QtTest/QTest>

#include "link/LiveTables.h"
#include "link/ScpiClient.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"
#include "model/util.h"
#include "support/time_scale.h"

// The ways the link's session can end under a request that waits for it.
enum class SessionEnd { Close, CloseBegun, NewConnect };
struct SessionEndRow {
    const char* name;
    SessionEnd end;
};
inline const SessionEndRow kSessionEnds[] = {
    {"the link closes", SessionEnd::Close},
    {"a close begins (Disconnect, before the close runs)", SessionEnd::CloseBegun},
    {"a new connect", SessionEnd::NewConnect}};

class LiveFixture {
public:
    explicit LiveFixture(const QByteArray& model = QByteArray()) : sim(model) {
        ScpiClient::Waits waits;
        waits.queryByte = waits.jsonByte = std::chrono::milliseconds(hangMs());
        w.client->setWaits(waits);
        QObject::connect(
            w.client, &ScpiClient::tables_inited, &gui, [this] { ++tablesOnGui; },
            Qt::QueuedConnection);
    }

    // Connects; true once the new tables are in place on this thread.
    bool connect() {
        const int before = tablesOnGui;
        w.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
        return QTest::qWaitFor([&] { return tablesOnGui > before; }, scaledMs(20000));
    }
    // Runs this thread's event loop until everything posted to it so far
    // has run.
    static void settle() {
        std::atomic<bool> done{false};
        dispatchToMainThread([&] { done = true; });
        REQUIRE(QTest::qWaitFor([&] { return done.load(); }, scaledMs(20000)));
    }

    // Ends the session the way `end` names; false when a new connect did
    // not bring its tables.
    bool endSession(SessionEnd end) {
        switch (end) {
        case SessionEnd::Close:
            w.close();
            return true;
        case SessionEnd::CloseBegun:
            client().interruptConnecting();
            return true;
        case SessionEnd::NewConnect:
            return connect();
        }
        return false;
    }

    ScpiClient& client() { return *w.client; }
    // Sets the waits for a reply byte that a test exercises.
    void setReplyWaits(std::chrono::milliseconds query, std::chrono::milliseconds json) {
        ScpiClient::Waits waits = client().waits();
        waits.queryByte = query;
        waits.jsonByte = json;
        client().setWaits(waits);
    }
    // The lines of the n-th connection of the command port (each connect
    // opens the command socket first, then the query link).
    QVector<QByteArray> commandLines(int connection) {
        return sim.command().transcript().lines(connection);
    }
    QVector<QByteArray> subscriptionLines(int connection) {
        return sim.notification().transcript().lines(connection);
    }

    SimFixture sim;
    ScpiOnWorker w;
    QObject gui;
    std::atomic<int> tablesOnGui{0};
};

// Collects what one observable publishes, on whatever thread.
template <typename T> struct Seen {
    explicit Seen(const krx::observable<T>& o) : sub(o.subscribe([this](T v) { add(v); })) {}
    ~Seen() { sub.unsubscribe(); }
    void add(T v) {
        std::lock_guard<std::mutex> lock(m);
        values.push_back(v);
    }
    std::vector<T> get() const {
        std::lock_guard<std::mutex> lock(m);
        return values;
    }
    size_t size() const { return get().size(); }
    // Runs the GUI thread until `n` values have been seen in all.
    bool waitFor(size_t n) const {
        return QTest::qWaitFor([&] { return size() >= n; }, scaledMs(20000));
    }
    mutable std::mutex m;
    std::vector<T> values;
    krx::subscription sub;
};
