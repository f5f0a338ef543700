// The notification channel: keys, values, the registry shared by the worker
// and the GUI thread, and callbacks that only ever run on the GUI thread and
// never after the client is gone.
#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QThread>

#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

void open(ScpiOnWorker& c, SimFixture& sim) {
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    REQUIRE(c.client->isConnected());
}

// The values of every call of a callback, one "|"-joined text per call,
// recorded on the thread the callback ran on.
struct Calls {
    std::vector<std::string> values;
    int offGuiThread = 0;
    std::function<void(QStringList)> callback() {
        return [this](QStringList v) {
            offGuiThread += QThread::currentThread() != qApp->thread();
            values.push_back(v.join('|').toStdString());
        };
    }
};

std::string joined(const std::vector<std::string>& v) {
    std::string t;
    for (const std::string& s : v)
        t += "[" + s + "]";
    return t;
}

} // namespace

TEST_CASE(
    "a line reaches the callback of its exact key only, with every value between single blanks") {
    LockedConsole console;
    // No live axis may own the key first.
    SimFixture sim(R"({"axes": []})");
    ScpiOnWorker c;
    open(c, sim);
    Calls first, second, end;
    c.client->subscribe_notification("NOT:AXIS0:STATus 1", first.callback());
    c.client->subscribe_notification("NOT:AXIS0:STATus 1", second.callback());
    c.client->subscribe_notification("NOT:END 1", end.callback());
    REQUIRE(sim.notification().waitForSubscription("NOT:END"));
    // The second subscription is still written.
    CHECK(sim.notification().transcript().count("NOT:AXIS0:STATus 1") == 2);

    sim.notification().push("NOT:AXIS0:STATus 0\n"
                            "not:axis0:status 5\n"
                            "NOT:AXIS0:STAT 6\n"
                            "NOT:AXIS0:STATus  7\n"
                            "\t NOT:AXIS0:STATus 8 9 \r;NOT:END 1");
    REQUIRE(QTest::qWaitFor([&] { return !end.values.empty(); }, scaledMs(20000)));
    CHECK(joined(first.values) == "[0][|7][8|9]");
    CHECK(second.values.empty());
    CHECK(first.offGuiThread == 0);

    // A list of subscriptions written in one go registers no callback.
    c.onWorker([&] { c.client->setNotificatitons({"NOT:DEV0:STATus 1", "NOT:DEV1:STATus 1"}); });
    CHECK(sim.notification().waitForSubscription("NOT:DEV0:STATus"));
    CHECK(sim.notification().waitForSubscription("NOT:DEV1:STATus"));
}

TEST_CASE("unsubscribing drops lines already on their way, and subscribing again works") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    Calls other, later, end;
    std::vector<std::string> firstCalls;
    // The first key's callback unsubscribes the second: its line, read in the
    // same batch, is usually posted by then and must find no entry.
    c.client->subscribe_notification("NOT:FIRST 1", [&](QStringList v) {
        firstCalls.push_back(v.join('|').toStdString());
        c.client->ncpi_remove_notification("NOT:OTHER 0");
    });
    c.client->subscribe_notification("NOT:OTHER 1", other.callback());
    c.client->subscribe_notification("NOT:END 1", end.callback());
    REQUIRE(sim.notification().waitForSubscription("NOT:END"));
    sim.notification().push("NOT:FIRST a\nNOT:OTHER b\nNOT:END 1");
    REQUIRE(QTest::qWaitFor([&] { return !end.values.empty(); }, scaledMs(20000)));
    CHECK(firstCalls == std::vector<std::string>{"a"});
    CHECK(other.values.empty());
    REQUIRE(sim.notification().waitForSubscription("NOT:OTHER", false));

    c.client->subscribe_notification("NOT:OTHER 1", later.callback());
    REQUIRE(sim.notification().waitForSubscription("NOT:OTHER"));
    sim.notification().push("NOT:OTHER c");
    REQUIRE(QTest::qWaitFor([&] { return !later.values.empty(); }, scaledMs(20000)));
    CHECK(joined(later.values) == "[c]");
    CHECK(other.values.empty());
}

TEST_CASE("losing the notification socket empties the registry") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    Calls before, after;
    c.client->subscribe_notification("NOT:AXIS1:UPOSition 1", before.callback());
    REQUIRE(sim.notification().waitForSubscription("NOT:AXIS1:UPOSition"));
    sim.notification().dropConnections();
    REQUIRE(c.ev.waitFor("lost"));

    // Made while no notification socket is up: registered all the same,
    // which it would not be if the old entry were still there.
    c.client->subscribe_notification("NOT:AXIS1:UPOSition 1", after.callback());
    c.onWorker([&] { CHECK(c.client->addNotifyConnection(sim.notificationPort())); });
    REQUIRE(sim.notification().transcript().waitForConnections(2));
    sim.notification().push("NOT:AXIS1:UPOSition 2.5");
    REQUIRE(QTest::qWaitFor([&] { return !after.values.empty(); }, scaledMs(20000)));
    CHECK(joined(after.values) == "[2.5]");
    CHECK(before.values.empty());
}

TEST_CASE("subscribing from the GUI thread and from callbacks while lines stream in") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    std::atomic<int> fast{0};
    c.client->subscribe_notification("NOT:FAST 1", [&](QStringList) {
        // A callback may subscribe: the registry is not locked while it runs.
        if (fast++ == 0)
            c.client->subscribe_notification("NOT:INNER 1", [](QStringList) {});
    });
    REQUIRE(sim.notification().waitForSubscription("NOT:FAST"));
    sim.notification().setPushRate(500, "NOT:FAST 1");
    for (int i = 0; i < 200; ++i) {
        const QString key = QStringLiteral("NOT:SLOW%1").arg(i % 7);
        c.client->subscribe_notification(key + " 1", [](QStringList) {});
        QCoreApplication::processEvents();
        c.client->ncpi_remove_notification(key + " 0");
    }
    CHECK(QTest::qWaitFor([&] { return fast >= 50; }, scaledMs(20000)));
    sim.notification().setPushRate(0, QByteArray());
    CHECK(sim.notification().waitForSubscription("NOT:INNER"));
}

TEST_CASE("lines still queued for the GUI thread run nothing once the client is gone") {
    LockedConsole console;
    SimFixture sim;
    auto c = std::make_unique<ScpiOnWorker>();
    open(*c, sim);
    int calls = 0;
    // The first call destroys the client; the lines read with it are already
    // queued for the GUI thread behind it.
    c->client->subscribe_notification("NOT:DEV0:TORQ 1", [&](QStringList) {
        if (++calls == 1)
            c.reset();
    });
    REQUIRE(sim.notification().waitForSubscription("NOT:DEV0:TORQ"));
    QByteArray burst;
    for (int i = 0; i < 200; ++i)
        burst += "NOT:DEV0:TORQ " + QByteArray::number(i) + "\n";
    sim.notification().push(burst);
    REQUIRE(QTest::qWaitFor([&] { return !c; }, scaledMs(20000)));
    QTest::qWait(200);
    CHECK(calls == 1);
}
