/*
 * Tests the task-manager servers that a DaemonFixture runs over one shared daemon state: a primary
 * port and a fallback port that accept the same line commands. Replies are single lines, with file
 * and configuration content in base64. Some commands only change the state, which the tests read
 * through snapshot(), while transcript().waitFor polls until a condition holds. The scripted
 * version text, fault switches, and a primary that does not listen are covered as well.
 */
#include "daemon_fixture.h"
#include "raw_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <string>

using namespace sim;

namespace {

// Builds the expected reply for a base64 command. Empty text gives a bare line feed, which is the
// reply shown for a missing file and for an empty configuration.
QByteArray b64(const QByteArray& text) {
    return text.toBase64() + '\n';
}

} // namespace

TEST_CASE("task-manager commands on either port") {
    DaemonFixture sim;
    auto running = [&](int i) { return sim.daemonState().snapshot().apps.value(i).running; };
    auto startup = [&] { return sim.daemonState().snapshot().startupText; };

    struct Row {
        QByteArray line;
        QByteArray reply;             // empty: no reply line
        std::function<bool()> effect; // holds once the line has been handled
    };
    // The files linked to task 0, as compact JSON. The name with a space checks that
    // read_linked_b64 accepts a name containing spaces.
    const QByteArray linked = QJsonDocument(QJsonArray{
                                                QJsonObject{{"editable", true},
                                                            {"name", "server.conf"},
                                                            {"path", "/etc/motion/server.conf"}},
                                                QJsonObject{{"editable", false},
                                                            {"name", "my notes.txt"},
                                                            {"path", "/home/op/my notes.txt"}},
                                            })
                                  .toJson(QJsonDocument::Compact);
    // Rows run in order and rely on the state that earlier rows leave behind: task 0 is stopped
    // and then started again with a pid, and the configuration is set, read back, cleared and read
    // again.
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
        {"start_id 0", "ok\n",
         [&] { return running(0) && sim.daemonState().snapshot().apps[0].pid != 0; }},
        {"stop_id 7", "no such task\n", nullptr},
        {"apps_config_b64", b64("motion --daemon\ntelemetry\n"), nullptr},
        {"set_apps_config_b64 " + QByteArray("new startup\n").toBase64(),
         {},
         [&] { return startup() == "new startup\n"; }},
        {"apps_config_b64", b64("new startup\n"), nullptr},
        {"set_apps_config_b64 ", {}, [&] { return startup().isEmpty(); }},
        {"apps_config_b64", "\n", nullptr},
    };

    for (TaskManagerServer* server : {&sim.taskManager(), &sim.taskManagerFallback()}) {
        CAPTURE(server->name().toStdString());
        // setModel restores the test model before each port, so the second pass starts from the
        // same tasks and startup text as the first.
        sim.daemonState().setModel(daemonTestModel());
        RawClient c(server->port());
        for (const Row& row : rows) {
            CAPTURE(row.line.toStdString());
            c.sendLine(row.line);
            // Rows with no reply skip the read; the readFor check below confirms that they sent
            // nothing.
            if (!row.reply.isEmpty())
                CHECK(c.readLine() == row.reply);
            if (row.effect)
                CHECK(server->transcript().waitFor(row.effect));
        }
        CHECK(c.readFor(50).isEmpty()); // the commands without reply sent nothing
        const QVector<QByteArray> lines = server->transcript().lines(0);
        // Every row, the reply-less ones included, is one transcript line; row 12, the set with
        // its base64 argument, is kept unchanged.
        REQUIRE(lines.size() == int(std::size(rows)));
        CHECK(lines[12] == rows[12].line);
    }
}

TEST_CASE("task-manager version reply is the scripted text") {
    DaemonFixture sim;
    RawClient c(sim.taskPort());
    struct Row {
        QByteArray text;
        QByteArray line;
    };
    // The reply is the scripted text with a line feed added and nothing checked: a trailing CR
    // gives CR LF, text that is not a number is passed through, and empty text gives a bare line
    // feed.
    const Row rows[] = {
        {"120\r", "120\r\n"}, // CR LF ending
        {"ninety", "ninety\n"},
        {"99", "99\n"},
        {"", "\n"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.text.toStdString());
        sim.daemonState().edit([&](DaemonModel& m) { m.apiVersion = row.text; });
        c.sendLine("api_version");
        CHECK(c.readLine() == row.line);
    }
}

TEST_CASE("task-manager faults: silence, an over-long line, a close") {
    DaemonFixture sim;
    RawClient c(sim.taskPort());

    SUBCASE("silent") {
        // The pattern matches every line, so nothing is answered.
        sim.taskManager().changeFaults([](Faults& f) { f.silent = QRegularExpression("."); });
        c.sendLine("api_version");
        c.sendLine("start_id 1");
        CHECK(sim.taskManager().transcript().waitFor(
            [&] { return sim.daemonState().snapshot().apps[1].running; })); // commands still act
        CHECK(c.readFor(100).isEmpty());
    }
    SUBCASE("a reply line over 1024 characters keeps its content first") {
        // The padded line keeps the base64 content first, followed by spaces up to 1500 bytes, the
        // line feed included.
        sim.taskManager().changeFaults([](Faults& f) { f.longReplyBytes = 1500; });
        c.sendLine("apps_config_b64");
        const QByteArray line = c.readLine();
        REQUIRE(line.size() == 1500);
        CHECK(QByteArray::fromBase64(line.left(line.indexOf(' '))) ==
              "motion --daemon\ntelemetry\n");
        CHECK(line.endsWith("  \n"));
    }
    SUBCASE("close in the middle of a reply") {
        // Only stop_id is cut: the connection closes after the first byte of ok, and the stop has
        // still taken effect.
        sim.taskManager().changeFaults(
            [](Faults& f) { f.closeMidReply = QRegularExpression("^stop_id"); });
        c.sendLine("api_version");
        CHECK(c.readLine() == "120\n");
        c.sendLine("stop_id 0");
        CHECK(c.waitClosed());
        CHECK(c.readFor(0) == "o");
        CHECK_FALSE(sim.daemonState().snapshot().apps[0].running);
    }
}

TEST_CASE("task-manager ports: the fallback alone answers when the primary does not listen") {
    // The primary is set not to listen before the test starts, so connecting to it fails while the
    // fallback still answers.
    DaemonFixture sim(
        [](SimHost& h) { h.taskManager().changeFaults([](Faults& f) { f.listen = false; }); });
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, sim.taskPort());
    CHECK_FALSE(refused.waitForConnected(3000));
    RawClient c(sim.taskFallbackPort());
    c.sendLine("api_version");
    CHECK(c.readLine() == "120\n");
}
