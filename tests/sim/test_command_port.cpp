/*
 * Drives the simulator's command port over bare TCP: one reply per query and none per command,
 * replies kept apart per connection, the transcript the server records of each connection, and
 * replies taken from a JSON model. repliesTo ends each batch with an identification query, so a
 * command that gets no reply shows up as a missing line instead of a wait that times out. Each
 * case builds its own SimFixture, and the table-driven case builds one per row.
 */
#include "raw_client.h"
#include "support/sim_fixture.h"

#include <functional>
#include <vector>

namespace {

// The identification reply of the default model; repliesTo recognises the marker by this exact
// text, so it only works with a model whose idn is this one.
const QByteArray kIdn = "Kestrum,Motion server simulator,SIM0001,5-16";

// Sends `lines` and then an identification query as a marker; returns the
// reply lines that came before the marker's reply. Replies on one connection
// keep their order, so a command that got no reply shows as nothing here.
QVector<QByteArray> repliesTo(RawClient& c, const std::vector<QByteArray>& lines) {
    for (const QByteArray& l : lines)
        c.sendLine(l);
    c.sendLine("*IDN?");
    QVector<QByteArray> got;
    for (;;) {
        const QByteArray line = c.readLine();
        // On time-out readLine returns whatever partial bytes it has, so a missing marker reply
        // fails here instead of looping forever.
        REQUIRE(line.endsWith('\n'));
        if (line == kIdn + '\n')
            return got;
        got << line;
    }
}

} // namespace

TEST_CASE("command port: one LF-ended reply per query, none for commands") {
    struct Row {
        const char* what;
        std::function<void(sim::SimModel&)> setup;
        std::vector<QByteArray> sent;
        QVector<QByteArray> replies;
    };
    const Row rows[] = {
        {"known query", nullptr, {"SYST:DEVSTOTAL?"}, {"8\n"}},
        {"long mnemonics", nullptr, {"AXIS0:STATus:DEVS?"}, {"0,1,6\n"}},
        {"tandem axis type",
         nullptr,
         {"AXIS0:STAT:TYPE?"},
         {"CommonAxis(CNCMovingClient,tandem)\n"}},
        {"group axes", nullptr, {"SYST:IGRPSTOTAL?", "IGRP0:AXIDXS?"}, {"1\n", "0,1\n"}},
        {"unknown query", nullptr, {"NO:SUCH:THING?"}, {"0\n"}},
        {"index beyond the model", nullptr, {"DEV99:IDN?"}, {"0\n"}},
        {"settable default", [](sim::SimModel& m) { m.setDefaultReply(""); }, {"NO:SUCH?"}, {"\n"}},
        {"command", nullptr, {"AXIS0:UMOV:ABS 12.5", "SYST:STOP"}, {}},
        {"bare parameter", nullptr, {"DEV0:PARAM? \"PA01\""}, {"1000\n"}},
        {"quoted parameter",
         [](sim::SimModel& m) { m.setQuotedParams(true); },
         {"DEV0:PARAM? \"PA01\""},
         {"\"1000\",\"DEC\"\n"}},
        {"parameter written then read",
         [](sim::SimModel& m) { m.setQuotedParams(true); },
         {"DEV1:PARAM \"PA05\",\"0BAD\",\"HEX\"", "DEV1:PARAM? \"PA05\""},
         {"\"0BAD\",\"HEX\"\n"}},
        {"speed written then read", nullptr, {"AXIS1:SPE 250.5", "AXIS1:SPE?"}, {"250.5\n"}},
        {"limits written then read",
         nullptr,
         {"AXIS2:SETTINGS:UBACKLIM -3", "AXIS2:SETTINGS:UFORWLIM 7", "AXIS2:SETTINGS:UBACKLIM?",
          "AXIS2:SETTINGS:UFORWLIM?"},
         {"-3\n", "7\n"}},
        {"set-zero clears the axis and its drives",
         [](sim::SimModel& m) {
             // Both fields are set to non-zero values first, so the two "0" replies show that
             // SETZER cleared the axis and its drive.
             m.setField(sim::Kind::Axis, 1, "upos", "5.5");
             m.setField(sim::Kind::Device, 2, "pos", "99");
         },
         {"AXIS1:SETZER", "AXIS1:UPOS?", "DEV2:POS?"},
         {"0\n", "0\n"}},
        {"scripted reply wins over the model",
         [](sim::SimModel& m) { m.setReply("DEV0:IDN?", " odd  name "); },
         {"DEV0:IDN?"},
         {" odd  name \n"}},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        // A fresh simulator per row, so one row's setup or written values cannot reach the next.
        SimFixture sim;
        if (r.setup)
            r.setup(sim.model());
        RawClient c(sim.commandPort());
        // Each sent line must appear exactly once in the transcript, including commands that got
        // no reply.
        CHECK(repliesTo(c, r.sent) == r.replies);
        // Every line is recorded, replies or not.
        for (const QByteArray& l : r.sent)
            CHECK(sim.command().transcript().count(l) == 1);
    }
}

TEST_CASE("command port: two connections interleaving each get their own replies") {
    SimFixture sim;
    RawClient a(sim.commandPort());
    RawClient b(sim.commandPort());
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        a.sendLine("DEV0:IDN?");
        b.sendLine("DEV1:IDN?");
        // b's command gets no reply, so each connection should read exactly n replies, all of its
        // own query.
        b.sendLine("AXIS0:STOP");
    }
    for (int i = 0; i < n; ++i) {
        CAPTURE(i);
        REQUIRE(a.readLine() == "X1\n");
        REQUIRE(b.readLine() == "X2\n");
    }
    // A short quiet period shows that no extra replies followed.
    CHECK(a.readFor(50).isEmpty());
    CHECK(b.readFor(50).isEmpty());

    const sim::Transcript& t = sim.command().transcript();
    // The wait covers b's 80 lines, 40 queries and 40 commands; the last command has no reply that
    // would prove it had arrived.
    REQUIRE(t.waitFor([&] { return t.lines(1).size() == 2 * n; }));
    CHECK(t.connectionCount() == 2);
    CHECK(t.lines(0) == QVector<QByteArray>(n, "DEV0:IDN?"));
    CHECK(t.lines(1).first() == "DEV1:IDN?");
    CHECK(t.lines(1).last() == "AXIS0:STOP");
}

TEST_CASE("command port: transcript keeps accept order, raw bytes and waits for a line") {
    SimFixture sim;
    const sim::Transcript& t = sim.command().transcript();
    RawClient first(sim.commandPort());
    // Waiting for each accept before opening the next connection fixes the transcript indices:
    // first is 0, second is 1.
    REQUIRE(t.waitForConnections(1));
    RawClient second(sim.commandPort());
    REQUIRE(t.waitForConnections(2));

    CHECK_FALSE(t.waitForLine("AXIS3:STOP", 20));
    // The line is split over two writes and ends in CR LF: lines() holds it joined and without the
    // CR, while received() keeps the raw bytes.
    second.send("AXIS3:ST");
    second.send("OP\r\n");
    CHECK(t.waitForLine("AXIS3:STOP"));
    CHECK(t.lines(0).isEmpty());
    CHECK(t.lines(1) == QVector<QByteArray>{"AXIS3:STOP"});
    CHECK(t.received(1) == "AXIS3:STOP\r\n");
    CHECK(t.waitForMatch(QRegularExpression("^AXIS\\d:STOP$")));

    second.socket().disconnectFromHost();
    CHECK(t.waitForClosed(1));
    // Closing one connection is recorded against its own index only; the first stays open.
    CHECK(t.isOpen(0));
}

TEST_CASE("model file: replies are the model's text as it stands") {
    // Odd values a test may script; an unknown top-level key is ignored.
    SimFixture sim(R"({
        "idn": "a,b,c,5-07",
        "default_reply": "ERR",
        "daemon": {"apps": []},
        "devices": [{"name": "", "type": "  sync  ", "status": "abc", "pos": 12.5, "alarm": true}],
        "axes": [{"name": "A", "devices": [0, 7]}]
    })");
    RawClient c(sim.commandPort());
    for (const char* q :
         {"*IDN?", "SYST:DEVSTOTAL?", "SYST:AXESTOTAL?", "DEV0:IDN?", "DEV0:TYPE?", "DEV0:STAT?",
          "DEV0:POS?", "DEV0:ALM?", "AXIS0:STAT:DEVS?", "AXIS0:STAT?"})
        c.sendLine(q);
    // An empty name gives a bare line feed, the type keeps its spaces, alarm true reads "1", the
    // axis lists device 7 even though only one device exists, and AXIS0:STAT? gets the file's
    // default_reply.
    for (const char* expected : {"a,b,c,5-07\n", "1\n", "1\n", "\n", "  sync  \n", "abc\n",
                                 "12.5\n", "1\n", "0,7\n", "ERR\n"}) {
        CAPTURE(std::string(expected));
        CHECK(c.readLine() == expected);
    }

    QString error;
    CHECK_FALSE(sim.model().loadJson("{\"idn\": ", &error));
    CHECK_FALSE(error.isEmpty());
    // A failed load leaves the model as it was, so idn is still the file's value.
    CHECK(sim.model().idn() == "a,b,c,5-07");
    // Other simulators read their own sections of the same file.
    CHECK(sim.model().section("daemon").toObject().contains("apps"));
    CHECK_FALSE(sim.model().loadFile("/nonexistent/model.json", &error));
    CHECK(sim.model().loadFile(KESTRUM_SIM_MODELS "/default.json", &error));
    // The shipped default model holds 8 devices, matching the SYST:DEVSTOTAL? row of the first
    // case.
    CHECK(sim.model().count(sim::Kind::Device) == 8);
}
