// The blocking query link: bounded waits, failures that close the link so a
// late reply never answers a later query, whole long replies, and several
// threads sharing the link.
#include <doctest/doctest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QRegularExpression>

#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"

namespace {

// Stops the whole test case at once if the client did not connect on all three ports, so later
// checks never run against a half-open client.
void open(ScpiOnWorker& c, SimFixture& sim) {
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    REQUIRE(c.client->isConnected());
}

} // namespace

TEST_CASE("a failed query closes the query link, and the next query gets its own reply") {
    struct Row {
        const char* name;
        std::function<void(SimFixture&)> fault;
        const char* why;
    };
    // Every fault is keyed to AXIS0 only, so the AXIS1 query that follows runs against a server
    // that answers normally.
    const Row rows[] = {
        {"no reply in time",
         [](SimFixture& s) {
             s.command().changeFaults([](sim::Faults& f) { f.silent.setPattern("AXIS0"); });
         },
         "no reply within 2000 ms"},
        {"closed halfway through the reply",
         [](SimFixture& s) {
             s.command().changeFaults([](sim::Faults& f) { f.closeMidReply.setPattern("AXIS0"); });
         },
         "the link was closed"},
        {"a reply longer than 64 KiB",
         [](SimFixture& s) { s.model().setReply("AXIS0:UPOS?", QString(70000, QLatin1Char('7'))); },
         "reply longer than 64 KiB"},
    };
    // Each row builds its own console, simulator and client, so a fault or a closed link never
    // carries over into the next row.
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        LockedConsole console;
        SimFixture sim;
        ScpiOnWorker c;
        open(c, sim);
        sim.model().setReply("AXIS0:UPOS?", "10");
        sim.model().setReply("AXIS1:UPOS?", "11");
        // The fault comes after the replies are set, so the third row's 70000-character reply
        // replaces "10".
        r.fault(sim);
        // Connections counted before the failing query; the query that follows must add exactly
        // one, which shows the failure closed the link and the next query dialled a fresh one.
        const int links = sim.command().transcript().connectionCount();
        // The message must name the query and the row's reason, for example "query
        // \"AXIS0:UPOS?\": the link was closed".
        CHECK_THROWS_WITH_AS(
            c.client->scpi_query("AXIS0:UPOS?"),
            doctest::Contains((std::string("query \"AXIS0:UPOS?\": ") + r.why).c_str()),
            std::runtime_error);
        CHECK(sim.command().transcript().waitForClosed(links - 1));
        CHECK(c.client->scpi_query("AXIS1:UPOS?") == "11");
        CHECK(sim.command().transcript().connectionCount() == links + 1);
        // The retry is logged once, so it was sent once and not repeated.
        CHECK(console.count("[DEBUG] Scpi query: AXIS1:UPOS?") == 1);
    }
}

TEST_CASE("a reply that comes after its query gave up is never taken for a later one") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    sim.model().setReply("AXIS0:UPOS?", "late");
    sim.model().setReply("AXIS1:UPOS?", "11");
    // Every reply leaves 2300 ms after its query, so each query gives up first;
    // the first reply reaches the client while the second query waits.
    sim.command().changeFaults([](sim::Faults& f) { f.replyDelayMs = 2300; });
    CHECK_THROWS_AS(c.client->scpi_query("AXIS0:UPOS?"), std::runtime_error);
    std::string second;
    // second is assigned only if the query returns, so it stays empty when it throws, and the
    // reply "late" was never handed to it.
    CHECK_THROWS_AS(second = c.client->scpi_query("AXIS1:UPOS?"), std::runtime_error);
    CHECK(second.empty());
    // With the delay gone, the next query must get "11"; a delayed reply left over would give a
    // wrong value here.
    sim.command().changeFaults([](sim::Faults& f) { f.replyDelayMs = 0; });
    CHECK(c.client->scpi_query("AXIS1:UPOS?") == "11");
}

TEST_CASE("a 2 KiB reply arrives whole") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    QString longName;
    // Digits 0 to 9 repeated until 2048 characters, long enough to need several reads.
    for (int i = 0; longName.size() < 2048; ++i)
        longName += QString::number(i % 10);
    sim.model().setReply("DEV0:IDN?", longName);
    sim.model().setReply("DEV1:IDN?", "X2");
    CHECK(c.client->scpi_query("DEV0:IDN?") == longName.toStdString());
    // A short query right after shows no bytes of the long reply were left on the link.
    CHECK(c.client->scpi_query("DEV1:IDN?") == "X2");
}

TEST_CASE("three threads querying at once each get their own replies") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    // 120 distinct replies, each naming its thread and query, so a reply handed to the wrong
    // thread is counted as wrong.
    const int perThread = 40;
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < perThread; ++i)
            sim.model().setReply(QStringLiteral("T%1:Q%2?").arg(t).arg(i),
                                 QStringLiteral("t%1 q%2").arg(t).arg(i));
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // t is copied so each thread keeps its own index, while the client and counters are shared
        // by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string n = std::to_string(t), q = std::to_string(i);
                try {
                    if (c.client->scpi_query("T" + n + ":Q" + q + "?") != "t" + n + " q" + q)
                        ++wrong;
                } catch (const std::exception&) {
                    ++failed;
                }
            }
        });
    }
    // Joined before the checks so that every thread's counts are final.
    for (std::thread& t : threads)
        t.join();
    CHECK(wrong == 0);
    CHECK(failed == 0);
    // One link for all of them.
    CHECK(sim.command().transcript().connectionCount() == 2);
}
