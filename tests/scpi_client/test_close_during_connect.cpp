// A close asked for while the connect sequence is still building the tables:
// it must end the sequence at the query in flight, not queue behind every
// query still to come, and leave the client ready for the next connect.
#include <doctest/doctest.h>

#include <functional>
#include <string>

#include <QMetaObject>

#include <quelt/syncxx/handover.h>

#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"

namespace {

// One servo drive and one axis on it: the sequence's last queries are the
// drive's set-up, after the axis has subscribed its notifications.
const QByteArray kModel = R"({"idn": "Kestrum,Motion server simulator,SIM0001,5-16",
    "devices": [{"name": "D1", "type": "mitsuservo_type_A"}],
    "axes": [{"name": "X", "devices": "0"}]})";

// The query link is the command port's second connection.
constexpr int kQueryLink = 1;

} // namespace

TEST_CASE("a close during the connect sequence ends it at the query in flight") {
    struct Row {
        const char* name;
        std::function<void(SimFixture&)> before; // before the connect
        std::function<bool(SimFixture&)> midway; // true once a slow query is in flight
    };
    // The reply the sequence waits on is held until the end of the case.
    const auto holdReply = [](const char* pattern) {
        return [pattern](SimFixture& s) {
            s.command().changeFaults([pattern](sim::Faults& f) { f.holdOnly.setPattern(pattern); });
        };
    };
    // A second's worth of a 20,000 lines a second flood, made beforehand:
    // it must reach the client while the held reply is still on its way.
    QByteArray burst;
    for (int i = 0; i < 20000; ++i)
        burst += "NOT:AXIS0:UPOSition " + QByteArray::number(i) + (i + 1 < 20000 ? "\n" : "");
    const Row rows[] = {
        {"the axis count held back", holdReply("^SYST:AXESTOTAL\\?$"),
         [](SimFixture& s) { return s.command().waitForHeld(1); }},
        {"under a flood of notification lines",
         [&](SimFixture& s) {
             // Lines from the notification socket's opening on, all through
             // the build; the drive's first set-up query is held back.
             s.notification().setPushRate(1000, "NOT:AXIS0:UPOSition 1.5");
             holdReply("^DEV0:STAT\\?$")(s);
         },
         [&](SimFixture& s) {
             if (!s.command().waitForHeld(1))
                 return false;
             s.notification().push(burst);
             return true;
         }},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        LockedConsole console;
        SimFixture sim(kModel);
        ScpiOnWorker c;
        r.before(sim);
        const quint16 port = sim.commandPort(), ncpi = sim.notificationPort(),
                      json = sim.jsonApiPort();
        QMetaObject::invokeMethod(c.client, quelt::hand_over([&c, port, ncpi, json] {
                                      c.client->openConnection("127.0.0.1", port, ncpi, json);
                                  }),
                                  Qt::QueuedConnection);
        REQUIRE(r.midway(sim));
        const QVector<QByteArray> before = sim.command().transcript().lines(kQueryLink);

        // As the window does: interrupt from this thread, then the close on
        // the client's thread, waited for.
        c.client->interruptConnecting();
        c.close();

        // The sequence asked nothing after the query it was waiting on.
        CHECK(sim.command().transcript().lines(kQueryLink) == before);
        CHECK(sim.command().transcript().waitForClosed(kQueryLink));
        CHECK_FALSE(c.client->isConnected());
        CHECK(c.ev.count("tables") == 0);
        CHECK(c.ev.count("unconnected") == 1);
        CHECK(console.count("Alternate SCPI client connection failed. ip:127.0.0.1 port:" +
                            std::to_string(port) + " ") == 1);

        // The next connect runs whole; the late reply goes nowhere.
        sim.notification().setPushRate(0, QByteArray());
        sim.command().changeFaults([](sim::Faults& f) { f.holdOnly.setPattern(QString()); });
        CHECK(sim.command().releaseHeld() == 1);
        c.ev.clear();
        c.open(port, ncpi, json);
        CHECK(c.client->isConnected());
        CHECK(c.ev.count("tables") == 1);
        CHECK(c.client->scpi_query("DEV0:IDN?") == "D1");
    }
}

TEST_CASE(
    "an interrupt asked before the connect starts stops it at its first step, and only that one") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    // The window's Disconnect pressed right after Connect: the interrupt
    // comes before the queued connect has begun.
    c.client->interruptConnecting();
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    CHECK_FALSE(c.client->isConnected());
    CHECK(console.count("SCPI: connecting to 127.0.0.1 stopped: the connection is being closed") ==
          1);
    CHECK(sim.command().transcript().lines(kQueryLink).isEmpty());
    CHECK(c.ev.count("unconnected") == 1);
    CHECK_THROWS_WITH_AS(c.client->scpi_query("DEV0:IDN?"),
                         doctest::Contains("the query link is not open"), std::runtime_error);
    // The stopped connect's own close has answered the interrupt.
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    CHECK(c.client->isConnected());
    CHECK(c.ev.count("tables") == 1);
    CHECK(c.client->scpi_query("DEV0:IDN?") == "D1");
}
