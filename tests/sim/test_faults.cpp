/*
 * Exercises the simulator's fault switches, which a test sets on a running SimFixture through
 * changeFaults and which then shape how a server answers: silence, delays, held replies, cut,
 * split, joined or padded replies, a port that refuses connections, and notification connections
 * that are dropped or fed at a set rate. Each check sends raw lines with RawClient and compares
 * the bytes that come back. A second query that is not affected often serves as a marker: when its
 * reply arrives first, the first query's reply was withheld or overtaken. A switch stays in force
 * until it is changed again.
 */
#include "raw_client.h"
#include "support/sim_fixture.h"

namespace {

// The complete identity reply, line feed included; replies that are cut or padded are judged
// against it.
const QByteArray kIdn = "Kestrum,Motion server simulator,SIM0001,5-16\n";

// Changes only the command server's fault settings; the notification server's faults are changed
// directly where a test needs them.
void setFaults(SimFixture& sim, const std::function<void(sim::Faults&)>& change) {
    sim.command().changeFaults(change);
}

} // namespace

TEST_CASE("faults: silent queries, delayed replies") {
    SimFixture sim;
    RawClient c(sim.commandPort());

    // Only queries that match the pattern go unanswered: DEV3:ALM? matches and DEV3:STAT? does
    // not, so the first reply read has to be the status, while the transcript still records the
    // silent query once.
    setFaults(sim, [](sim::Faults& f) { f.silent = QRegularExpression("^DEV\\d+:ALM\\?$"); });
    c.sendLine("DEV3:ALM?");
    c.sendLine("DEV3:STAT?");
    CHECK(c.readLine() == "0\n"); // the status reply; the alarm query got none
    CHECK(sim.command().transcript().count("DEV3:ALM?") == 1);

    // An empty pattern clears the silence, and the delay then applies to replies in general.
    setFaults(sim, [](sim::Faults& f) {
        f.silent = QRegularExpression();
        f.replyDelayMs = 300;
    });
    // Later, never sooner: a slow machine only adds to the 300 ms.
    QElapsedTimer sent;
    // The timer starts before the send, so elapsed covers the whole round trip.
    sent.start();
    c.sendLine("*IDN?");
    c.sendLine("SYST:AXESTOTAL?");
    CHECK(c.readLine() == kIdn);
    CHECK(sent.elapsed() >= 300);
    CHECK(c.readLine() == "5\n");

    // Only the matching query's reply waits: the later one overtakes it.
    setFaults(sim, [](sim::Faults& f) { f.delayOnly = QRegularExpression("^\\*IDN\\?$"); });
    // Only *IDN? matches delayOnly, so the axis count, 5, is read before the identity line.
    c.sendLine("*IDN?");
    c.sendLine("SYST:AXESTOTAL?");
    CHECK(c.readLine() == "5\n");
    CHECK(c.readLine() == kIdn);
}

TEST_CASE("faults: replies held until the test releases them") {
    SimFixture sim;
    RawClient c(sim.commandPort());
    // holdOnly keeps matching replies on the server, unsent, until releaseHeld is called.
    setFaults(sim, [](sim::Faults& f) { f.holdOnly = QRegularExpression("^\\*IDN\\?$"); });
    c.sendLine("*IDN?");
    c.sendLine("SYST:AXESTOTAL?");
    CHECK(c.readLine() == "5\n"); // the held reply is overtaken
    // waitForHeld(n) blocks until n replies are held, so the count checked below cannot race the
    // server.
    REQUIRE(sim.command().waitForHeld(1));
    c.sendLine("*IDN?");
    c.sendLine("SYST:DEVSTOTAL?");
    CHECK(c.readLine() == "8\n"); // held for as long as the test likes
    REQUIRE(sim.command().waitForHeld(2));
    CHECK(sim.command().heldReplies() == 2);

    // Released in the order they were held; the switch still holds the next.
    CHECK(sim.command().releaseHeld() == 2);
    CHECK(sim.command().heldReplies() == 0);
    CHECK(c.readLine() == kIdn);
    CHECK(c.readLine() == kIdn);
    c.sendLine("*IDN?");
    // holdOnly is still set, so this third *IDN? is held as well.
    REQUIRE(sim.command().waitForHeld(1));

    // A reply whose connection has gone is dropped at the release.
    RawClient other(sim.commandPort());
    other.sendLine("*IDN?");
    REQUIRE(sim.command().waitForHeld(2));
    // The transcript has to show connection 1 closed before the release, so that the server
    // already knows the peer has gone.
    other.socket().disconnectFromHost();
    REQUIRE(sim.command().transcript().waitForClosed(1));
    // With holdOnly cleared, a later *IDN? is answered at once. The release still counts both held
    // replies, the one for the closed connection included, so it returns 2 while only c receives a
    // line.
    setFaults(sim, [](sim::Faults& f) { f.holdOnly = QRegularExpression(); });
    CHECK(sim.command().releaseHeld() == 2);
    CHECK(sim.command().heldReplies() == 0);
    CHECK(c.readLine() == kIdn);
    c.sendLine("*IDN?");
    CHECK(c.readLine() == kIdn);
    // Nothing is held any more, so a further release returns 0.
    CHECK(sim.command().releaseHeld() == 0);
}

TEST_CASE(
    "faults: a reply cut by a close, a reply byte by byte, two replies joined, a long reply") {
    SimFixture sim;

    SUBCASE("close in the middle of a reply") {
        // A matching reply is cut off by a close. What arrived must be a non-empty prefix of the
        // identity line that is shorter than that line even without its line feed.
        setFaults(sim, [](sim::Faults& f) { f.closeMidReply = QRegularExpression("IDN"); });
        RawClient c(sim.commandPort());
        c.sendLine("*IDN?");
        REQUIRE(c.waitClosed());
        const QByteArray got = c.buffered();
        CHECK_FALSE(got.isEmpty());
        CHECK(got.size() < kIdn.size() - 1);
        CHECK(kIdn.startsWith(got));
        // Connection 0 is recorded as closed in the transcript.
        CHECK(sim.command().transcript().waitForClosed(0));
    }

    SUBCASE("byte by byte") {
        // With bytewise on, two short lines take more than two reads on the client side, which
        // shows that they did not arrive whole.
        setFaults(sim, [](sim::Faults& f) { f.bytewise = true; });
        RawClient c(sim.commandPort());
        c.sendLine("*IDN?");
        c.sendLine("SYST:AXESTOTAL?");
        CHECK(c.readLine() == kIdn);
        CHECK(c.readLine() == "5\n");
        CHECK(c.reads() > 2);
    }

    SUBCASE("two replies joined by a semicolon") {
        // Consecutive replies are paired into one line with a semicolon between them: 8 devices
        // and 5 axes give 8;5.
        setFaults(sim, [](sim::Faults& f) { f.joinReplies = true; });
        RawClient c(sim.commandPort());
        c.sendLine("SYST:DEVSTOTAL?");
        c.sendLine("SYST:AXESTOTAL?");
        CHECK(c.readLine() == "8;5\n");
        // Switched off, a reply still waiting for its partner goes out alone.
        c.sendLine("SYST:IGRPSTOTAL?");
        // Waiting for the transcript ensures that the reply (1) is already waiting for a partner
        // before the switch goes off, so that the 1 and the 8 come back as separate lines.
        REQUIRE(sim.command().transcript().waitForLine("SYST:IGRPSTOTAL?"));
        setFaults(sim, [](sim::Faults& f) { f.joinReplies = false; });
        c.sendLine("SYST:DEVSTOTAL?");
        CHECK(c.readLine() == "1\n");
        CHECK(c.readLine() == "8\n");
    }

    SUBCASE("a reply longer than 1024 bytes") {
        // The padded line is 1500 bytes with its line feed. The identity text comes first, and
        // trimming only whitespace gets it back.
        setFaults(sim, [](sim::Faults& f) { f.longReplyBytes = 1500; });
        RawClient c(sim.commandPort());
        c.sendLine("*IDN?");
        const QByteArray line = c.readLine();
        CHECK(line.size() == 1500);
        CHECK(line.startsWith(kIdn.chopped(1)));
        CHECK(line.trimmed() + '\n' == kIdn);
    }
}

TEST_CASE("faults: a port nobody listens on") {
    // The setup lambda runs on the host before the test, so the notification server has a port
    // number but refuses connections.
    SimFixture sim({}, [](sim::SimHost& h) {
        h.notification().changeFaults([](sim::Faults& f) { f.listen = false; });
    });
    REQUIRE(sim.notificationPort() != 0);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sim.notificationPort());
    CHECK_FALSE(s.waitForConnected(RawClient::kWaitMs));
    CHECK(s.error() == QAbstractSocket::ConnectionRefusedError);
    RawClient c(sim.commandPort()); // the others serve as usual
    c.sendLine("*IDN?");
    CHECK(c.readLine() == kIdn);
}

TEST_CASE("faults: the notification connection dropped, on demand or after a while") {
    SimFixture sim;
    RawClient a(sim.notificationPort());
    a.sendLine("NOT:AXIS0:STATus 1");
    REQUIRE(sim.notification().waitForSubscription("NOT:AXIS0:STATus"));
    // dropConnections closes every notification connection, and the wait with false then shows
    // that a's subscription went away with it.
    sim.notification().dropConnections();
    CHECK(a.waitClosed());
    CHECK(sim.notification().waitForSubscription("NOT:AXIS0:STATus", false));

    // dropAfterMs closes each new connection after about 50 ms; b's connection is recorded as
    // connection 1.
    sim.notification().changeFaults([](sim::Faults& f) { f.dropAfterMs = 50; });
    RawClient b(sim.notificationPort());
    CHECK(b.waitClosed());
    CHECK(sim.notification().transcript().waitForClosed(1));
}

TEST_CASE("faults: notifications pushed at a given rate") {
    SimFixture sim;
    RawClient a(sim.notificationPort());
    RawClient b(sim.notificationPort());
    b.sendLine("NOT:DEV0:TORQ 1");
    REQUIRE(sim.notification().waitForSubscription("NOT:DEV0:TORQ"));

    // The line is pushed again and again, at rate 200, to subscribers of NOT:DEV0:TORQ; a, which
    // has no subscription, gets none of these.
    sim.notification().setPushRate(200, "NOT:DEV0:TORQ 1.25", "NOT:DEV0:TORQ");
    for (int i = 0; i < 5; ++i)
        REQUIRE(b.readLine() == "NOT:DEV0:TORQ 1.25\n");
    // A rate of 0 stops the repeats; END then acts as an ordered marker.
    sim.notification().setPushRate(0, {});
    sim.notification().push("END");
    // Whatever was already on its way comes first.
    QByteArray line;
    while ((line = b.readLine()) == "NOT:DEV0:TORQ 1.25\n") {
    }
    CHECK(line == "END\n");
    // Nothing follows END within 50 ms, so the repeats really did stop.
    CHECK(b.readFor(50).isEmpty());
    CHECK(a.readLine() == "END\n"); // not subscribed: only the broadcast
}
