#include "daemon_raw_client.h"

#include "support/daemon_sim_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <functional>
#include <string>

using namespace sim;

namespace {

DaemonModel taskModel() {
    DaemonModel m;
    DaemonApp a;
    a.name = "motion";
    a.running = true;
    a.pid = 700;
    a.linked = {{true, "server.conf", "/etc/motion/server.conf", "rate = 1000\n"},
                {false, "my notes.txt", "/home/op/my notes.txt", "keep the brake on"}};
    DaemonApp b;
    b.name = "telemetry";
    m.apps = {a, b};
    m.startupText = "motion --daemon\ntelemetry\n";
    return m;
}

QByteArray b64(const QByteArray& text) {
    return text.toBase64() + '\n';
}

} // namespace

TEST_CASE("task-manager commands on either port") {
    DaemonSimFixture sim(taskModel());
    auto running = [&](int i) { return sim.state->snapshot().apps.value(i).running; };

    struct Row {
        QByteArray line;
        QByteArray reply;             // empty: no reply line
        std::function<bool()> effect; // checked after the reply (or the next one)
    };
    const QByteArray linked = QJsonDocument(QJsonArray{
        QJsonObject{{"editable", true}, {"name", "server.conf"}, {"path", "/etc/motion/server.conf"}},
        QJsonObject{{"editable", false}, {"name", "my notes.txt"}, {"path", "/home/op/my notes.txt"}},
    }).toJson(QJsonDocument::Compact);
    const Row rows[] = {
        {"api_version", "120\n", nullptr},
        {"linkeds_b64 0", b64(linked), nullptr},
        {"linkeds_b64 1", b64("[]"), nullptr},
        {"linkeds_b64 9", b64("[]"), nullptr},
        {"read_linked_b64 0 server.conf", b64("rate = 1000\n"), nullptr},
        {"read_linked_b64 0 my notes.txt", b64("keep the brake on"), nullptr},
        {"read_linked_b64 0 missing", "\n", nullptr},
        {"stop_id 0", "ok\n", [&] { return !running(0); }},
        {"start_id 1", "ok\n", [&] { return running(1); }},
        {"start_id 0", "ok\n", [&] { return running(0) && sim.state->snapshot().apps[0].pid != 0; }},
        {"stop_id 7", "no such task\n", nullptr},
        {"apps_config_b64", b64("motion --daemon\ntelemetry\n"), nullptr},
        {"set_apps_config_b64 " + QByteArray("new startup\n").toBase64(), {},
         [&] { return sim.state->snapshot().startupText == "new startup\n"; }},
        {"apps_config_b64", b64("new startup\n"), nullptr},
        {"set_apps_config_b64 ", {}, [&] { return sim.state->snapshot().startupText.isEmpty(); }},
        {"apps_config_b64", "\n", nullptr},
    };

    for (const bool fallback : {false, true}) {
        CAPTURE(fallback);
        const quint16 port = fallback ? sim.taskman->fallbackPort() : sim.taskman->primaryPort();
        REQUIRE(port != 0);
        sim.taskman->clearRecording();
        sim.state->edit([](DaemonModel& m) { m = taskModel(); });
        RawClient c(port);
        for (const Row& row : rows) {
            CAPTURE(row.line.toStdString());
            c.send(row.line + '\n');
            if (!row.reply.isEmpty())
                CHECK(c.readLine() == row.reply);
            else
                CHECK(sim.taskman->waitForLines(int(&row - rows) + 1));
            if (row.effect)
                CHECK(row.effect());
        }
        CHECK(c.silentFor(50)); // the commands without reply sent nothing
        const QVector<TaskmanLine> lines = sim.taskman->lines();
        REQUIRE(lines.size() == int(std::size(rows)));
        CHECK(lines[2].line == "linkeds_b64 1");
        CHECK(lines[2].port == port);
    }
}

TEST_CASE("task-manager version reply is the scripted text") {
    DaemonSimFixture sim(taskModel());
    RawClient c(sim.taskman->primaryPort());
    struct Row {
        QByteArray text;
        QByteArray line;
    };
    const Row rows[] = {
        {"120\r", "120\r\n"},  // CR LF ending
        {"ninety", "ninety\n"},
        {"99", "99\n"},
        {"", "\n"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.text.toStdString());
        sim.taskman->setApiVersionText(row.text);
        c.send("api_version\n");
        CHECK(c.readLine() == row.line);
    }
}

TEST_CASE("task-manager faults: silence, an over-long line, a close") {
    DaemonSimFixture sim(taskModel());
    RawClient c(sim.taskman->primaryPort());

    SUBCASE("silent") {
        TaskmanFaults f;
        f.silent = true;
        sim.taskman->setFaults(f);
        c.send("api_version\nstart_id 1\n");
        REQUIRE(sim.taskman->waitForLines(2));
        CHECK(c.silentFor(100));
        CHECK(sim.state->snapshot().apps[1].running); // commands still act
    }
    SUBCASE("a reply line over 1024 characters keeps its content first") {
        TaskmanFaults f;
        f.longReply = 1500;
        sim.taskman->setFaults(f);
        c.send("apps_config_b64\n");
        const QByteArray line = c.readLine();
        REQUIRE(line.size() == 1501);
        CHECK(QByteArray::fromBase64(line.left(line.indexOf('='))) ==
              "motion --daemon\ntelemetry\n");
        CHECK(line.endsWith("===\n"));
    }
    SUBCASE("close on a command, unanswered") {
        TaskmanFaults f;
        f.closeOn = "stop_id";
        sim.taskman->setFaults(f);
        c.send("api_version\n");
        CHECK(c.readLine() == "120\n");
        c.send("stop_id 0\n");
        CHECK(c.closedWithin(2000));
        CHECK(sim.state->snapshot().apps[0].running);
    }
}

TEST_CASE("task-manager ports: one, the other, or both") {
    DaemonSimFixture sim(taskModel(), TaskPorts::Fallback);
    CHECK(sim.taskman->primaryPort() == 0);
    REQUIRE(sim.taskman->fallbackPort() != 0);
    RawClient c(sim.taskman->fallbackPort());
    c.send("api_version\n");
    CHECK(c.readLine() == "120\n");

    // A port that is taken makes listening fail as a whole.
    QTcpServer taken;
    REQUIRE(taken.listen(QHostAddress::LocalHost));
    CHECK_FALSE(sim.taskman->listen(TaskPorts::Both, 0, taken.serverPort()));
    CHECK(sim.taskman->primaryPort() == 0);
    CHECK(sim.taskman->fallbackPort() == 0);
    CHECK(sim.taskman->listen(TaskPorts::Primary, 0));
    CHECK(sim.taskman->primaryPort() != 0);
    CHECK(sim.taskman->fallbackPort() == 0);
}
