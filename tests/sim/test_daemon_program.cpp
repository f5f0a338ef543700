/*
 * Runs the daemon protocol end to end, once in-process through SimFixture and once against the
 * separately started sim program. The in-process test checks that GET_CONFIG lists the server
 * model's devices, axes and groups in model order, and that the application-list and log blocks
 * agree with the daemon model. The program tests pass command-line switches, read the ports it
 * reports, talk to the daemon and task-manager ports, and expect exit code 0 after "quit". They
 * also expect exit code 2, with the option named on stdout, for an unusable value.
 */
#include "frame_client.h"
#include "raw_client.h"
#include "sim_program.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sim;

namespace {

// Collects the "name" string of each array element; an element that is not an object gives an
// empty string.
QStringList names(const QJsonArray& list) {
    QStringList out;
    for (const QJsonValue& v : list)
        out << v.toObject().value("name").toString();
    return out;
}

// Expects a GET_CONFIG block that holds a configuration: byte 0 is 1 and the JSON text starts at
// offset 9.
QJsonObject replyConfiguration(const QByteArray& block) {
    REQUIRE(block.size() >= 9);
    REQUIRE(block[0] == 1);
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(block.mid(9), &pe);
    REQUIRE(pe.error == QJsonParseError::NoError);
    return doc.object();
}

} // namespace

TEST_CASE("default model: the daemon's configuration names the server model's devices and axes") {
    SimFixture sim;
    FrameClient c(sim.daemonPort());
    // One frame carries three commands, so the reply's blocks come in the same order:
    // configuration, application list, logs.
    c.send(request({GET_CONFIG, GET_APPS_LIST, GET_LOGS}));
    const ReplyFrame r = readReply(c);
    REQUIRE(r.blocks.size() == 3);
    const QJsonObject config = replyConfiguration(r.blocks[0]);

    QStringList devices, axes, groups;
    // Names are gathered in index order, and the configuration must list them in that same order.
    for (int i = 0; i < sim.model().count(Kind::Device); ++i)
        devices << sim.model().field(Kind::Device, i, "name");
    for (int i = 0; i < sim.model().count(Kind::Axis); ++i)
        axes << sim.model().field(Kind::Axis, i, "name");
    for (int i = 0; i < sim.model().count(Kind::Group); ++i)
        groups << sim.model().field(Kind::Group, i, "name");
    // The configuration adds the motion driver that the tandem axis needs.
    CHECK(names(config.value("devices").toArray()) == devices + QStringList{"CNC"});
    CHECK(names(config.value("axes").toArray()) == axes);
    CHECK(names(config.value("intgroups").toArray()) == groups);

    const DaemonModel m = sim.daemonState().snapshot();
    CHECK(m.apps.size() >= 2);
    CHECK(m.logs.size() >= 2);
    CHECK_FALSE(m.startupText.isEmpty());
    // The list block ends in one NUL, which is removed before the JSON is parsed.
    QByteArray list = r.blocks[1];
    list.chop(1);
    CHECK(names(QJsonDocument::fromJson(list).object().value("apps").toArray()).size() ==
          m.apps.size());
    // The first byte of the GET_LOGS block is the number of logs.
    CHECK(quint8(r.blocks[2][0]) == m.logs.size());
}

TEST_CASE("program: serves the daemon and task-manager ports with switches from the command line") {
    ensureSimApplication();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With "--task-listen primary" the fallback task-manager port is reported as not listening.
    // The expected "99\r\n" reply below shows that the "\r" escape in the argument becomes a
    // carriage return.
    const QMap<QString, QString> ports =
        startSimProgram(p, {"--task-listen", "primary", "--task-version", "99\\r",
                            "--daemon-set-config-status", "4"});
    CHECK(ports.value("taskman-fallback").endsWith("(not listening)"));

    FrameClient d(ports.value("daemon").toUShort());
    // SET_CONFIG argument: a byte of 1, then the little-endian 32-bit length 2, then the two bytes
    // "{}". The reply is just the status 4 set on the command line.
    QByteArray arg(1, '\1');
    appendLe32(arg, 2);
    d.send(request({SET_CONFIG}, {arg + "{}"}));
    CHECK(readReply(d).blocks == QVector<QByteArray>{QByteArray(1, '\4')});
    d.send(request({GET_CONFIG}));
    // A non-zero status stores nothing, so GET_CONFIG still returns the model's configuration with
    // its devices.
    CHECK(replyConfiguration(readReply(d).blocks.value(0)).contains("devices"));

    RawClient t(ports.value("taskman").toUShort());
    t.sendLine("api_version");
    CHECK(t.readLine() == "99\r\n");

    // A "quit" line on standard input ends the program normally.
    p.write("quit\n");
    REQUIRE(p.waitForFinished(scaledMs(10000)));
    CHECK(p.exitCode() == 0);
}

TEST_CASE("program: refuses an unusable daemon option") {
    ensureSimApplication();
    QProcess p;
    // "sometimes" is not a value that --task-listen accepts.
    p.start(KESTRUM_SIM_PROGRAM, {"--task-listen", "sometimes"});
    REQUIRE(p.waitForFinished(scaledMs(10000)));
    CHECK(p.exitCode() == 2);
    CHECK(p.readAllStandardOutput().contains("--task-listen"));
}
