// Live values from the server's notifications, delivered on the GUI thread:
// the alarm rule both ways, the limit state, positions, tandem words, status
// words, lines without a value, and a silent alarm query.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include <QRegularExpression>
#include <QThread>

#include "live_fixture.h"
#include "support/locked_console.h"

namespace {

// One type-A drive on one tandem axis.
const char* const kModel = R"M({
    "idn": "K,Sim,1,5-16",
    "devices": [{"name": "X1", "type": "mitsuservo_type_A", "status": "0", "alarm": "42"}],
    "axes": [{"name": "X", "type": "CommonAxis(CNCMovingClient,tandem)", "status": "0", "devices": "0",
              "tandem_sync": "0"}],
    "groups": []
})M";

// Each test starts connected. Construction fails the test unless connect() succeeds and the
// simulator's notification transcript shows the tandem sync line, so the Seen recorders built
// afterwards begin from the values already published.
struct Connected : LiveFixture {
    Connected() : LiveFixture(kModel) {
        REQUIRE(connect());
        REQUIRE(sim.notification().transcript().waitForLine("NOT:AXIS0:STATus:TANDEM:SYNC 1"));
    }
    Device& dev() { return client().devices()[0]; }
    Axis& axis() { return *client().axes()[0]; }
    void push(const char* line) { sim.notification().push(line); }
};

} // namespace

// The model's device starts at status "0" and alarm "42". The initial Ready publishes -1. Status 1
// becomes Alarm and the query answers 42. Status 0 publishes -1 again. After the reply is set to
// "E7", status 1 asks again, but the answer is not a number, so -1 is published and the console
// logs it once. Each waitFor count includes the value delivered on subscribing.
TEST_CASE("alarm rule: Alarm asks for the code, any other status publishes -1") {
    LockedConsole console;
    Connected f;
    Seen<DeviceStatus> status(f.dev().status_observable());
    Seen<int> alarm(f.dev().alarm_observable());
    std::vector<bool> onGui;
    auto s = f.dev().alarm_observable().subscribe(
        [&](int) { onGui.push_back(QThread::currentThread() == qApp->thread()); });

    f.push("NOT:DEVice0:STATus 1");
    REQUIRE(alarm.waitFor(2));
    f.push("NOT:DEVice0:STATus 0");
    REQUIRE(alarm.waitFor(3));
    f.sim.model().setReply("DEV0:ALM?", "E7");
    f.push("NOT:DEVice0:STATus 1");
    REQUIRE(alarm.waitFor(4));
    CHECK(status.get() == std::vector<DeviceStatus>{DeviceStatus::Ready, DeviceStatus::Alarm,
                                                    DeviceStatus::Ready, DeviceStatus::Alarm});
    CHECK(alarm.get() == std::vector<int>{-1, 42, -1, -1});
    CHECK(console.count("Alarm code of device 0 is not a number") == 1);
    // The first entry is the current value delivered inside subscribe, so it shows that the test
    // body itself runs on the GUI thread. The other three entries come from notifications.
    CHECK(onGui == std::vector<bool>{true, true, true, true});
    s.unsubscribe();
}

TEST_CASE("notification words: limit state, positions, status and tandem") {
    LockedConsole console;
    Connected f;
    Seen<LimitSwitchStatus> left(f.dev().left_limit_status_observable());
    Seen<LimitSwitchStatus> right(f.dev().right_limit_status_observable());
    Seen<int64_t> pulses(f.dev().position_observable());
    Seen<double> units(f.dev().unit_position_observable());
    Seen<AxisStatus> axisStatus(f.axis().status_observable());
    Seen<double> axisPos(f.axis().position_observable());
    Seen<bool> tandem(f.axis().tandem_synced_observable());

    // 2.9 truncates to 2, so the three lines give Both, Backward and Forward after the initial
    // Unknown. Each value reaches the left side before the right, so waiting on right covers left
    // too.
    for (const char* line : {"NOT:DEV0:LSWItch 10", "NOT:DEV0:LSWItch 1", "NOT:DEV0:LSWItch 2.9"})
        f.push(line);
    REQUIRE(right.waitFor(4));
    const std::vector<LimitSwitchStatus> limits{LimitSwitchStatus::Unknown, LimitSwitchStatus::Both,
                                                LimitSwitchStatus::Backward,
                                                LimitSwitchStatus::Forward};
    CHECK(left.get() == limits);
    CHECK(right.get() == limits);

    for (const char* line : {"NOT:DEV0:POS 123.9", "NOT:DEV0:POS -123.9", "NOT:DEV0:POS nan",
                             "NOT:DEV0:POS 1e30", "NOT:DEV0:POS x", "NOT:DEV0:POS  7"})
        f.push(line);
    // There are seven values for six lines because every line publishes. A word that is not a
    // number or does not fit in int64 (nan, 1e30, x, the empty word) publishes 0, while 123.9 and
    // -123.9 truncate toward zero.
    REQUIRE(pulses.waitFor(7));
    CHECK(pulses.get() ==
          std::vector<int64_t>{0, 123, -123, 0, 0, 0, 0}); // a double blank: an empty word

    for (const char* line : {"NOT:DEV0:UPOS 2.5", "NOT:DEV0:UPOS inf", "NOT:AXIS0:UPOSition -1.25",
                             "NOT:AXIS0:UPOSition 1e999"})
        f.push(line);
    // The device lines were pushed first, so three axis values mean the unit positions are in as
    // well. inf and the overflowing 1e999 each publish 0.0.
    REQUIRE(axisPos.waitFor(3));
    CHECK(units.get() == std::vector<double>{0.0, 2.5, 0.0});
    CHECK(axisPos.get() == std::vector<double>{0.0, -1.25, 0.0});

    for (const char* line : {"NOT:AXIS0:STATus 1.7", "NOT:AXIS0:STATus 2", "NOT:AXIS0:STATus -0.5",
                             "NOT:AXIS0:STATus 3e9", "NOT:AXIS0:STATus 2", "NOT:AXIS0:STATus 2.4"})
        f.push(line);
    // Starting from Ready, the words read as follows: 1.7 as 1 (NotReady), 2 (Unknown), -0.5 as 0
    // (Ready), 3e9 (Ready), then 2 and 2.4 (Unknown).
    REQUIRE(axisStatus.waitFor(7));
    CHECK(axisStatus.get() == std::vector<AxisStatus>{AxisStatus::Ready, AxisStatus::NotReady,
                                                      AxisStatus::Unknown, AxisStatus::Ready,
                                                      AxisStatus::Ready, AxisStatus::Unknown,
                                                      AxisStatus::Unknown});
    // The console shows a status when it changes, not every repeat of it.
    CHECK(console.count("status: 0 ") == 4);
    // Four changes are logged: 1.7, 2, -0.5 and the second 2. 3e9 repeats Ready and 2.4 repeats
    // Unknown, so neither is printed.
    CHECK(console.count("status: 0 1.7") == 1);
    CHECK(console.count("status: 0 3e9") == 0);
    CHECK(console.count("status: 0 2.4") == 0);

    for (const char* line : {"NOT:AXIS0:STATus:TANDEM:SYNC 3", "NOT:AXIS0:STATus:TANDEM:SYNC yes",
                             "NOT:AXIS0:STATus:TANDEM:SYNC 0"})
        f.push(line);
    // Any nonzero integer reads as true. "yes" is rejected with one console line and publishes
    // nothing, so three values cover the initial false, 3 and 0.
    REQUIRE(tandem.waitFor(3));
    CHECK(tandem.get() == std::vector<bool>{false, true, false});
    CHECK(console.count("Tandem notification of axis 0") == 1);
}

TEST_CASE("a notification without a value word publishes nothing") {
    Connected f;
    Seen<DeviceStatus> status(f.dev().status_observable());
    Seen<int> alarm(f.dev().alarm_observable());
    Seen<double> axisPos(f.axis().position_observable());
    f.push("NOT:DEVice0:STATus");
    f.push("NOT:AXIS0:UPOSition ");
    f.push("NOT:AXIS0:UPOSition 4");
    // A line with no value word, or with only an empty word after a trailing blank, is dropped.
    // Awaiting the later UPOSition 4 makes sure both earlier lines were handled before the counts
    // are checked at one value each.
    REQUIRE(axisPos.waitFor(2));
    CHECK(status.size() == 1);
    CHECK(alarm.size() == 1);
    CHECK(axisPos.get() == std::vector<double>{0.0, 4.0});
}

TEST_CASE(
    "a silent alarm query: alarm -1 once the time-out passes, and the GUI thread carries on") {
    LockedConsole console;
    Connected f;
    Seen<int> alarm(f.dev().alarm_observable());
    Seen<double> axisPos(f.axis().position_observable());
    // The simulator never answers the alarm query. With 300 ms reply waits the query times out, -1
    // is published and one failure is logged, while the axis position pushed after it still
    // arrives.
    f.sim.command().changeFaults(
        [](sim::Faults& x) { x.silent = QRegularExpression("^DEV0:ALM\\?$"); });
    // The reply never comes: a short wait is as good as the product's.
    f.setReplyWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    f.push("NOT:DEVice0:STATus 1");
    f.push("NOT:AXIS0:UPOSition 3");
    REQUIRE(alarm.waitFor(2));
    CHECK(alarm.get().back() == -1);
    CHECK(console.count("Alarm query of device 0 failed") == 1);
    REQUIRE(axisPos.waitFor(2));

    // An empty expression clears the silent fault. The next status 1 asks again and gets the
    // model's alarm 42, so a timed-out query leaves the link usable.
    f.sim.command().changeFaults([](sim::Faults& x) { x.silent = QRegularExpression(); });
    f.push("NOT:DEVice0:STATus 1");
    REQUIRE(alarm.waitFor(3));
    CHECK(alarm.get().back() == 42); // the query link came back
}

TEST_CASE("an alarm query held back: later lines run meanwhile, and a newer status wins over its "
          "late answer") {
    LockedConsole console;
    Connected f;
    Seen<DeviceStatus> status(f.dev().status_observable());
    Seen<int> alarm(f.dev().alarm_observable());
    Seen<double> axisPos(f.axis().position_observable());
    // The first alarm query waits for a reply the simulator holds until the
    // test releases it (well inside the query's own time-out).
    f.sim.command().changeFaults(
        [](sim::Faults& x) { x.holdOnly = QRegularExpression("^DEV0:ALM\\?$"); });
    // Only the first DEV0:ALM? reply is held. Status 1 starts that query; the axis position still
    // arrives while alarm keeps just its initial value.
    f.push("NOT:DEVice0:STATus 1");
    f.push("NOT:AXIS0:UPOSition 3");
    REQUIRE(axisPos.waitFor(2));
    REQUIRE(QTest::qWaitFor([&] { return f.sim.command().heldReplies() == 1; }, scaledMs(20000)));
    CHECK(alarm.size() == 1); // the GUI thread went on without the code

    // A newer status before the late answer: its -1 stands.
    f.push("NOT:DEVice0:STATus 0");
    // Status 0 publishes -1 while the held query is still open.
    REQUIRE(alarm.waitFor(2));
    f.sim.command().changeFaults([](sim::Faults& x) { x = sim::Faults(); });
    f.sim.model().setReply("DEV0:ALM?", "43");
    // Asked behind the held one (its status seen, so its query waits in
    // line): its answer comes after the late one.
    f.push("NOT:DEVice0:STATus 1");
    // Status 1 sends a second query, which will answer 43. Four statuses are seen, but alarm stays
    // at two values because both queries are still pending.
    REQUIRE(status.waitFor(4));
    CHECK(alarm.size() == 2);
    // Releasing the one held reply delivers it first, yet it publishes nothing because a newer
    // status followed its query. The third value is 43 from the second query, and exactly two
    // queries were sent.
    CHECK(f.sim.command().releaseHeld() == 1);
    REQUIRE(alarm.waitFor(3));
    CHECK(f.sim.command().heldReplies() == 0);
    const std::vector<int> seen = alarm.get();
    CHECK(std::vector<int>(seen.begin() + 1, seen.end()) == std::vector<int>{-1, 43});
    CHECK(f.sim.command().transcript().count("DEV0:ALM?") == 2);
}
