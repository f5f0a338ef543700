#include "raw_client.h"
#include "support/sim_fixture.h"

TEST_CASE("notification port: subscriptions are recorded and a last word 0 unsubscribes") {
    SimFixture sim;
    sim::NotificationServer& n = sim.notification();
    RawClient a(sim.notificationPort());
    RawClient b(sim.notificationPort());

    a.sendLine("NOT:AXIS0:STATus 1");
    a.sendLine("NOT:AXIS0:UPOSition SMOOTH, 0.000001");
    b.sendLine("NOT:DEV0:TORQ 1");
    REQUIRE(n.waitForSubscription("NOT:DEV0:TORQ"));
    REQUIRE(n.waitForSubscription("NOT:AXIS0:UPOSition"));
    CHECK(n.subscriptions() == QStringList{"NOT:AXIS0:STATus", "NOT:AXIS0:UPOSition", "NOT:DEV0:TORQ"});
    CHECK(n.transcript().lines(0) == QVector<QByteArray>{"NOT:AXIS0:STATus 1", "NOT:AXIS0:UPOSition SMOOTH, 0.000001"});

    SUBCASE("pushes reach every connection or only the subscribers") {
        n.pushTo("NOT:AXIS0:STATus", "NOT:AXIS0:STATus 2");
        n.push("NOT:SYST:MSGCHAN hello  world");
        // Keys match exactly: another spelling of the key is not the same subscription.
        n.pushTo("NOT:AXIS0:STATUS", "NOT:AXIS0:STATUS 9");
        n.pushTo("NOT:DEV0:TORQ", "NOT:DEV0:TORQ -1.5");
        CHECK(a.readLine() == "NOT:AXIS0:STATus 2\n");
        CHECK(a.readLine() == "NOT:SYST:MSGCHAN hello  world\n");
        CHECK(b.readLine() == "NOT:SYST:MSGCHAN hello  world\n");
        CHECK(b.readLine() == "NOT:DEV0:TORQ -1.5\n");
        CHECK(a.readFor(50).isEmpty());
    }

    SUBCASE("a value pushed for a key reaches it in the subscriber's spelling") {
        n.pushValue("NOT:AXIS0:UPOS", "1.500000");
        CHECK(a.readLine() == "NOT:AXIS0:UPOSition 1.500000\n");
        CHECK(b.readFor(50).isEmpty());
    }

    SUBCASE("unsubscribing, and closing a connection, end its subscriptions") {
        b.sendLine("NOT:DEV0:TORQ 0");
        REQUIRE(n.waitForSubscription("NOT:DEV0:TORQ", false));
        n.pushTo("NOT:DEV0:TORQ", "NOT:DEV0:TORQ 3");
        n.push("END");
        CHECK(b.readLine() == "END\n");
        CHECK(n.transcript().lines(1) == QVector<QByteArray>{"NOT:DEV0:TORQ 1", "NOT:DEV0:TORQ 0"});

        a.socket().disconnectFromHost();
        REQUIRE(n.waitForSubscription("NOT:AXIS0:STATus", false));
        CHECK(n.subscriptions().isEmpty());
    }
}
