// A server that answers late, never, or with lines that do not end: nothing
// the client's user waits for on the GUI thread, answers of an ended link
// dropped, and a line without its end bounded on both line sockets.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include <QRegularExpression>

#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

const int kWaitMs = scaledMs(20000);

void open(ScpiOnWorker& c, SimFixture& sim) {
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    REQUIRE(c.client->isConnected());
    c.ev.clear();
}

} // namespace

TEST_CASE("requests end once: in order, the rest skipped after a failure, cancelled after a "
          "close, withdrawn, nothing for an asker gone") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    QObject asker;
    using Answers = std::vector<ScpiClient::Answer>;
    std::vector<request::Outcome<Answers>> got;
    ScpiClient* client = c.client;
    auto ask = [&](std::vector<std::string> queries, QObject* context) {
        return client->ask<Answers>(
            context,
            [client, queries](const request::Ticket& ticket) {
                return client->scpi_queries(queries, ticket);
            },
            [&got](const request::Outcome<Answers>& o) { got.push_back(o); });
    };

    sim.model().setReply("AXIS0:UPOS?", "1.5");
    sim.model().setReply("AXIS1:UPOS?", "2.5");
    ask({"AXIS0:UPOS?", "AXIS1:UPOS?"}, &asker);
    REQUIRE(QTest::qWaitFor([&] { return got.size() == 1; }, kWaitMs));
    REQUIRE(got[0].ok());
    REQUIRE(got[0].get().size() == 2);
    CHECK((got[0].get()[0].ok && got[0].get()[0].text == "1.5"));
    CHECK((got[0].get()[1].ok && got[0].get()[1].text == "2.5"));

    // A silent first query: one time-out for the whole batch.
    sim.command().changeFaults([](sim::Faults& f) { f.silent = QRegularExpression("^AXIS2:"); });
    ask({"AXIS2:UPOS?", "AXIS3:UPOS?"}, &asker);
    REQUIRE(QTest::qWaitFor([&] { return got.size() == 2; }, kWaitMs));
    REQUIRE(got[1].ok());
    CHECK_FALSE(got[1].get()[0].ok);
    CHECK((!got[1].get()[1].ok && got[1].get()[1].text == "skipped"));
    CHECK_FALSE(sim.command().transcript().allLines().contains("AXIS3:UPOS?"));

    // Held back: the close neither waits for the reply nor delivers an
    // answer; the request ends cancelled, and so does one queued behind it.
    sim.command().changeFaults([](sim::Faults& f) {
        f = sim::Faults();
        f.holdOnly = QRegularExpression("^AXIS4:");
    });
    ask({"AXIS4:UPOS?"}, &asker);
    ask({"AXIS0:UPOS?"}, &asker);
    REQUIRE(sim.command().waitForHeld(1));
    const uint64_t before = c.client->generation();
    c.client->interruptConnecting();
    c.close();
    CHECK(c.client->generation() != before);
    REQUIRE(QTest::qWaitFor([&] { return got.size() == 4; }, kWaitMs));
    CHECK(got[2].is_cancelled());
    CHECK(got[3].is_cancelled());
    CHECK(sim.command().heldReplies() == 1);
    // Another request runs behind the cancelled ones once the link is open
    // again.
    sim.command().changeFaults([](sim::Faults& f) { f = sim::Faults(); });
    open(c, sim);
    ask({"AXIS1:UPOS?"}, &asker);
    REQUIRE(QTest::qWaitFor([&] { return got.size() == 5; }, kWaitMs));
    CHECK(got[4].get()[0].text == "2.5");
    CHECK(sim.command().heldReplies() == 1);

    // Withdrawn by its asker: cancelled, even with its answer on its way;
    // an asker gone before its answer gets nothing.
    ask({"AXIS0:UPOS?"}, &asker).cancel();
    {
        QObject gone;
        ask({"AXIS0:UPOS?"}, &gone);
    }
    ask({"AXIS1:UPOS?"}, &asker);
    REQUIRE(QTest::qWaitFor([&] { return got.size() == 7; }, kWaitMs));
    CHECK(got[5].is_withdrawn());
    CHECK(got[6].get()[0].text == "2.5");
}

TEST_CASE("a line without its end is dropped past 1 MiB, and reading resumes at the next line "
          "end") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    const QByteArray huge(3 * ScpiClient::kMaxPendingLine, 'x');

    SUBCASE("notification socket") {
        std::vector<std::string> values;
        c.client->subscribe_notification(
            "NOT:END 1", [&](QStringList v) { values.push_back(v.join('|').toStdString()); });
        REQUIRE(sim.notification().waitForSubscription("NOT:END"));
        sim.notification().writeToAll(huge);
        // Still the same line: a record separator inside it starts nothing.
        sim.notification().writeToAll("yyy;NOT:END 2\nNOT:END 3\n");
        REQUIRE(QTest::qWaitFor([&] { return !values.empty(); }, kWaitMs));
        CHECK(values == std::vector<std::string>{"3"});
        CHECK(console.count("NCPI: a line of over 1048576 bytes without its end dropped") == 1);
    }
    SUBCASE("command socket: the replies after it still answer their own queries") {
        // The over-long line comes where the status reply would.
        sim.command().changeFaults(
            [](sim::Faults& f) { f.silent = QRegularExpression("^SYST:STAT\\?$"); });
        c.onWorker([&] { c.client->requestSysStatus(); });
        REQUIRE(sim.command().transcript().waitForLine("SYST:STAT?"));
        sim.command().writeToAll(huge + "\n");
        c.onWorker([&] { c.client->requestSysIdn(); });
        const std::string idn = "idn " + sim.model().idn().toStdString();
        REQUIRE(c.ev.waitFor(idn));
        CHECK(c.ev.text() == idn);
        CHECK(console.count("SCPI: a line of over 1048576 bytes without its end dropped") == 1);
    }
}
