// The task-manager line client against the simulated daemon's two line
// ports: the connect procedure and its fallback, reply reading (line ends,
// long payloads, the size cap, a silent daemon) and the per-task commands.
#include <doctest/doctest.h>

#include <stdexcept>
#include <string>

#include "link/TaskManagerClient.h"
#include "support/locked_console.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

using Configure = std::function<void(sim::SimHost&)>;

// A simulated daemon and a client pointed at its two line ports.
struct TaskLink {
    // The reply time-out is generous: a loaded machine must not turn a
    // late reply into a time-out where the test expects another failure.
    explicit TaskLink(
        const Configure& configure = nullptr,
        std::chrono::milliseconds replyTimeout = std::chrono::milliseconds(scaledMs(15000)))
        : sim(QByteArray(), configure),
          client(sim.taskPort(), sim.taskFallbackPort(), replyTimeout) {}

    // Dials the loopback address; the primary and fallback ports were handed to the client by the
    // constructor from the fixture.
    bool open() { return client.open("127.0.0.1"); }
    // Changes the daemon model through daemonState().edit, so the next replies of the simulated
    // daemon reflect it.
    void setModel(const std::function<void(sim::DaemonModel&)>& f) { sim.daemonState().edit(f); }

    // Declaration order is construction order: the console comes first and goes last, and sim must
    // come before client because the client's initializer reads sim's two ports.
    LockedConsole console;
    SimFixture sim;
    TaskManagerClient client;
};

// A true flag closes that port by clearing its listen fault, so the client's connect there fails;
// the outer lambda copies both flags by value because it outlives this call.
Configure closePorts(bool primary, bool fallback) {
    return [=](sim::SimHost& h) {
        h.taskManager().changeFaults([&](sim::Faults& f) { f.listen = !primary; });
        h.taskManagerFallback().changeFaults([&](sim::Faults& f) { f.listen = !fallback; });
    };
}

// Only the name is set; every other field of the task keeps its default.
sim::DaemonApp app(const char* name) {
    sim::DaemonApp a;
    a.name = name;
    return a;
}

} // namespace

// Each row is one connect: which ports refuse, the version line the daemon sends, and the expected
// outcome, with failures counted by the console lines that start with the port. Example: with only
// the fallback listening, the primary gives one failure line and the fallback's "120" connects
// with version 120; a version of letters is accepted on neither port, so each port prints one
// failure and the version stays 50.
TEST_CASE("connect procedure: primary port, fallback and failures") {
    struct Row {
        const char* name;
        bool primaryClosed, fallbackClosed;
        QByteArray version; // the daemon's version line, without its line feed
        bool connected;
        int apiVersion;
        int primaryFailures, fallbackFailures;
    };
    const Row rows[] = {
        {"primary answers", false, false, "120", true, 120, 0, 0},
        {"only the fallback listens", true, false, "120", true, 120, 1, 0},
        {"version ends with CR LF", false, false, "120\r", true, 120, 0, 0},
        {"version 100 with blanks first", false, false, "  100", true, 100, 0, 0},
        {"version of letters on both ports", false, false, "abc", false, 50, 1, 1},
        {"version beyond int", false, false, "99999999999", false, 50, 1, 1},
        {"no daemon at all", true, true, "120", false, 50, 1, 1},
    };
    for (const Row& row : rows) {
        const std::string shown = row.name;
        CAPTURE(shown);
        // A fresh link per row keeps the console counts and transcripts of the rows apart.
        TaskLink t(closePorts(row.primaryClosed, row.fallbackClosed));
        t.setModel([&](sim::DaemonModel& m) { m.apiVersion = row.version; });
        const std::string primary = "connect to " + std::to_string(t.sim.taskPort()) + ":";
        const std::string fallback = "connect to " + std::to_string(t.sim.taskFallbackPort()) + ":";

        CHECK(t.open() == row.connected);
        CHECK(t.client.isConnected() == row.connected);
        CHECK(t.client.apiVersion() == row.apiVersion);
        CHECK(t.console.count(primary) == size_t(row.primaryFailures));
        CHECK(t.console.count(fallback) == size_t(row.fallbackFailures));
        CHECK(t.console.count("TASK MANAGER: connected") == (row.connected ? 1u : 0u));
        // A refused primary port names the connect error in its failure line.
        if (row.primaryClosed)
            CHECK(t.console.count(primary + " tcp_connect_error") == 1);
        if (!row.connected)
            CHECK(t.console.text().find("TASK MANAGER: connected") == std::string::npos);
    }
}

// The empty text, a host name and an address of three parts are each turned down before any dial:
// neither port sees a connection and the version stays 50.
TEST_CASE("a text that is no IPv4 address dials nothing") {
    for (const char* ip : {"", "controller", "10.0.0"}) {
        const std::string shown = ip;
        CAPTURE(shown);
        TaskLink t;
        CHECK_FALSE(t.client.open(ip));
        CHECK(t.client.apiVersion() == 50);
        CHECK(t.sim.taskManager().transcript().connectionCount() == 0);
        CHECK(t.sim.taskManagerFallback().transcript().connectionCount() == 0);
    }
}

TEST_CASE("startup configuration: replies read whole, exact request bytes") {
    TaskLink t;
    // All subcases share this connection, so the transcript of connection 0 begins with the
    // version request sent by open.
    REQUIRE(t.open());
    auto& tr = t.sim.taskManager().transcript();

    SUBCASE("an empty text is the command word, one space and a line feed, and no read") {
        t.setModel([](sim::DaemonModel& m) { m.startupText = "old"; });
        t.client.set_apps_config("");
        // The next request gets its own reply: nothing was read for the set.
        CHECK(t.client.get_apps_config() == "");
        // The bytes show the order on the line: the version request of open, the set with its
        // trailing space, then the get.
        CHECK(tr.received(0) == QByteArray("api_version\nset_apps_config_b64 \napps_config_b64\n"));
    }
    // An empty startup text on the daemon makes a reply of just a line feed.
    SUBCASE("a reply that is only a line feed decodes to an empty text") {
        t.setModel([](sim::DaemonModel& m) { m.startupText.clear(); });
        CHECK(t.client.get_apps_config() == "");
    }
    SUBCASE("several KiB arrive whole, and go back whole") {
        std::string text;
        // Lines with quotes, spaces and CR LF, repeated until the text reaches 6000 bytes, must
        // survive the trip both ways unchanged.
        for (int i = 0; text.size() < 6000; ++i)
            text += "app" + std::to_string(i) + " --flag=\"x y\"\r\n";
        t.setModel([&](sim::DaemonModel& m) { m.startupText = QByteArray::fromStdString(text); });
        CHECK(t.client.get_apps_config() == text);

        const std::string edited = text + "tail\n";
        t.client.set_apps_config(edited);
        CHECK(t.client.get_apps_config() == edited);
        // The set reached the daemon's model, not only the client's next read.
        CHECK(t.sim.daemonState().snapshot().startupText.toStdString() == edited);
    }
}

// Each row injects a fault after open; the request must throw a runtime_error naming both the
// cause and the command and leave the client closed, and once the fault is cleared the next
// request must dial a second connection that sends the version request before the command.
TEST_CASE("a bad reply throws, closes, and the next request reconnects") {
    struct Row {
        const char* name;
        std::function<void(sim::Faults&)> fault;
        std::chrono::milliseconds replyTimeout;
        const char* says;
    };
    // The first row sends 64 bytes past ReplyCap; the second holds back the apps_config_b64 reply,
    // with a 300 ms reply time-out so the row ends quickly and the message carries that time.
    const Row rows[] = {
        {"reply over the cap",
         [](sim::Faults& f) { f.longReplyBytes = int(TaskManagerClient::ReplyCap) + 64; },
         std::chrono::milliseconds(scaledMs(15000)), "more than 1048576 bytes"},
        {"silent daemon", [](sim::Faults& f) { f.silent.setPattern("^apps_config_b64"); },
         std::chrono::milliseconds(300), "no data for 300 ms"},
    };
    for (const Row& row : rows) {
        const std::string shown = row.name;
        CAPTURE(shown);
        TaskLink t(nullptr, row.replyTimeout);
        t.setModel([](sim::DaemonModel& m) { m.startupText = "echo start"; });
        REQUIRE(t.open());
        auto& tr = t.sim.taskManager().transcript();
        // The fault is set only after open, so the version exchange of the connect is not
        // affected.
        t.sim.taskManager().changeFaults(row.fault);

        std::string error;
        try {
            t.client.get_apps_config();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        CHECK(error.find(row.says) != std::string::npos);
        CHECK(error.find("apps_config_b64") != std::string::npos);
        CHECK_FALSE(t.client.isConnected());
        // The daemon side must see connection 0 closed as well.
        CHECK(tr.waitForClosed(0));

        // A default Faults clears every injected fault.
        t.sim.taskManager().setFaults(sim::Faults());
        CHECK(t.client.get_apps_config() == "echo start");
        CHECK(tr.connectionCount() == 2);
        CHECK(tr.lines(1) == QVector<QByteArray>{"api_version", "apps_config_b64"});
    }
}

// A reply cut off by the daemon throws with "closed" in its message; after an explicit close, a
// request throws tcp_write_error and no second connection is made, unlike the automatic reconnect
// after a failed reply.
TEST_CASE("a closed connection fails the reply, and a closed client does not redial") {
    TaskLink t;
    REQUIRE(t.open());
    t.sim.taskManager().changeFaults(
        [](sim::Faults& f) { f.closeMidReply.setPattern("^apps_config_b64"); });
    CHECK_THROWS_WITH_AS(t.client.get_apps_config(), doctest::Contains("closed"),
                         std::runtime_error);

    t.client.close();
    CHECK_THROWS_AS(t.client.get_apps_config(), vyrn::inet::tcp_write_error);
    CHECK(t.sim.taskManager().transcript().connectionCount() == 1);
}

TEST_CASE("per-task start and stop, up and down") {
    TaskLink t;
    // Index 1 is "io"; index 0 must stay untouched by its commands.
    t.setModel([](sim::DaemonModel& m) { m.apps = {app("motion"), app("io")}; });

    // Without open, start and stop each print one failure line and dial nothing.
    SUBCASE("while down they print their failure lines and send nothing") {
        t.client.start_task(1);
        t.client.stop_task(1);
        CHECK(t.console.count("Error sending command") == 1);
        CHECK(t.console.count("Error writing to socket") == 1);
        CHECK(t.sim.taskManager().transcript().connectionCount() == 0);
        CHECK_FALSE(t.sim.daemonState().snapshot().apps[1].running);
    }
    SUBCASE("while up they act on the task of that index") {
        REQUIRE(t.open());
        t.client.start_task(1);
        CHECK(t.sim.daemonState().snapshot().apps[1].running);
        CHECK_FALSE(t.sim.daemonState().snapshot().apps[0].running);
        t.client.stop_task(1);
        CHECK_FALSE(t.sim.daemonState().snapshot().apps[1].running);
        // Each command is one line carrying the task index.
        CHECK(t.sim.taskManager().transcript().lines(0) ==
              QVector<QByteArray>{"api_version", "start_id 1", "stop_id 1"});
        // The ignored replies were consumed: the next reply is the right one.
        CHECK(t.client.request_orbisd_api_version() == 120);
        CHECK(t.console.text().find("Error") == std::string::npos);
    }
}

TEST_CASE("linked files: list, text, and a name that would split the line") {
    TaskLink t;
    t.setModel([](sim::DaemonModel& m) {
        sim::DaemonApp a = app("motion");
        a.linked = {{true, "motion.conf", "/etc/motion.conf", "speed=1\n"},
                    {false, "motion log", "/var/log/motion.log", "started\n"}};
        m.apps = {a};
    });
    REQUIRE(t.open());
    CHECK(t.client.get_linked_files_for(0) ==
          R"([{"editable":true,"name":"motion.conf","path":"/etc/motion.conf"},)"
          R"({"editable":false,"name":"motion log","path":"/var/log/motion.log"}])");
    // An index with no task gets an empty list.
    CHECK(t.client.get_linked_files_for(7) == "[]");
    CHECK(t.client.get_linked_text(0, "motion log") == "started\n");
    // The request is also written to the console, once.
    CHECK(t.console.count("get_linked_text {} {} 0 motion log") == 1);

    // A line feed or carriage return in a name would end the request line early, here making
    // "stop_id 0" a line of its own; such names are turned down with invalid_argument before
    // anything is sent.
    for (const char* name : {"a\nstop_id 0", "a\rb"}) {
        const std::string shown = name;
        CAPTURE(shown);
        CHECK_THROWS_AS(t.client.get_linked_text(0, name), std::invalid_argument);
    }
    // Four lines: the version request, two list requests and one text request; the rejected names
    // added none.
    CHECK(t.sim.taskManager().transcript().lines(0).size() == 4);
    // A rejected name leaves the connection open.
    CHECK(t.client.isConnected());
}
