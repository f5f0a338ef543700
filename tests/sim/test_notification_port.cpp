/*
 * Tests the simulator's notification server over raw connections. A client subscribes by sending a
 * key followed by parameters, and a line whose last word is 0 ends that subscription. Pushes go
 * either to every connection or only to subscribers of an exact key, and pushValue writes under
 * the subscriber's own spelling of the key. A flood mode writes generated values for the
 * subscribed live keys in turn; floodValue, the function that picks a value by the key's kind, is
 * also checked directly.
 */
#include "raw_client.h"
#include "support/sim_fixture.h"

#include <QMap>
#include <QSet>

TEST_CASE("notification port: subscriptions are recorded and a last word 0 unsubscribes") {
    SimFixture sim;
    sim::NotificationServer& n = sim.notification();
    RawClient a(sim.notificationPort());
    RawClient b(sim.notificationPort());

    // a's lines are handled in order, so waiting for its later key also covers NOT:AXIS0:STATus.
    a.sendLine("NOT:AXIS0:STATus 1");
    a.sendLine("NOT:AXIS0:UPOSition SMOOTH, 0.000001");
    b.sendLine("NOT:DEV0:TORQ 1");
    REQUIRE(n.waitForSubscription("NOT:DEV0:TORQ"));
    REQUIRE(n.waitForSubscription("NOT:AXIS0:UPOSition"));
    // The subscriptions are listed by key alone, without their parameters.
    CHECK(n.subscriptions() ==
          QStringList{"NOT:AXIS0:STATus", "NOT:AXIS0:UPOSition", "NOT:DEV0:TORQ"});
    // Transcript 0 holds a's lines exactly as sent, parameters included.
    CHECK(n.transcript().lines(0) ==
          QVector<QByteArray>{"NOT:AXIS0:STATus 1", "NOT:AXIS0:UPOSition SMOOTH, 0.000001"});

    SUBCASE("pushes reach every connection or only the subscribers") {
        // pushTo reaches only subscribers of that exact key, whereas push goes to every
        // connection.
        n.pushTo("NOT:AXIS0:STATus", "NOT:AXIS0:STATus 2");
        n.push("NOT:SYST:MSGCHAN hello  world");
        // Keys match exactly: another spelling of the key is not the same subscription.
        n.pushTo("NOT:AXIS0:STATUS", "NOT:AXIS0:STATUS 9");
        n.pushTo("NOT:DEV0:TORQ", "NOT:DEV0:TORQ -1.5");
        CHECK(a.readLine() == "NOT:AXIS0:STATus 2\n");
        CHECK(a.readLine() == "NOT:SYST:MSGCHAN hello  world\n");
        CHECK(b.readLine() == "NOT:SYST:MSGCHAN hello  world\n");
        CHECK(b.readLine() == "NOT:DEV0:TORQ -1.5\n");
        // a receives nothing for the STATUS spelling.
        CHECK(a.readFor(50).isEmpty());
    }

    SUBCASE("a value pushed for a key reaches it in the subscriber's spelling") {
        // The line carries a's spelling, UPOSition, not the one passed in, and b has no matching
        // subscription.
        n.pushValue("NOT:AXIS0:UPOS", "1.500000");
        CHECK(a.readLine() == "NOT:AXIS0:UPOSition 1.500000\n");
        CHECK(b.readFor(50).isEmpty());
    }

    SUBCASE("unsubscribing, and closing a connection, end its subscriptions") {
        b.sendLine("NOT:DEV0:TORQ 0");
        REQUIRE(n.waitForSubscription("NOT:DEV0:TORQ", false));
        n.pushTo("NOT:DEV0:TORQ", "NOT:DEV0:TORQ 3");
        // Pushes go out in order, so seeing END first proves that the TORQ 3 push never reached b.
        n.push("END");
        CHECK(b.readLine() == "END\n");
        // Transcript 1 keeps both b's subscribe line and its unsubscribe line.
        CHECK(n.transcript().lines(1) == QVector<QByteArray>{"NOT:DEV0:TORQ 1", "NOT:DEV0:TORQ 0"});

        // Closing a ends both of its subscriptions at once.
        a.socket().disconnectFromHost();
        REQUIRE(n.waitForSubscription("NOT:AXIS0:STATus", false));
        CHECK(n.subscriptions().isEmpty());
    }
}

TEST_CASE("notification port: a flood writes live values for the subscribed keys only") {
    SimFixture sim;
    sim::NotificationServer& n = sim.notification();
    RawClient a(sim.notificationPort());
    // The client's spellings; the group key is one the flood leaves alone.
    a.sendLine("NOT:DEVice0:STATus 1");
    a.sendLine("NOT:DEV0:UPOS SMOOTH, 0.000001");
    a.sendLine("NOT:DEV0:LSWItch 1");
    a.sendLine("NOT:IGRP0:STATus 1");
    REQUIRE(n.waitForSubscription("NOT:IGRP0:STATus"));

    // Sixty lines are read while the flood runs; the server's count of lines sent must be at least
    // that many.
    n.setFlood(5000);
    QList<QByteArray> lines;
    for (int i = 0; i < 60; ++i) {
        lines << a.readLine();
        REQUIRE(lines.last().endsWith('\n'));
    }
    n.setFlood(0);
    CHECK(n.floodLinesSent() >= 60);

    QMap<QString, int> perKey;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        // Each flood line holds exactly a key and a value.
        REQUIRE(words.size() == 2);
        const QString key = QString::fromUtf8(words[0]);
        ++perKey[key];
        if (key == "NOT:DEVice0:STATus")
            CHECK(words[1] != "1"); // never Alarm
        if (key == "NOT:DEV0:LSWItch")
            CHECK(QList<QByteArray>{"0", "1", "2", "10"}.contains(words[1]));
        if (key == "NOT:DEV0:UPOS")
            CHECK(words[1].contains('.'));
    }
    // Each subscribed live key takes its turn; the group status gets nothing.
    CHECK(perKey.keys() == QStringList{"NOT:DEV0:LSWItch", "NOT:DEV0:UPOS", "NOT:DEVice0:STATus"});
    // perKey is sorted by key, so first and last are two of the three counts; with 60 lines in
    // turns of three keys, each count is about 20.
    CHECK(qAbs(perKey.first() - perKey.last()) <= 1);
}

TEST_CASE("notification port: flood values by kind") {
    using N = sim::NotificationServer;
    // The turn number shows up in the message and drives the status cycle; group statuses get no
    // value.
    CHECK(N::floodValue("NOT:AXIS3:STATus:TANDEM:SYNC", 0) == "1");
    CHECK(N::floodValue("NOT:SYST:MSGCHAN", 7) == "flood message 7");
    CHECK(N::floodValue("NOT:IGRP0:STATus", 0).isEmpty());
    CHECK(N::floodValue("NOT:DEV1:TORQ", 0) == "0.00");
    // Statuses cycle through everything but Alarm (1).
    QSet<QByteArray> statuses;
    // Six turns cover the cycle twice, giving exactly the three statuses other than Alarm.
    for (quint64 turn = 0; turn < 6; ++turn)
        statuses << N::floodValue("NOT:DEV1:STAT", turn);
    CHECK(statuses == QSet<QByteArray>{"0", "2", "3"});
    // Positions are the time of writing: pulses in microseconds, units in
    // seconds with six decimals, on the same clock.
    const qint64 pulses = N::floodValue("NOT:DEV1:POS", 0).toLongLong();
    const double units = N::floodValue("NOT:AXIS0:UPOSition:NCOR", 0).toDouble();
    // The unit value is taken after the pulse value, so in microseconds it is not smaller; the 60
    // s bound leaves room for a slow machine.
    CHECK(units * 1e6 >= double(pulses));
    CHECK(units * 1e6 - double(pulses) < 60e6);
    CHECK(N::floodValue("NOT:DEV1:UPOS", 0).split('.').value(1).size() == 6);
}
