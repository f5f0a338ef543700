// Lifetimes of live objects and their callbacks (meant for the sanitizer
// build): old subscriptions across a reconnect and a loss, notifications
// arriving while the tables are rebuilt (also by a build that fails), and
// parameter replies stored while the tables are emptied.
#include <doctest/doctest.h>

#include <vector>

#include <QMetaObject>

#include <quelt/syncxx/handover.h>

#include "live_fixture.h"
#include "support/locked_console.h"

namespace {

const char* const kModel = R"M({
    "idn": "K,Sim,1,5-16",
    "devices": [{"name": "X1", "type": "mitsuservo_type_A", "status": "0", "alarm": "42",
                 "params": {"PA01": "1000"}},
                {"name": "SY", "type": "sync", "status": "0"}],
    "axes": [{"name": "X", "type": "simple_axis", "status": "0", "devices": "0,1"}],
    "groups": [{"name": "G", "axes": "0"}]
})M";

} // namespace

TEST_CASE("old subscriptions across a reconnect and a loss") {
    LockedConsole quiet;
    LiveFixture f(kModel);
    // What the GUI thread finds in the tables when a close or loss reaches it.
    std::vector<size_t> tablesAtSignal;
    QObject::connect(f.w.client, &ScpiClient::scpi_client_disconnected_signal, &f.gui, [&] {
        tablesAtSignal.push_back(f.client().devices().size() + f.client().axes().size());
    });
    QObject::connect(f.w.client, &ScpiClient::connectionChanged, &f.gui, [&](bool up) {
        if (!up)
            tablesAtSignal.push_back(f.client().devices().size() + f.client().axes().size());
    });
    REQUIRE(f.connect());
    Seen<DeviceStatus> oldStatus(f.client().devices()[0].status_observable());
    krx::observable<double> oldAxisPos = f.client().axes()[0]->position_observable();
    std::vector<double> oldPositions;
    krx::subscription oldHandle =
        oldAxisPos.subscribe([&](double v) { oldPositions.push_back(v); });

    REQUIRE(f.connect()); // the old objects go, the handles stay
    REQUIRE(f.sim.notification().transcript().waitForLine("NOT:DEVice1:STATus 1"));
    Seen<DeviceStatus> newStatus(f.client().devices()[0].status_observable());
    Seen<double> newAxisPos(f.client().axes()[0]->position_observable());
    f.sim.notification().push("NOT:DEVice0:STATus 2");
    f.sim.notification().push("NOT:AXIS0:UPOSition 5");
    REQUIRE(newAxisPos.waitFor(2));
    CHECK(newStatus.get() == std::vector<DeviceStatus>{DeviceStatus::Ready, DeviceStatus::Refuse});
    CHECK(oldStatus.size() == 1);
    CHECK(oldPositions == std::vector<double>{0.0});
    oldHandle.unsubscribe(); // after its subject has gone
    oldHandle.unsubscribe();

    const size_t losses = f.w.ev.count("lost"); // the reconnect's close counted two
    f.sim.notification().dropConnections();
    REQUIRE(f.w.ev.waitFor("lost", losses + 1));
    LiveFixture::settle();
    CHECK(f.client().devices().empty());
    CHECK(f.client().axes().empty());
    CHECK(f.client().groups().size() == 1);
    f.sim.notification().push("NOT:AXIS0:UPOSition 6"); // nobody listens any more
    LiveFixture::settle();
    CHECK(newAxisPos.get() == std::vector<double>{0.0, 5.0});
    // The reconnect's close (one connection change, two losses), then the
    // notification socket's loss: each found the tables emptied.
    CHECK(tablesAtSignal == std::vector<size_t>{0, 0, 0, 0});
}

TEST_CASE("notifications arriving while the tables are rebuilt, by good builds and a failing one") {
    LockedConsole quiet;
    LiveFixture f(kModel);
    REQUIRE(f.connect());
    f.sim.command().changeFaults([](sim::Faults& x) { x.replyDelayMs = 5; });
    // Alarms make the GUI thread query the server in between the build's
    // own queries.
    f.sim.notification().setPushRate(200, "NOT:DEVice0:STATus 1");
    std::vector<krx::subscription> held;
    for (int round = 0; round < 3; ++round) {
        held.push_back(f.client().devices()[0].alarm_observable().subscribe([](int) {}));
        REQUIRE(f.connect());
    }
    f.sim.model().setReply("DEV1:STAT?", "broken"); // fails after every subscription but one
    const int tables = f.tablesOnGui;
    f.w.open(f.sim.commandPort(), f.sim.notificationPort(), f.sim.jsonApiPort());
    QTest::qWait(200);
    f.sim.notification().setPushRate(0, QByteArray());
    LiveFixture::settle();
    CHECK(f.tablesOnGui == tables);
    CHECK(f.client().devices().empty());
    CHECK(f.client().groups().empty());
    for (krx::subscription& s : held)
        s.unsubscribe();
}

TEST_CASE("parameter replies stored while the tables are emptied") {
    LockedConsole quiet;
    LiveFixture f(kModel);
    REQUIRE(f.connect());
    ScpiClient* c = f.w.client;
    for (int i = 0; i < 1000; ++i)
        QMetaObject::invokeMethod(c, quelt::hand_over([c] { c->requestDevParam(0, "PA01"); }),
                                  Qt::QueuedConnection);
    REQUIRE(f.w.ev.waitFor("param 0 PA01=1000"));
    CHECK(f.client().devices()[0].getParamValue("PA01") == "1000"); // read while more are stored
    // The notification socket alone goes: the command socket keeps
    // answering while the GUI thread empties the tables.
    f.sim.notification().dropConnections();
    REQUIRE(f.w.ev.waitFor("lost"));
    // Every one of the thousand replies still comes in.
    REQUIRE(f.w.ev.waitFor("param 0 PA01=1000", 1000));
    LiveFixture::settle();
    CHECK(f.client().devices().empty());
}
