// The live objects and tables on their own, without a server: initial values,
// the limit-switch rule, shared subjects of copied devices, the parameter map
// and its lock, the servo filter, and the tables' accessors, hand-over and
// generations.
#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QVariant>
#include <QVector>

#include "link/LiveTables.h"

namespace {

// Reads an observable's current value by subscribing, which delivers that value at once, and then
// unsubscribing straight away. T stays value-initialized if nothing is delivered.
template <typename T> T current(const krx::observable<T>& o) {
    T value{};
    o.subscribe([&](T v) { value = v; }).unsubscribe();
    return value;
}

// Builds a table set with no client. Devices and axes get their position as index, and every set
// gets one group named "g".
LiveTableSet tables(const std::vector<std::pair<std::string, std::string>>& devices,
                    const std::vector<std::string>& axes) {
    LiveTableSet set;
    for (size_t i = 0; i < devices.size(); ++i)
        set.devices.emplace_back(nullptr, static_cast<int>(i), devices[i].first, devices[i].second);
    for (size_t i = 0; i < axes.size(); ++i)
        set.axes.push_back(std::make_unique<Axis>(nullptr, static_cast<int>(i), axes[i]));
    set.groups.emplace_back(nullptr, 0, "g");
    return set;
}

} // namespace

TEST_CASE("new objects report their initial values") {
    // The type text "mitsuservo_type_A" maps to ServoTypeA, which has a parameter table. A default
    // Device has index -1, no client and Unknown type.
    const Device d(nullptr, 2, std::string("X1"), std::string("mitsuservo_type_A"));
    CHECK(current(d.status_observable()) == DeviceStatus::Unknown);
    CHECK(current(d.alarm_observable()) == 0);
    CHECK(current(d.position_observable()) == 0);
    CHECK(current(d.unit_position_observable()) == 0.0);
    CHECK(current(d.left_limit_status_observable()) == LimitSwitchStatus::Unknown);
    CHECK(current(d.right_limit_status_observable()) == LimitSwitchStatus::Unknown);
    CHECK(d.index() == 2);
    CHECK(d.type() == DeviceType::ServoTypeA);
    CHECK(d.has_parameter_table());
    CHECK_FALSE(d.has_left_limit_switch);

    const Device none;
    CHECK(none.index() == -1);
    CHECK(none.client() == nullptr);
    CHECK(none.type() == DeviceType::Unknown);

    Axis a(nullptr, 1, "X");
    CHECK(current(a.status_observable()) == AxisStatus::Unknown);
    CHECK(current(a.position_observable()) == 0.0);
    CHECK(current(a.position_not_corrected_observable()) == 0.0);
    CHECK(current(a.tandem_synced_observable()) == false);
    CHECK(a.type() == AxisType::Unknown);
    CHECK(a.moving_api_type() == CommonMovingApiType::None);
    CHECK(a.motionType() == AxisMotion::Linear);
    CHECK(a.defaultRpm() == 0.0);
    // The temporary axis lives to the end of the full expression, so equal addresses show that two
    // axes hand out one shared settings object.
    CHECK(&a.calcSettings() == &Axis(nullptr, 0, "Y").calcSettings());

    const Group g(nullptr, 3, "G");
    CHECK(g.type() == GroupType::Unknown);
    CHECK(g.axes_names().empty());
}

TEST_CASE("a limit-switch value reaches both sides, and the tandem flag reads an integer") {
    Device d(nullptr, 0, QString("X"), DeviceType::ServoTypeB);
    struct Row {
        int value;
        LimitSwitchStatus state;
    };
    // 10 maps to Both, 1 to Backward, 2 to Forward and 0 to Unknown, and 266 reads as 10 does.
    const Row rows[] = {{10, LimitSwitchStatus::Both},
                        {1, LimitSwitchStatus::Backward},
                        {2, LimitSwitchStatus::Forward},
                        {0, LimitSwitchStatus::Unknown},
                        {256 + 10, LimitSwitchStatus::Both}};
    for (const Row& r : rows) {
        CAPTURE(r.value);
        std::vector<LimitSwitchStatus> order;
        auto l = d.left_limit_status_observable().subscribe([&](LimitSwitchStatus) {});
        auto sl = d.left_limit_status_observable().subscribe(
            [&](LimitSwitchStatus s) { order.push_back(s); });
        auto sr = d.right_limit_status_observable().subscribe(
            [&](LimitSwitchStatus s) { order.push_back(s); });
        // Subscribing delivered the current values into order, so they are cleared before the
        // update. The expected pair then shows that each value reaches both sides.
        order.clear();
        d.update_limit_switch_status(r.value);
        CHECK(order == std::vector<LimitSwitchStatus>{r.state, r.state});
        sl.unsubscribe();
        sr.unsubscribe();
        l.unsubscribe();
    }

    Axis a(nullptr, 0, "X");
    // "3" reads as true. "yes" throws std::runtime_error and leaves the published value as it was.
    a.update_tandem_synced("3");
    CHECK(current(a.tandem_synced_observable()) == true);
    a.update_tandem_synced("0");
    CHECK(current(a.tandem_synced_observable()) == false);
    CHECK_THROWS_AS(a.update_tandem_synced("yes"), std::runtime_error);
    CHECK(current(a.tandem_synced_observable()) == false);
}

TEST_CASE("copies of a device share its subjects and copy its parameters") {
    Device original(nullptr, 4, std::string("X"), std::string("mitsuservo_type_A"));
    original.setParamValue("PA01", "1000");
    original.has_right_limit_switch = true;
    std::vector<int64_t> seen;
    auto s = original.position_observable().subscribe([&](int64_t v) { seen.push_back(v); });

    std::vector<Device> copies{original};
    Device moved(std::move(copies.front()));
    Device assigned;
    assigned = moved;
    // seen gets 0 on subscribing, then 5 from the moved-from element and 6 from the assigned copy.
    // Moving and assigning keep the subject handles, so every copy publishes to the original's
    // subscribers.
    copies.front().update_position(5); // a moved-from device still publishes to the same subjects
    assigned.update_position(6);
    CHECK(seen == std::vector<int64_t>{0, 5, 6});
    CHECK(current(original.position_observable()) == 6);

    // As a queued signal carries it.
    const QVariant carried = QVariant::fromValue(QVector<Device>{assigned});
    // A device copied into a QVariant still publishes to the same subscribers.
    carried.value<QVector<Device>>().front().update_position(8);
    CHECK(seen.back() == 8);

    CHECK(assigned.index() == 4);
    CHECK(assigned.has_right_limit_switch);
    CHECK(assigned.getParamValue("PA01") == "1000");
    // Parameters, unlike subjects, are copied: a write to assigned leaves the original and the
    // moved device at 1000.
    assigned.setParamValue("PA01", "7");
    CHECK(original.getParamValue("PA01") == "1000");
    CHECK(moved.getParamValue("PA01") == "1000");
}

TEST_CASE("the parameter map adds nothing on reading and takes writes from another thread") {
    Device d(nullptr, 0, std::string("X"), std::string("mitsuservo_type_A"));
    // Reading a missing key returns an empty string without adding the key. Writing an existing
    // key replaces its value, so the count stays 1.
    CHECK(d.getParamValue("PA09").isEmpty());
    CHECK(d.getParamValuesCount() == 0);
    d.setParamValue("PA01", "1");
    d.setParamValue("PA01", "2");
    CHECK(d.getParamValue("PA01") == "2");
    CHECK(d.getParamValuesCount() == 1);

    std::atomic<bool> done{false};
    // The writer cycles through P0 to P49 2000 times while this thread keeps reading and copying
    // the device. No checked value depends on how the two interleave.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            d.setParamValue(QString("P%1").arg(i % 50), QString::number(i));
        done = true;
    });
    int reads = 0;
    while (!done) {
        d.getParamValue("P7");
        Device copy = d;
        reads += copy.getParamValuesCount() >= 0;
    }
    writer.join();
    // The writer's 50 keys plus PA01 make 51. The last write to P49 is i = 1999, since 1999 % 50
    // is 49.
    CHECK(d.getParamValuesCount() == 51);
    CHECK(d.getParamValue("P49") == "1999");
}

TEST_CASE("an axis's servos are its linked servo devices, in order") {
    std::vector<Device> devs;
    devs.emplace_back(nullptr, 0, std::string("sync"), std::string("sync"));
    devs.emplace_back(nullptr, 1, std::string("B"), std::string("mitsuservo_type_B"));
    devs.emplace_back(nullptr, 2, std::string("cnc"), std::string("movrixcnc"));
    devs.emplace_back(nullptr, 3, std::string("sim"), std::string("simulator_servo"));
    Axis a(nullptr, 0, "X");
    // devices_for_indexes keeps the given order and drops 4 and -1, which fall outside the four
    // devices. linked_servos then keeps only the servo types, simulator_servo and
    // mitsuservo_type_B.
    a.setLinkedDevices(live::devices_for_indexes(devs, {3, 0, 1, 4, -1, 2}));
    CHECK(a.linked_devices() == std::vector<Device*>{&devs[3], &devs[0], &devs[1], &devs[2]});
    CHECK(a.linked_servos() == std::vector<Device*>{&devs[3], &devs[1]});
}

TEST_CASE("table accessors") {
    LiveTables t;
    t.install(tables({{"A", "sync"}, {"B", "sync"}, {"A", "mitsuservo_type_A"}}, {"X", "Y", "Z"}));
    // get_device_no matches names case-sensitively and returns the first match, so the duplicate A
    // resolves to 0 and "a" to -1.
    CHECK(t.get_device_no("A") == 0);
    CHECK(t.get_device_no("B") == 1);
    CHECK(t.get_device_no("a") == -1);
    CHECK(t.get_device("B") == &t.devices()[1]);
    CHECK(t.get_device("none") == nullptr);
    CHECK(&t.dev(2) == &t.devices()[2]);
    CHECK(t.device(1) == &t.devices()[1]);
    CHECK(t.group(0)->name() == "g");
    CHECK(t.axis(2)->name() == "Z");
    // axis() checks its index and throws std::out_of_range both for -1 and for an index equal to
    // the size.
    CHECK_THROWS_WITH_AS(t.axis(-1), "axis index out of range", std::out_of_range);
    CHECK_THROWS_WITH_AS(t.axis(3), "axis index out of range", std::out_of_range);
    // The out-of-range indexes 5 and -1 are skipped, and the remaining names keep the given order.
    CHECK(live::names_for_axes_by_index(t.axes(), {2, 5, -1, 0}) ==
          std::vector<std::string>{"Z", "X"});
}

TEST_CASE("installing moves the objects, and emptying and installing change the generation") {
    LiveTables t;
    const uint64_t g0 = t.generation();
    LiveTableSet fresh = tables({{"A", "sync"}, {"B", "mitsuservo_type_A"}}, {"X"});
    // b and x point into the set before install. Moving the vectors keeps their buffers, so after
    // install these pointers, and the axis's linked device, refer to the installed objects.
    Device* b = &fresh.devices[1];
    Axis* x = fresh.axes[0].get();
    fresh.axes[0]->setLinkedDevices({b});
    t.install(std::move(fresh));
    const uint64_t g1 = t.generation();
    CHECK(g1 != g0);
    CHECK(&t.devices()[1] == b); // pointers taken during the build stay valid
    CHECK(t.axes()[0].get() == x);
    CHECK(t.axes()[0]->linked_devices().front() == &t.devices()[1]);

    // with_device runs the callback only when the generation matches the current one and the index
    // is in range. Otherwise it returns false without calling the callback.
    CHECK(t.with_device(g1, 1, [](Device& d) { d.setParamValue("PA01", "5"); }));
    CHECK(t.devices()[1].getParamValue("PA01") == "5");
    CHECK_FALSE(t.with_device(g1, 2, [](Device&) { FAIL("out of range"); }));
    CHECK_FALSE(t.with_device(g1, -1, [](Device&) { FAIL("out of range"); }));
    CHECK_FALSE(t.with_device(g0, 0, [](Device&) { FAIL("an older generation"); }));
    CHECK(t.with_devices([](uint64_t gen, const std::vector<Device>& d) {
        return std::make_pair(gen, d.size());
    }) == std::make_pair(g1, size_t(2)));

    // Emptying devices and axes moves to a new generation, so a call made under g1 reaches
    // nothing. Groups remain until clear_all.
    t.clear_devices_and_axes();
    const uint64_t g2 = t.generation();
    CHECK(g2 != g1);
    CHECK(t.devices().empty());
    CHECK(t.axes().empty());
    CHECK(t.groups().size() == 1); // groups stay until the next build
    CHECK_FALSE(t.with_device(g1, 0, [](Device&) { FAIL("emptied"); }));

    t.clear_all();
    CHECK(t.groups().empty());
    CHECK(t.generation() != g2);
}

TEST_CASE("installing over tables that were not emptied keeps the old objects alive") {
    LiveTables t;
    t.install(tables({{"A", "sync"}}, {"X"}));
    Device* old = &t.devices()[0];
    // Without clear_devices_and_axes the first set is kept rather than destroyed, so old still
    // names A while the table now shows B.
    t.install(tables({{"B", "sync"}}, {}));
    // A callback still pointing at the old device finds it alive (the
    // sanitizer build would stop here otherwise).
    old->update_alarm(1);
    CHECK(old->name() == "A");
    CHECK(old->alarm() == 1);
    CHECK(t.devices()[0].name() == "B");
}
