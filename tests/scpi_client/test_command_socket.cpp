// The command socket: replies cut into records and matched to the queries in
// sending order, dropping pending queries, and the lines that the motion and
// parameter slots write.
#include <doctest/doctest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <QRegularExpression>

#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

// Connects and requires success, then clears the event log, so each test's checks see only the
// events its own calls cause and none of the connect's.
void open(ScpiOnWorker& c, SimFixture& sim) {
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    REQUIRE(c.client->isConnected());
    c.ev.clear();
}

// Lines the command socket (the command port's first connection) wrote.
QStringList commandLines(SimFixture& sim) {
    QStringList out;
    // Connection 0 is the command socket and connection 1 is the query link, so lines the connect
    // sequence asks over the query link never show up here.
    for (const QByteArray& l : sim.command().transcript().lines(0))
        out << QString::fromUtf8(l);
    return out;
}

// Waits until the identification reply that ends a test's queries is in:
// every reply before it has been matched by then.
void requestIdnAndWait(ScpiOnWorker& c, SimFixture& sim) {
    // Counts the identification events already logged, so the wait below needs one more than that;
    // a reply from an earlier request would otherwise end the wait at once.
    const size_t before = c.ev.count("idn " + sim.model().idn().toStdString());
    c.onWorker([&] { c.client->requestSysIdn(); });
    REQUIRE(c.ev.waitFor("idn " + sim.model().idn().toStdString(), before + 1));
}

} // namespace

TEST_CASE("replies are cut at line feeds and semicolons and matched to queries in sending order") {
    // Each row gives the simulator change made after the connect, the queries asked on the worker,
    // and the event text those queries alone must produce.
    struct Row {
        const char* name;
        std::function<void(SimFixture&)> setup;
        std::function<void(ScpiClient&)> ask;
        const char* events;
    };
    const Row rows[] = {
        {"a number with a point", [](SimFixture& s) { s.model().setReply("SYST:STAT?", "1.5"); },
         [](ScpiClient& c) { c.requestSysStatus(); }, "status 1"},
        {"one byte per read",
         [](SimFixture& s) {
             s.model().setReply("SYST:STAT?", "0.0");
             // With one byte per read, every record has to be put together across many reads
             // before it can be matched to its query.
             s.command().changeFaults([](sim::Faults& f) { f.bytewise = true; });
         },
         [](ScpiClient& c) { c.requestSysStatus(); }, "status 0"},
        {"two replies joined by a semicolon",
         [](SimFixture& s) {
             s.command().changeFaults([](sim::Faults& f) { f.joinReplies = true; });
         },
         [](ScpiClient& c) {
             c.requestSysStatus();
             c.requestDevParam(1, "PA01");
         },
         "status 1, param 1 PA01=1000"},
        {"a semicolon before the line feed makes an empty record for the next query",
         [](SimFixture& s) {
             // The reply "1;" cuts into the record "1" for the status and an empty record, which
             // goes to the next pending query; PA01 is left silent so that its own reply cannot
             // take the slot, giving "param 0 PA01=".
             s.model().setReply("SYST:STAT?", "1;");
             s.command().changeFaults([](sim::Faults& f) { f.silent.setPattern("PA01"); });
         },
         [](ScpiClient& c) {
             c.requestSysStatus();
             c.requestDevParam(0, "PA01");
         },
         "status 1, param 0 PA01="},
        {"a quoted value with its format word",
         [](SimFixture& s) {
             s.model().setQuotedParams(true);
             // The value is sent quoted with its HEX format word, but the expected event holds
             // only the value 2500.
             s.model().setParam(2, "PA05", "2500", "HEX");
         },
         [](ScpiClient& c) { c.requestDevParam(2, "PA05"); }, "param 2 PA05=2500"},
        {"a status that is not a number",
         [](SimFixture& s) { s.model().setReply("SYST:STAT?", "ready"); },
         [](ScpiClient& c) { c.requestSysStatus(); }, "error 3"},
        {"an identification without hyphen",
         [](SimFixture& s) { s.model().setReply("*IDN?", "Kestrum,server,1,516"); },
         [](ScpiClient& c) { c.requestSysIdn(); }, "error 3, idn Kestrum,server,1,516"},
        {"an identification with quotes",
         [](SimFixture& s) { s.model().setReply("*IDN?", R"("Kestrum","server","1","5-16")"); },
         [](ScpiClient& c) { c.requestSysIdn(); }, "idn Kestrum,server,1,5-16"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        LockedConsole console;
        SimFixture sim;
        ScpiOnWorker c;
        open(c, sim);
        r.setup(sim);
        // Two closing queries (joined replies come in pairs) whose replies
        // follow those of the row's queries: everything before them has been
        // matched once they are in.
        sim.model().setParam(0, "PA99", "end");
        // The two closing queries are asked in the same worker call after the row's queries, so
        // they go out, and are answered, behind them.
        c.onWorker([&] {
            r.ask(*c.client);
            c.client->requestDevParam(0, "PA99");
            c.client->requestDevParam(0, "PA99");
        });
        REQUIRE(c.ev.waitFor("param 0 PA99=end", 2));
        // Stripping the closing events leaves only the row's own: for example "status 1, param 0
        // PA99=end, param 0 PA99=end" becomes "status 1".
        const std::string tail = ", param 0 PA99=end, param 0 PA99=end";
        std::string events = c.ev.text();
        // Guards the erase below, where a text shorter than the tail would make the size
        // subtraction wrap around.
        REQUIRE(events.size() >= tail.size());
        events.erase(events.size() - tail.size());
        CHECK(events == r.events);
    }
}

TEST_CASE("dropping the pending queries: only when the newest is of the kind named") {
    // Each row names the two query kinds sent and left unanswered, in order, and the event the
    // probe's reply then produces.
    struct Row {
        const char* name;
        ScpiQueryId first;
        ScpiQueryId second;
        const char* events;
    };
    // The probe's reply goes to the oldest kind still pending.
    const Row rows[] = {
        {"status then parameter: all dropped", ScpiQueryId::SYS_STAT, ScpiQueryId::PARAM,
         "param 0 PA02=0000"},
        {"parameter then status: all kept", ScpiQueryId::PARAM, ScpiQueryId::SYS_STAT,
         "param 1 PA01=0000"},
    };
    // If the pending queries are kept, the probe's reply is matched to the oldest one, the first
    // of the row; the value 0000 is PA02's, delivered under another query's name.
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        LockedConsole console;
        SimFixture sim;
        ScpiOnWorker c;
        open(c, sim);
        // The two queries stay unanswered; the probe is answered.
        sim.command().changeFaults(
            [](sim::Faults& f) { f.silent.setPattern(R"(^(SYST:STAT\?|DEV1:PARAM\? "PA01")$)"); });
        // Both kinds get the same arguments, device 1 and PA01; the silent pattern covers exactly
        // the status line and that parameter line.
        c.onWorker([&] {
            for (ScpiQueryId q : {r.first, r.second})
                c.client->sendQuery(q, {1, "PA01"});
        });
        // Both lines must be on the wire before the drop below, so that it sees two pending
        // queries.
        REQUIRE(sim.command().transcript().waitFor([&] { return commandLines(sim).size() == 2; }));
        // From the test's thread, as the device-control tab calls it.
        c.client->clearLastQueries(ScpiQueryId::PARAM);
        c.onWorker([&] { c.client->requestDevParam(0, "PA02"); });
        // The silent queries produce no events, so the first event logged is the probe's,
        // whichever query its reply was matched to.
        REQUIRE(QTest::qWaitFor([&] { return !c.ev.log().empty(); }, scaledMs(20000)));
        CHECK(c.ev.text() == r.events);
    }
}

// A PA04 reply landing on the PA04 query shows that none of the three failed requests, the two
// made before any connect and the refused connect, left a query waiting for a reply.
TEST_CASE("a query that could not be written is not waited for, across failed and good connects") {
    LockedConsole console;
    SimFixture sim;
    SimFixture deaf(QByteArray(), [](sim::SimHost& h) {
        h.command().changeFaults([](sim::Faults& f) { f.listen = false; });
    });
    ScpiOnWorker c;
    c.onWorker([&] {
        c.client->requestSysStatus();
        c.client->requestDevParam(3, "PA01");
    });
    // Checked without waiting: each query fails with "error 1" as soon as it is asked, with no
    // socket to write to.
    CHECK(c.ev.text() == "error 1, error 1");
    // The command port of this simulator does not listen, so this connect fails before any query
    // link exists.
    c.open(deaf.commandPort(), deaf.notificationPort(), deaf.jsonApiPort());
    open(c, sim);
    c.onWorker([&] { c.client->requestDevParam(0, "PA04"); });
    requestIdnAndWait(c, sim);
    CHECK(c.ev.text() == "param 0 PA04=2000, idn " + sim.model().idn().toStdString());
}

TEST_CASE("motion and parameter commands on the wire") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    // Rows with a non-finite value expect nothing on the wire and one "not sent" console line
    // naming the command.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::function<void(ScpiClient&)> send;
        const char* line; // null: nothing is sent
    };
    // The expected lines show how values are written: 1234567 in full rather than in exponent
    // form, 0.00001 as 1e-05, a home as an absolute move to 0, an unknown ParamType as DEC, and
    // "%1 %4" passed through literally.
    const Row rows[] = {
        {[](ScpiClient& s) { s.axisMove(0, 12.5); }, "AXIS0:UMOV:ABS 12.5"},
        {[](ScpiClient& s) { s.axisMoveInc(1, -0.001); }, "AXIS1:UMOV -0.001"},
        {[](ScpiClient& s) { s.axisMove(2, 1234567); }, "AXIS2:UMOV:ABS 1234567"},
        {[](ScpiClient& s) { s.axisMove(2, 1234.567); }, "AXIS2:UMOV:ABS 1234.567"},
        {[](ScpiClient& s) { s.axisMoveInc(0, 0.1); }, "AXIS0:UMOV 0.1"},
        {[](ScpiClient& s) { s.axisMove(1, 100); }, "AXIS1:UMOV:ABS 100"},
        {[](ScpiClient& s) { s.axisSetRef(3, 0.00001); }, "AXIS3:SETUREF 1e-05"},
        {[](ScpiClient& s) { s.axisSetSpeed(4, 250); }, "AXIS4:SPE 250"},
        {[](ScpiClient& s) { s.axisStop(4); }, "AXIS4:STOP"},
        {[](ScpiClient& s) { s.axisHome(1); }, "AXIS1:UMOV:ABS 0"},
        {[](ScpiClient& s) { s.axisSetZero(2); }, "AXIS2:SETZER"},
        {[](ScpiClient& s) { s.axisStopAll(); }, "SYST:STOP"},
        {[&](ScpiClient& s) { s.axisMove(0, nan); }, nullptr},
        {[&](ScpiClient& s) { s.axisMoveInc(0, -inf); }, nullptr},
        {[&](ScpiClient& s) { s.axisSetSpeed(0, inf); }, nullptr},
        {[](ScpiClient& s) { s.devWriteParam(2, "PA01", "1000", ParamType::Dec); },
         R"(DEV2:PARAM "PA01","1000","DEC")"},
        {[](ScpiClient& s) { s.devWriteParam(0, "PA05", "1.5", ParamType::Float); },
         R"(DEV0:PARAM "PA05","1.5","FLT")"},
        {[](ScpiClient& s) { s.devWriteParam(1, "PC19", "0010", ParamType::Hex); },
         R"(DEV1:PARAM "PC19","0010","HEX")"},
        {[](ScpiClient& s) { s.devWriteParam(1, "PA02", "7", ParamType(9)); },
         R"(DEV1:PARAM "PA02","7","DEC")"},
        {[](ScpiClient& s) { s.devWriteParam(1, "PA02", "%1 %4", ParamType::Dec); },
         R"(DEV1:PARAM "PA02","%1 %4","DEC")"},
    };
    // From another thread, the line hops to the worker first.
    c.client->scpi_send("AXIS0:SPE 5");
    // The line sent from the test's thread is expected first, ahead of every row run afterwards on
    // the worker.
    QStringList want{"AXIS0:SPE 5"};
    c.onWorker([&] {
        for (const Row& r : rows) {
            r.send(*c.client);
            if (r.line)
                want << QString::fromUtf8(r.line);
        }
        // The stop for axis 99 marks the end: lines go out in order on one socket, so once it has
        // arrived, every line before it has too.
        c.client->axisStop(99);
    });
    want << "AXIS99:STOP";
    REQUIRE(sim.command().transcript().waitForLine("AXIS99:STOP"));
    // Both sides are joined into one string, so that a mismatch shows the whole transcript at
    // once.
    CHECK(commandLines(sim).join('\n').toStdString() == want.join('\n').toStdString());
    CHECK(console.count("AXIS0:UMOV:ABS not sent") == 1);
    CHECK(console.count("AXIS0:UMOV not sent") == 1);
    CHECK(console.count("AXIS0:SPE not sent") == 1);
    // The commands write no replies and the refused non-finite values emit no error event, so the
    // log stays empty.
    CHECK(c.ev.log().empty());
}

TEST_CASE("home-all sends one line per live axis") {
    struct Row {
        QByteArray model;
        const char* lines;
    };
    // Three axes give one absolute move to 0 each, in axis order; an empty axis list gives only
    // the stop that follows.
    const Row rows[] = {
        {R"({"axes": [{"name": "x"}, {"name": "y"}, {"name": "z"}]})",
         "AXIS0:UMOV:ABS 0\nAXIS1:UMOV:ABS 0\nAXIS2:UMOV:ABS 0\nSYST:STOP"},
        {R"({"axes": []})", "SYST:STOP"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.lines));
        LockedConsole console;
        SimFixture sim(r.model);
        ScpiOnWorker c;
        open(c, sim);
        c.onWorker([&] {
            c.client->axisHomeAll();
            // The stop-all marks the end of the lines to wait for.
            c.client->axisStopAll();
        });
        REQUIRE(sim.command().transcript().waitForLine("SYST:STOP"));
        CHECK(commandLines(sim).join('\n').toStdString() == r.lines);
    }
}

TEST_CASE("a parameter name or value that would break out of its field is refused") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim);
    struct Row {
        const char* name;
        const char* value;
    };
    // Each row puts a quote, semicolon, line feed, carriage return, tab or control byte into
    // either the name or the value.
    const Row rows[] = {
        {"PA\"01", "1"},  {"PA01;SYST:STOP", "1"},  {"PA01\n", "1"},  {"PA01", "1\r"},
        {"PA01", "1\"X"}, {"PA01", "1;AXIS0:STOP"}, {"PA01", "1\t2"}, {"PA01", "\x01"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        CAPTURE(std::string(r.value));
        c.ev.clear();
        const std::string line = std::string("SCPI: parameter \"") + r.name + "\" not sent";
        // The console keeps its lines across rows, so each row's check counts only what it adds to
        // this number.
        const size_t before = console.count(line);
        c.onWorker([&] { c.client->devWriteParam(0, r.name, r.value, ParamType::Dec); });
        // A refused write is reported as "error 1" on top of its console line.
        CHECK(c.ev.text() == "error 1");
        CHECK(console.count(line) == before + 1);
        // Only names are part of a query.
        if (std::string(r.value) == "1") {
            // A query with the same bad name is refused the same way: a second "error 1" and a
            // second console line.
            c.onWorker([&] { c.client->requestDevParam(0, r.name); });
            CHECK(c.ev.text() == "error 1, error 1");
            CHECK(console.count(line) == before + 2);
        }
    }
    c.onWorker([&] { c.client->axisStopAll(); });
    REQUIRE(sim.command().transcript().waitForLine("SYST:STOP"));
    // Only the final stop reached the server, so none of the refused writes or queries sent any
    // part of a line.
    CHECK(commandLines(sim) == QStringList{"SYST:STOP"});
}
