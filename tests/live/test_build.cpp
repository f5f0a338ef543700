// The table build against the simulated motion server: the exact query-link
// transcript and subscription order of a connect, empty servers, the API
// gates, device and group lists with odd fields, and a build that fails.
#include <doctest/doctest.h>

#include <set>
#include <string>
#include <vector>

#include "live_fixture.h"
#include "support/locked_console.h"

namespace {

// Turns transcript lines into std::strings, in order and with duplicates kept, so they compare
// directly with the string vectors written out in the tests.
std::vector<std::string> texts(const QVector<QByteArray>& lines) {
    std::vector<std::string> out;
    for (const QByteArray& l : lines)
        out.push_back(l.toStdString());
    return out;
}

// One type-A drive, one synchronisation device in alarm, one tandem axis on
// both, one group.
const char* const kSmallModel = R"M({
    "idn": "K,Sim,1,5-16",
    "devices": [
        {"name": "X1", "type": "mitsuservo_type_A", "status": "0", "pos": "10.9", "upos": "1.5",
         "limit_switch": "2", "has_backward_switch": "1", "has_forward_switch": "0"},
        {"name": "SY", "type": "sync", "status": "1", "alarm": "42"}
    ],
    "axes": [
        {"name": "X", "type": "CommonAxis(CNCMovingClient,tandem)", "status": "1", "devices": "0,1",
         "use_correction": "1", "tandem_sync": "1"}
    ],
    "groups": [{"name": "G", "axes": "0"}]
})M";

} // namespace

TEST_CASE("a connect queries and subscribes in the server's order and fills the tables") {
    LockedConsole console;
    LiveFixture f(kSmallModel);
    REQUIRE(f.connect());

    // Connection 1 of the command port is the query link, since each connect opens the command
    // socket first as connection 0. DEV1 is asked for its alarm only because kSmallModel puts it
    // in alarm (status "1"); the API-gate test sets its status to "0" and no DEV1:ALM? appears
    // there.
    CHECK(texts(f.commandLines(1)) == std::vector<std::string>{
                                          "*IDN?",
                                          "SYST:DEVSTOTAL?",
                                          "SYST:AXESTOTAL?",
                                          "DEV0:IDN?",
                                          "DEV0:TYPE?",
                                          "DEV1:IDN?",
                                          "DEV1:TYPE?",
                                          "AXIS0:STAT:IDN?",
                                          "AXIS0:STAT:DEVS?",
                                          "SYST:IGRPSTOTAL?",
                                          "IGRP0:IDN?",
                                          "IGRP0:AXIDXS?",
                                          // Each value once: the set-up asks
                                          // no name or device list again.
                                          "AXIS0:STAT:TYPE?",
                                          "AXIS0:SETTINGS:USECORRECTION?",
                                          "AXIS0:STAT?",
                                          "AXIS0:STAT:TANDEM:SYNC?",
                                          "DEV0:STAT?",
                                          "DEV0:POS?",
                                          "DEV0:UPOS?",
                                          "DEV0:COMP:LSWI:BACK?",
                                          "DEV0:COMP:LSWI:FORW?",
                                          "DEV0:LSWI?",
                                          "DEV1:STAT?",
                                          "DEV1:ALM?",
                                      });
    // Subscriptions go out on connection 0 of the notification port; the synchronisation device
    // DEV1 gets only its status subscription.
    const std::vector<std::string> subscriptions{
        "NOT:AXIS0:UPOSition SMOOTH, 0.000001",
        "NOT:AXIS0:UPOSition:NCOR SMOOTH, 0.000001",
        "NOT:AXIS0:STATus 1",
        "NOT:AXIS0:STATus:TANDEM:SYNC 1",
        "NOT:DEVice0:STATus 1",
        "NOT:DEV0:POS SMOOTH, 0.000001",
        "NOT:DEV0:UPOS SMOOTH, 0.000001",
        "NOT:DEV0:LSWItch 1",
        "NOT:DEVice1:STATus 1",
    };
    // The wait stops once enough lines have arrived, and the exact comparison below then also
    // fails on any extra or reordered line.
    REQUIRE(f.sim.notification().transcript().waitFor(
        [&] { return f.subscriptionLines(0).size() >= int(subscriptions.size()); }));
    CHECK(texts(f.subscriptionLines(0)) == subscriptions);

    ScpiClient& c = f.client();
    REQUIRE(c.devices().size() == 2);
    const Device& x1 = c.devices()[0];
    CHECK(x1.name() == "X1");
    CHECK(x1.type() == DeviceType::ServoTypeA);
    CHECK(x1.status() == DeviceStatus::Ready);
    // X1 has status "0" and no alarm is asked for it, so its alarm stays -1.
    CHECK(x1.alarm() == -1);
    // Each Seen reads right after subscribing, which shows that the observables hand their current
    // value to a new subscriber. The model's pos "10.9" is expected as the integer 10.
    CHECK(Seen<int64_t>(x1.position_observable()).get() == std::vector<int64_t>{10});
    CHECK(Seen<double>(x1.unit_position_observable()).get() == std::vector<double>{1.5});
    // The model's limit_switch "2" is expected as LimitSwitchStatus::Forward on the right-limit
    // observable.
    CHECK(Seen<LimitSwitchStatus>(x1.right_limit_status_observable()).get() ==
          std::vector<LimitSwitchStatus>{LimitSwitchStatus::Forward});
    // has_backward_switch "1" and has_forward_switch "0" give left true and right false, and the
    // build logs that pair exactly once.
    CHECK(x1.has_left_limit_switch);
    CHECK_FALSE(x1.has_right_limit_switch);
    CHECK(console.count("HAS LIMIT SWITCH true false") == 1);
    // The same status text "1" that makes the axis NotReady below makes a device Alarm, and its
    // alarm 42 comes from the DEV1:ALM? reply.
    CHECK(c.devices()[1].status() == DeviceStatus::Alarm);
    CHECK(c.devices()[1].alarm() == 42);

    REQUIRE(c.axes().size() == 1);
    const Axis& x = *c.axis(0);
    CHECK(x.name() == "X");
    CHECK(x.type() == AxisType::Common);
    CHECK(x.moving_api_type() == CommonMovingApiType::HelixTandem);
    CHECK(x.has_tandem_synchronization());
    // use_correction "1" is what adds the UPOSition:NCOR subscription above.
    CHECK(x.used_not_corrected_position_notify());
    CHECK(x.linked_devices() == std::vector<Device*>{&c.devices()[0], &c.devices()[1]});
    // The linked servos leave out the synchronisation device that the linked devices include.
    CHECK(x.linked_servos() == std::vector<Device*>{&c.devices()[0]});
    CHECK(Seen<AxisStatus>(x.status_observable()).get() ==
          std::vector<AxisStatus>{AxisStatus::NotReady});
    CHECK(Seen<bool>(x.tandem_synced_observable()).get() == std::vector<bool>{true});

    REQUIRE(c.groups().size() == 1);
    CHECK(c.group(0)->name() == "G");
    CHECK(c.group(0)->axes_names() == std::vector<std::string>{"X"});
    // The group's index list is logged once during the build.
    CHECK(console.count("indexes 0") == 1);
}

TEST_CASE("a server with no devices and no axes") {
    LiveFixture f(R"M({"idn": "K,Sim,1,5-16", "devices": [], "axes": [], "groups": []})M");
    REQUIRE(f.connect());
    CHECK(f.client().devices().empty());
    CHECK(f.client().axes().empty());
    CHECK(f.client().groups().empty());
    // Runs this thread's queued work before checking that no subscription line was sent.
    LiveFixture::settle();
    CHECK(f.subscriptionLines(0).isEmpty());
}

TEST_CASE("API gates: which queries and subscriptions each version sends") {
    struct Line {
        const char* text;
        // For example, with above 507, DEV0:POS? must be missing at 507 and present from 508.
        int above; // sent when the version is above this
    };
    const Line lines[] = {
        {"NOT:DEVice0:STATus 1", 0},
        {"NOT:AXIS0:STATus 1", 0},
        {"NOT:DEV0:POS SMOOTH, 0.000001", 505},
        {"NOT:DEV0:UPOS SMOOTH, 0.000001", 505},
        {"NOT:DEV0:LSWItch 1", 506},
        {"AXIS0:STAT:TYPE?", 506},
        {"DEV0:POS?", 507},
        {"DEV0:UPOS?", 507},
        {"DEV0:LSWI?", 507},
        {"AXIS0:STAT:TANDEM:SYNC?", 509},
        {"NOT:AXIS0:STATus:TANDEM:SYNC 1", 509},
        {"DEV0:COMP:LSWI:BACK?", 511},
        {"DEV0:COMP:LSWI:FORW?", 511},
        {"AXIS0:SETTINGS:USECORRECTION?", 513},
        {"NOT:AXIS0:UPOSition:NCOR SMOOTH, 0.000001", 513},
        {"SYST:IGRPSTOTAL?", 515},
    };
    // A synchronisation device is asked and subscribed for its status only.
    const std::set<std::string> syncLines{"DEV1:IDN?", "DEV1:TYPE?", "DEV1:STAT?",
                                          "NOT:DEVice1:STATus 1"};
    // Both ends of the range sit just past or on the thresholds: 505 sends only the two status
    // subscriptions of device 0 and axis 0, and 516 sends every line.
    for (int version = 505; version <= 516; ++version) {
        CAPTURE(version);
        LockedConsole quiet;
        LiveFixture f(kSmallModel);
        // version 507 gives the idn "K,Sim,1,5-07", and 516 gives "5-16"; the check below expects
        // api_version to read it back as 507 or 516.
        f.sim.model().setIdn(QString("K,Sim,1,5-%1").arg(version - 500, 2, 10, QChar('0')));
        // Keeping device 1 out of alarm stops DEV1:ALM? being asked, so syncLines covers every
        // line about it.
        f.sim.model().setField(sim::Kind::Device, 1, "status", "0");
        REQUIRE(f.connect());
        CHECK(f.client().api_version() == version);
        // This subscription is sent at every version and comes last in the connect's order, so
        // once it has arrived the subscription transcript is complete.
        REQUIRE(f.sim.notification().transcript().waitForLine("NOT:DEVice1:STATus 1"));
        std::set<std::string> sent;
        // Queries and subscriptions go into one set; only presence counts here, not order.
        for (const QByteArray& l : f.commandLines(1) + f.subscriptionLines(0))
            sent.insert(l.toStdString());
        for (const Line& l : lines) {
            CAPTURE(l.text);
            CHECK((sent.count(l.text) == 1) == (version > l.above));
        }
        // Any line about device 1, in either of its two subscription spellings, must be one of the
        // four status-only lines.
        for (const std::string& l : sent)
            if (l.rfind("DEV1:", 0) == 0 || l.rfind("NOT:DEV1", 0) == 0 ||
                l.rfind("NOT:DEVice1", 0) == 0) {
                CAPTURE(l);
                CHECK(syncLines.count(l) == 1);
            }
        const Axis& x = *f.client().axis(0);
        // Without AXIS0:STAT:TYPE?, which is sent only above 506, the axis type stays Unknown.
        CHECK(x.type() == (version > 506 ? AxisType::Common : AxisType::Unknown));
        CHECK(x.has_tandem_synchronization() == (version > 509));
        // The group count is asked only above 515, so below that the group table stays empty.
        CHECK(f.client().groups().size() == (version > 515 ? 1u : 0u));
    }
}

TEST_CASE("device lists and group lists with empty fields and indexes out of range") {
    LockedConsole quiet;
    LiveFixture f(R"M({
        "idn": "K,Sim,1,5-16",
        "devices": [{"name": "A", "type": "sync"}, {"name": "B", "type": "sync"}, {"name": "C", "type": "sync"}],
        "axes": [{"name": "X", "devices": "0,2"}, {"name": "Y", "devices": "0,,2"}, {"name": "Z", "devices": "1,3"},
                 {"name": "W", "devices": ""}, {"name": "V", "devices": "-1, 1"}],
        "groups": [{"name": "G0", "axes": "0,2"}, {"name": "G1", "axes": "1, 5"}, {"name": "G2", "axes": ""},
                   {"name": "G3", "axes": "0,,1"}, {"name": "G4", "axes": "-1,4"}]
    })M");
    REQUIRE(f.connect());
    ScpiClient& c = f.client();
    // Expected links are pointers into the client's device table, compared by address.
    Device* d = c.devices().data();
    struct AxisRow {
        int axis;
        std::vector<Device*> devices;
    };
    // For axis links, an empty field is skipped ("0,,2" gives 0 and 2), an index outside the three
    // devices is dropped ("1,3" gives 1, "-1, 1" gives 1), spaces are tolerated, and "" gives no
    // device.
    const AxisRow axes[] = {
        {0, {d + 0, d + 2}}, {1, {d + 0, d + 2}}, {2, {d + 1}}, {3, {}}, {4, {d + 1}},
    };
    for (const AxisRow& r : axes) {
        CAPTURE(r.axis);
        CHECK(c.axis(r.axis)->linked_devices() == r.devices);
    }
    struct GroupRow {
        int group;
        std::vector<int> indexes;
        std::vector<std::string> names;
    };
    // Groups keep their indexes as read, including those outside the five axes ("1, 5", "-1,4"),
    // and drop only empty fields. The names list only the axes that exist: "-1,4" names axis 4, V.
    const GroupRow groups[] = {
        {0, {0, 2}, {"X", "Z"}}, {1, {1, 5}, {"Y"}},  {2, {}, {}},
        {3, {0, 1}, {"X", "Y"}}, {4, {-1, 4}, {"V"}},
    };
    REQUIRE(c.groups().size() == 5);
    for (const GroupRow& r : groups) {
        CAPTURE(r.group);
        CHECK(c.group(size_t(r.group))->axes_indexes() == r.indexes);
        CHECK(c.group(size_t(r.group))->axes_names() == r.names);
    }
}

TEST_CASE("a build reply that is not a number closes the client and announces no tables") {
    struct Row {
        const char* query;
        bool afterCounts;
    };
    // afterCounts marks a failure that comes after SYST:DEVSTOTAL?, which leaves the group table
    // emptied; a failure at that first count leaves the first build's group in place.
    const Row rows[] = {
        {"SYST:DEVSTOTAL?", false}, {"AXIS0:STAT:DEVS?", true}, {"IGRP0:AXIDXS?", true},
        {"AXIS0:STAT?", true},      {"DEV1:ALM?", true},
    };
    for (const Row& r : rows) {
        CAPTURE(r.query);
        LockedConsole console;
        LiveFixture f(kSmallModel);
        // The first build must succeed so that the second one starts from full tables.
        REQUIRE(f.connect()); // a first build leaves a group behind
        REQUIRE(f.client().groups().size() == 1);
        // The simulator answers this one query with text that is not a number, so the second build
        // fails at it.
        f.sim.model().setReply(r.query, "many");
        const int tables = f.tablesOnGui;
        // Clearing the worker's event log makes the "tables" count below cover only the failing
        // open.
        f.w.ev.clear();
        // Opens directly, since connect() would wait for tables that never come.
        f.w.open(f.sim.commandPort(), f.sim.notificationPort(), f.sim.jsonApiPort());
        LiveFixture::settle();
        CHECK(f.tablesOnGui == tables);
        CHECK(f.w.ev.count("tables") == 0);
        CHECK_FALSE(f.client().isConnected());
        CHECK(console.count("Exception in ScpiClient::openConnection: ") == 1);
        CHECK(f.client().devices().empty());
        CHECK(f.client().axes().empty());
        // Devices and axes are emptied in every row; only the group table depends on where the
        // build failed.
        CHECK(f.client().groups().size() == (r.afterCounts ? 0u : 1u));
    }
}

TEST_CASE("a client on the GUI thread itself fills and empties its tables at once") {
    LockedConsole quiet;
    SimFixture sim(kSmallModel);
    ScpiClient client;
    int tables = 0;
    // With no receiver object the slot is a direct connection, so the count is already updated
    // when openConnection returns.
    QObject::connect(&client, &ScpiClient::tables_inited, [&] { ++tables; });
    client.openConnection("127.0.0.1", sim.commandPort(), sim.notificationPort(),
                          sim.jsonApiPort());
    CHECK(tables == 1);
    CHECK(client.devices().size() == 2);
    CHECK(client.axes().size() == 1);
    CHECK(client.groups().size() == 1);
    client.closeConnection();
    CHECK(client.devices().empty());
    CHECK(client.axes().empty());
    // Closing empties devices and axes but leaves the group table as it was.
    CHECK(client.groups().size() == 1);
}
