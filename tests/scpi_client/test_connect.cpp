// Connecting the motion-server client to the simulated server, closing it and
// losing it: console lines, link order, the version gates, the failures of
// each step, and descriptors over reconnects.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "support/fd_count.h"
#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

// Other tests pass padded or malformed addresses through the ip argument.
void open(ScpiOnWorker& c, SimFixture& sim, const QString& ip = QStringLiteral("127.0.0.1")) {
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort(), ip);
}

// The lines appear in this order (other lines may come between them).
void checkInOrder(const std::string& text, const std::vector<std::string>& lines) {
    // The search for each line starts after the end of the previous match; a missing line leaves
    // the position unchanged, so the lines after it are still checked.
    size_t at = 0;
    for (const std::string& l : lines) {
        CAPTURE(l);
        const size_t found = text.find(l, at);
        CHECK(found != std::string::npos);
        if (found != std::string::npos)
            at = found + l.size();
    }
}

std::string port(quint16 p) {
    return std::to_string(p);
}

// A model with one device and one axis whose identification is the given text, the version being
// its fourth comma-separated field.
QByteArray modelWithIdn(const std::string& idn) {
    return QByteArray::fromStdString(R"({"idn": ")" + idn +
                                     R"(", "devices": [{"name": "a"}], "axes": [{"name": "x"}]})");
}

} // namespace

TEST_CASE("a padded address connects every link in order, and the tables come before the news") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    open(c, sim, QStringLiteral("127.000.000.001"));

    checkInOrder(console.text(),
                 {"SCPI: Connected to 127.0.0.1 on port " + port(sim.commandPort()),
                  "NCPI: Connected to 127.0.0.1 on port " + port(sim.notificationPort()),
                  "Alternate SCPI client connection established", "VERSION: 516",
                  "API version: 516", "Try connect to jsonapi server " + port(sim.jsonApiPort()),
                  "Jsonapi client connection established"});
    // Exactly these three events, with the tables before the query link's.
    CHECK(c.ev.text() == "connected, tables, query link up");
    CHECK(c.client->isConnected());
    CHECK(c.client->api_version() == 516);

    // Command socket first, then the query link on the same port.
    auto& cmd = sim.command().transcript();
    REQUIRE(cmd.waitForConnections(2));
    CHECK(cmd.connectionCount() == 2);
    // The command socket wrote nothing during the connect; the version query, *IDN?, is the first
    // line on the query link.
    CHECK(cmd.lines(0).isEmpty());
    CHECK(cmd.lines(1).value(0) == "*IDN?");
    CHECK(sim.notification().transcript().waitForConnections(1));
    CHECK(sim.jsonApi().transcript().waitForConnections(1));
    CHECK(sim.notification().transcript().connectionCount() == 1);
    CHECK(sim.jsonApi().transcript().connectionCount() == 1);
}

TEST_CASE("the version gates of the JSON API link and the one-axis correction table") {
    struct Row {
        const char* version;
        int api;
        bool jsonLink;
        bool oneAxisTable;
    };
    // The version's major and minor join as major times 100 plus minor: "5-02" gives 502; the JSON
    // link starts at 500 and the one-axis table at 502.
    const Row rows[] = {
        {"4-99", 499, false, false},
        {"5-00", 500, true, false},
        {"5-01", 501, true, false},
        {"5-02", 502, true, true},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.version));
        LockedConsole console;
        SimFixture sim(modelWithIdn(std::string("Kestrum,server,1,") + r.version));
        ScpiOnWorker c;
        open(c, sim);
        CHECK(c.client->api_version() == r.api);
        CHECK(c.client->isConnected());
        if (r.jsonLink)
            CHECK(sim.jsonApi().transcript().waitForConnections(1));
        else
            CHECK(sim.jsonApi().transcript().connectionCount() == 0);
        // The line is logged once exactly when the JSON link is expected, and is absent otherwise.
        CHECK((console.count("Jsonapi client connection established") == 1) == r.jsonLink);
        CHECK(c.client->has_one_axis_correction_table() == r.oneAxisTable);
    }
}

TEST_CASE("a closed notification port: an error, the client closed, no query link") {
    LockedConsole console;
    SimFixture sim(QByteArray(), [](sim::SimHost& h) {
        h.notification().changeFaults([](sim::Faults& f) { f.listen = false; });
    });
    ScpiOnWorker c;
    open(c, sim);

    // A notification failure does emit signals: "error 0", then the client's unconnected and one
    // loss.
    CHECK(c.ev.text() == "connected, error 0, unconnected, lost");
    CHECK(console.count("NCPI: Failed to connect to 127.0.0.1 on port " +
                        port(sim.notificationPort())) == 1);
    CHECK(console.count("NCPI: Reason:") == 1);
    CHECK(console.count("API version") == 0);
    CHECK_FALSE(c.client->isConnected());
    CHECK(sim.command().transcript().waitForClosed(0));
    // One connection on the command port, already closed: the query link was never dialled.
    CHECK(sim.command().transcript().connectionCount() == 1);
}

TEST_CASE("a failure while reading the version or the tables closes the client") {
    struct Row {
        const char* name;
        QByteArray model;
        const char* reason;
        const char* silent = nullptr; // queries the server leaves unanswered
    };
    // The "IDN" silent pattern leaves *IDN? unanswered, so the connect fails on the query's 2000
    // ms limit.
    const Row rows[] = {
        {"no identification reply", QByteArray(), "query \"*IDN?\": no reply within 2000 ms",
         "IDN"},
        {"version without hyphen", modelWithIdn("Kestrum,server,1,516"), "no major-minor version"},
        {"three fields", modelWithIdn("Kestrum,server,5-16"), "fewer than four fields"},
        {"minor not a number", modelWithIdn("Kestrum,server,1,5-x"),
         "API minor version: not a number"},
        {"device count not a number",
         R"({"idn": "a,b,c,5-16", "replies": {"SYST:DEVSTOTAL?": "many"}})",
         "device count: not a number"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        LockedConsole console;
        SimFixture sim(r.model, [&](sim::SimHost& h) {
            if (r.silent)
                h.command().changeFaults([&](sim::Faults& f) { f.silent.setPattern(r.silent); });
        });
        ScpiOnWorker c;
        open(c, sim);
        // Each failure in reading the version or the tables gives the same events: unconnected and
        // two losses.
        CHECK(c.ev.text() == "connected, unconnected, lost, lost");
        checkInOrder(console.text(),
                     {std::string("Exception in ScpiClient::openConnection: "), r.reason,
                      "Alternate SCPI client connection failed. ip:127.0.0.1 port:" +
                          port(sim.commandPort()) + " "});
        // No version line is logged when the version or the tables fail.
        CHECK(console.count("API version") == 0);
        CHECK_FALSE(c.client->isConnected());
        CHECK(sim.jsonApi().transcript().connectionCount() == 0);
        // The query link is closed with the rest.
        CHECK(sim.command().transcript().waitForClosed(1));
    }
}

// Unlike the notification failure, an address that is not one or a command port with no listener
// gives no signal, only a console line with the address as given.
TEST_CASE("an address that is not one, or a port nobody listens on: a console line and no signal") {
    LockedConsole console;
    SimFixture sim(QByteArray(), [](sim::SimHost& h) {
        h.command().changeFaults([](sim::Faults& f) { f.listen = false; });
    });
    ScpiOnWorker c;
    struct Row {
        const char* ip;
        const char* shown;
    };
    const Row rows[] = {
        {"127.0.0.1", "127.0.0.1"}, {"127.0.1", "127.0.1"}, {"127.0.0.300", "127.0.0.300"}};
    for (const Row& r : rows) {
        CAPTURE(std::string(r.ip));
        // The same client is used for every row, so each failed connect has to leave it ready for
        // the next.
        open(c, sim, r.ip);
        CHECK(console.count(std::string("SCPI: Failed to connect to ") + r.shown + " on port " +
                            port(sim.commandPort())) == 1);
        CHECK(c.ev.log().empty());
        CHECK_FALSE(c.client->isConnected());
    }
}

TEST_CASE("closing and losing the links") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;

    SUBCASE("a close counts the loss of both sockets before it returns") {
        open(c, sim);
        c.ev.clear();
        c.close();
        // The close and its two losses are all logged by the time close() returns; a second close
        // adds none, keeping the count at 3.
        CHECK(c.ev.text() == "unconnected, lost, lost");
        CHECK_FALSE(c.client->isConnected());
        CHECK(sim.command().transcript().waitForClosed(0));
        CHECK(sim.command().transcript().waitForClosed(1));
        CHECK(sim.notification().transcript().waitForClosed(0));
        CHECK(sim.jsonApi().transcript().waitForClosed(0));
        // A second close has nothing left to lose.
        c.close();
        CHECK(c.ev.log().size() == 3);
    }

    SUBCASE("the server dropping only the notification socket") {
        open(c, sim);
        c.ev.clear();
        sim.notification().dropConnections();
        // Only the notification socket is lost, so the client stays connected and gives no
        // unconnected event.
        REQUIRE(c.ev.waitFor("lost"));
        CHECK(c.client->isConnected());
        CHECK(c.ev.count("unconnected") == 0);
        // The command socket and the query link still work.
        c.onWorker([&] { c.client->requestSysStatus(); });
        CHECK(c.ev.waitFor("status 1"));
        // The query link still answers; the default model's axis count is 5.
        CHECK(c.client->scpi_query("SYST:AXESTOTAL?") == "5");
    }

    SUBCASE("the server dropping the command port's connections") {
        open(c, sim);
        c.ev.clear();
        sim.command().dropConnections();
        REQUIRE(c.ev.waitFor("lost"));
        // Losing the command port's connections closes the client: one unconnected and one loss.
        CHECK(c.ev.text() == "unconnected, lost");
        CHECK_FALSE(c.client->isConnected());
        // The query link went with it, and is not dialled again once the
        // client is no longer connected.
        CHECK_THROWS_AS(c.client->scpi_query("*IDN?"), std::runtime_error);
        CHECK_THROWS_WITH_AS(c.client->scpi_query("*IDN?"), doctest::Contains("not open"),
                             std::runtime_error);
        // A new connect starts over; closing the notification socket that
        // was left counts as its loss.
        c.ev.clear();
        open(c, sim);
        // The loss logged first belongs to the notification socket kept from before, closed as the
        // new connect begins; the usual connect events follow.
        CHECK(c.ev.text() == "lost, connected, tables, query link up");
    }
}

TEST_CASE("reconnecting, after good and failed connects alike, leaks no descriptor") {
    LockedConsole console;
    SimFixture good;
    SimFixture noNotifications(QByteArray(), [](sim::SimHost& h) {
        h.notification().changeFaults([](sim::Faults& f) { f.listen = false; });
    });
    ScpiOnWorker c;
    // A good connect, a failed one and a good one again, then a close: both success and failure
    // paths are run each cycle.
    auto cycle = [&] {
        open(c, good);
        open(c, noNotifications);
        open(c, good);
        c.close();
    };
    // The simulator's ends of the connections close on its own thread, a
    // little later than ours.
    auto settled = [&] {
        return QTest::qWaitFor(
            [&] {
                return good.command().openConnections() + good.notification().openConnections() +
                           good.jsonApi().openConnections() +
                           noNotifications.command().openConnections() ==
                       0;
            },
            scaledMs(5000));
    };
    cycle();
    REQUIRE(settled());
    // The baseline comes after one full cycle and a short pause, so descriptors that stay open
    // after the first use are already in it.
    QTest::qWait(100);
    const int before = open_fd_count();
    for (int i = 0; i < 5; ++i)
        cycle();
    REQUIRE(settled());
    // Five more cycles must not leave the open descriptor count above the baseline.
    CHECK(QTest::qWaitFor([&] { return open_fd_count() <= before; }, scaledMs(10000)));
}
