#include "raw_client.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <string>

namespace {

// Reads notification lines (without their line feed) up to the first one
// that starts with `prefix`; fails after 500 lines.
QVector<QByteArray> linesUntil(RawClient& c, const QByteArray& prefix) {
    QVector<QByteArray> got;
    for (int i = 0; i < 500; ++i) {
        const QByteArray line = c.readLine();
        REQUIRE(line.endsWith('\n'));
        got << line.chopped(1);
        if (got.last().startsWith(prefix))
            return got;
    }
    FAIL("no line starting with " << prefix.toStdString());
    return got;
}

QVector<double> valuesOf(const QVector<QByteArray>& lines, const QByteArray& key) {
    QVector<double> out;
    for (const QByteArray& l : lines)
        if (l.startsWith(key + ' '))
            out << l.mid(key.size() + 1).toDouble();
    return out;
}

void subscribeAll(SimFixture& sim, RawClient& c) {
    for (const QByteArray line :
         {"NOT:AXIS1:UPOSition SMOOTH, 0.000001", "NOT:DEV2:POS SMOOTH, 0.000001",
          "NOT:DEV2:TORQ 1", "NOT:SYST:MSGCHAN 1"}) {
        c.sendLine(line);
        REQUIRE(sim.notification().waitForSubscription(
            QString::fromUtf8(line.left(line.indexOf(' ')))));
    }
}

} // namespace

TEST_CASE("demo: a move steps the axis and its drive, pushing positions, torque and messages") {
    SimFixture sim;
    sim.host.setDemo(true);
    RawClient n(sim.notificationPort());
    subscribeAll(sim, n);
    RawClient c(sim.commandPort());
    c.sendLine("AXIS1:USPE 20");
    c.sendLine("AXIS1:UMOV:ABS 2");

    const QVector<QByteArray> lines =
        linesUntil(n, "NOT:SYST:MSGCHAN Axis Y: move finished at 2.000000");
    CHECK(lines.first() == "NOT:SYST:MSGCHAN Axis Y: move started to 2.000000");
    const QVector<double> pos = valuesOf(lines, "NOT:AXIS1:UPOSition");
    REQUIRE(pos.size() >= 2);
    CHECK(std::is_sorted(pos.begin(), pos.end()));
    CHECK(pos.last() == 2.0);
    CHECK(valuesOf(lines, "NOT:DEV2:POS").last() == 2.0 * 4194304);
    CHECK_FALSE(valuesOf(lines, "NOT:DEV2:TORQ").isEmpty());

    c.sendLine("AXIS1:UPOS?");
    c.sendLine("DEV2:UPOS?");
    CHECK(c.readLine() == "2.000000\n");
    CHECK(c.readLine() == "2.000000\n");

    // A relative move starts from there; stop-all halts it on the way.
    c.sendLine("AXIS1:USPE 5");
    c.sendLine("AXIS1:UMOV -1000");
    linesUntil(n, "NOT:SYST:MSGCHAN Axis Y: move started to -998.000000");
    linesUntil(n, "NOT:AXIS1:UPOSition ");
    c.sendLine("SYST:STOP");
    const QVector<QByteArray> stopping = linesUntil(n, "NOT:SYST:MSGCHAN Axis Y: stopped at ");
    const double stoppedAt = stopping.last().mid(stopping.last().lastIndexOf(' ') + 1).toDouble();
    CHECK(stoppedAt < 2.0);
    CHECK(stoppedAt > -998.0);
    CHECK(valuesOf(n.readFor(100).split('\n').toVector(), "NOT:AXIS1:UPOSition").isEmpty());
}

TEST_CASE("demo: off, a move is only recorded") {
    SimFixture sim;
    RawClient n(sim.notificationPort());
    subscribeAll(sim, n);
    RawClient c(sim.commandPort());
    c.sendLine("AXIS1:UMOV:ABS 2");
    c.sendLine("AXIS1:UPOS?");
    CHECK(c.readLine() == "0.000000\n");
    sim.notification().push("END");
    CHECK(n.readLine() == "END\n");
    CHECK(sim.command().transcript().count("AXIS1:UMOV:ABS 2") == 1);
}

TEST_CASE("demo: zeroing an axis or a drive pushes the new position 0 at once") {
    SimFixture sim;
    sim.host.setDemo(true);
    RawClient n(sim.notificationPort());
    subscribeAll(sim, n);
    RawClient c(sim.commandPort());
    c.sendLine("AXIS1:USPE 50");
    c.sendLine("AXIS1:UMOV:ABS 1.5");
    linesUntil(n, "NOT:SYST:MSGCHAN Axis Y: move finished at 1.500000");

    struct Row {
        const char* command;
        const char* key; // the push that must follow, with the value 0
        const char* zeroKey;
    };
    const Row rows[] = {
        {"DEV2:SETZER", "NOT:DEV2:POS", "NOT:DEV2:POS 0"},
        {"AXIS1:SETZER", "NOT:AXIS1:UPOSition", "NOT:AXIS1:UPOSition 0.000000"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.command);
        c.sendLine(r.command);
        const QVector<QByteArray> lines = linesUntil(n, r.key);
        CHECK(lines.last() == r.zeroKey);
    }
    // The axis's drive followed the axis, and the model answers 0 as well.
    CHECK(linesUntil(n, "NOT:DEV2:POS").last() == "NOT:DEV2:POS 0");
    c.sendLine("AXIS1:UPOS?");
    CHECK(c.readLine() == "0.000000\n");
}

TEST_CASE("demo: turned off mid-move, the drive rests and nothing it sends comes after") {
    SimFixture sim;
    RawClient n(sim.notificationPort());
    subscribeAll(sim, n);
    RawClient c(sim.commandPort());
    // Whether a line carries anything of axis Y or of its drive Y1 (DEV2).
    const auto ofAxisY = [](const QByteArray& line) {
        return line.contains("AXIS1") || line.contains("DEV2") || line.contains("Axis Y") ||
               line.contains("Device Y1");
    };
    // Each move takes minutes (axis Y at 1 unit a second, a drive at 10), so
    // it is under way when the demo goes off, whatever the machine's speed.
    c.sendLine("AXIS1:USPE 1");
    for (const std::string move : {"AXIS1:UMOV 100", "AXIS1:UMOV -100", "DEV2:UMOVE 1000"}) {
        CAPTURE(move);
        sim.host.setDemo(true);
        c.sendLine(QByteArray::fromStdString(move));
        linesUntil(n, "NOT:DEV2:TORQ ");
        c.sendLine("DEV2:TORQ?");
        const QByteArray loaded = c.readLine();
        REQUIRE(loaded.endsWith('\n'));
        REQUIRE(loaded != "0.00\n");

        sim.host.setDemo(false);
        c.sendLine("DEV2:TORQ?");
        CHECK(c.readLine() == "0.00\n");
        // Pushes written before the halt come before the marker. A move that
        // went on would push at every tick (20 ms), so a few hundred
        // milliseconds after it show one for sure; a halted move sends nothing
        // at all, so the wait cannot turn a sound halt into a failure.
        sim.notification().push("END");
        linesUntil(n, "END");
        for (const QByteArray& line : n.readFor(scaledMs(300)).split('\n')) {
            CAPTURE(line.toStdString());
            CHECK_FALSE(ofAxisY(line));
        }

        // Back on, a move of axis X takes several ticks; a move of axis Y
        // still in the demo's hands would step in each of them.
        sim.host.setDemo(true);
        c.sendLine("AXIS0:UMOV 1");
        for (const QByteArray& line : linesUntil(n, "NOT:SYST:MSGCHAN Axis X: move finished")) {
            CAPTURE(line.toStdString());
            CHECK_FALSE(ofAxisY(line));
        }
    }
}
