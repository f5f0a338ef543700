/*
 * Tests the axis reader AxisRecord::parse_axis and the toQJson writers of the two axis classes.
 * Each case builds a JSON element, parses it against the device list and name table held in
 * Devices, then checks the fields read and the object written back. The legacy class OldApiAxis
 * holds flat speed fields, a gear or unit ratio, a servo and a sync device found by name. The
 * modern class ModernApiAxis holds a move interface with a CNC driver and sub-axes, plus an
 * optional scan interface. Devices are linked through weak pointers, so they expire when their
 * last owner is gone, and ConsoleCapture records what the reader prints.
 */
#include <doctest/doctest.h>

#include <stdexcept>

#include "model/DeviceRecord.h"
#include "model/ModernApiAxis.h"
#include "model/OldApiAxis.h"
#include "model/ProjectState.h"
#include "support/console_capture.h"
#include "json_helpers.h"

namespace {

// The devices an axis reader is given: a list in document order and a table
// in which a later device of the same name wins.
struct Devices {
    QVector<std::shared_ptr<DeviceRecord>> list;
    QMap<QString, std::shared_ptr<DeviceRecord>> table;

    // Returns the shared pointer so that the test case holds an owner; once the list, the table
    // and the returned pointers are all released, links held by an axis expire.
    std::shared_ptr<DeviceRecord> add(const char* name, DeviceType type) {
        auto d = std::make_shared<DeviceRecord>(QString(name), type);
        list.append(d);
        table[d->name()] = d;
        return d;
    }
    // The reader takes the parsed document as a QVariant, not as a QJsonObject, together with both
    // device collections.
    std::shared_ptr<AxisRecord> parse(const char* json) const {
        return AxisRecord::parse_axis(jsonVariant(json), list, table);
    }
};

// Only std::runtime_error is turned into its message; std::logic_error and other exceptions pass
// through to the test case, and a parse that returns yields "(no error)".
std::string parseError(const Devices& devs, const char* json) {
    try {
        devs.parse(json);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// The gear object written for an axis that was given no gear, with keys in the sorted order of
// compact output; the legacy writer puts it at the top level and the modern writer inside
// "moveapi".
const char* const defaultGear = R"("gear":{"beta":19.5283,"gear1inputRatio":1,"gear2den":1,)"
                                R"("gear2num":1,"mul":1,"outputDiam":1,"outputMul":1,)"
                                R"("twoLink":false})";

} // namespace

// Each case lacks a usable name string or type: a non-object value, a missing or empty name, a
// missing type, or a null type. All of them give the same message.
TEST_CASE("axis elements without a usable name or type are rejected") {
    Devices devs;
    const char* const cases[] = {
        "5",
        R"("text")",
        "[1,2]",
        R"({"type":"simple","defaultSpeed_rpm":1,"defaultAccel_ms":1,"maxSpeed_rpm":1,"minAccel_ms":1})",
        R"({"name":"","type":"simple"})",
        R"({"name":"a"})",
        R"({"name":"a","type":null})",
    };
    for (const char* c : cases) {
        CAPTURE(c);
        CHECK(parseError(devs, c) == "axis name or type is empty");
    }
}

TEST_CASE("legacy axis: minimal element read and written back") {
    Devices devs;
    const ProjectState state;
    auto a = devs.parse(
        R"({"name":"x","type":"simple","defaultSpeed_rpm":100,"defaultAccel_ms":3000,"maxSpeed_rpm":1500,"minAccel_ms":1000})");
    auto* old = dynamic_cast<OldApiAxis*>(a.get());
    REQUIRE(old);
    CHECK(old->type() == AxisType::Simple);
    CHECK(old->motionType() == AxisMotion::Linear);
    CHECK_FALSE(old->reversed());
    CHECK(old->linked_devices().empty());
    CHECK(old->syncDev().expired());
    CHECK(old->defaultRpm() == 100.0);
    CHECK(old->calcSettings().value == 0.0);
    CHECK_FALSE(old->calcSettings().is_linear());
    // The writer fills in limits of 0, "reverse" as the integer 0, "servo" as "none" and the
    // default gear, and writes no "syncro" key when there is no sync device.
    CHECK(compact(old->toQJson(state)) ==
          std::string(R"({"backwardLimit":0,"defaultAccel_ms":3000,"defaultSpeed_rpm":100,)"
                      R"("forwardLimit":0,)") +
              defaultGear +
              R"(,"maxSpeed_rpm":1500,"minAccel_ms":1000,"motionType":"linear","name":"x",)"
              R"("reverse":0,"servo":"none","type":"simple"})");
}

// Speeds round to the nearest whole number: 0.6 gives 1 and 150.6 gives 151, while 0.4 rounds to 0
// and is refused. A numeric string reads as its number and true reads as 1; negative numbers,
// zero, non-numeric text and null are refused.
TEST_CASE("legacy axis: speeds and times are whole numbers of at least 1") {
    Devices devs;
    struct Case {
        const char* speed;
        // A read value of 0 marks a case that must be refused, since no accepted speed can be 0.
        double read; // 0 means rejected
    };
    const Case cases[] = {{"100", 100.0}, {"0.6", 1.0}, {"150.6", 151.0}, {R"("120")", 120.0},
                          {"0.4", 0.0},   {"-5", 0.0},  {"0", 0.0},       {R"("fast")", 0.0},
                          {"null", 0.0},  {"true", 1.0}};
    for (const auto& c : cases) {
        // The other three speed and time fields are valid, so only defaultSpeed_rpm decides the
        // outcome.
        const QByteArray json =
            QByteArray(R"({"name":"x","type":"simple","defaultAccel_ms":3,"maxSpeed_rpm":9,)"
                       R"("minAccel_ms":1,"defaultSpeed_rpm":)") +
            c.speed + "}";
        CAPTURE(json.constData());
        if (c.read == 0.0) {
            CHECK(parseError(devs, json.constData()) == "Invalid axis settings");
        } else {
            auto a = devs.parse(json.constData());
            CHECK(a->defaultRpm() == c.read);
        }
    }
    // With minAccel_ms missing the element is refused too, so all four speed and time fields are
    // required.
    CHECK(parseError(devs, R"({"name":"x","type":"simple","defaultSpeed_rpm":1,)"
                           R"("defaultAccel_ms":1,"maxSpeed_rpm":1})") == "Invalid axis settings");
    // The speed test comes before the gear reader.
    CHECK(parseError(devs, R"({"name":"x","type":"simple","gear":{"type":"array",)"
                           R"("links":[{"type":"bogus"}]}})") == "Invalid axis settings");
}

TEST_CASE("legacy axis: kind, motion, reverse and gear variants") {
    Devices devs;
    const ProjectState state;
    const std::string base = R"({"name":"x","defaultSpeed_rpm":1,"defaultAccel_ms":1,)"
                             R"("maxSpeed_rpm":1,"minAccel_ms":1,)";
    // writtenType and writtenReverse are the "type" text and the integer "reverse" expected in the
    // written object.
    struct Case {
        const char* extra;
        AxisType type;
        AxisMotion motion;
        bool gearLinear;
        bool reversed;
        const char* writtenType;
        int writtenReverse;
    };
    // Only the exact lower-case "simple" selects a simple axis; "Simple", "COMMON_AXIS" and
    // "undefined" read as Sync and write "sync_axis". Motion "round" must match exactly, so
    // "Round" falls back to Linear. A nonzero number, true or the numeric string "3" reverses the
    // axis and writes 1, but the string "true" does not.
    const Case cases[] = {
        {R"("type":"sync_axis")", AxisType::Sync, AxisMotion::Linear, false, false, "sync_axis", 0},
        {R"("type":"Simple")", AxisType::Sync, AxisMotion::Linear, false, false, "sync_axis", 0},
        {R"("type":"COMMON_AXIS")", AxisType::Sync, AxisMotion::Linear, false, false, "sync_axis",
         0},
        {R"("type":"undefined")", AxisType::Sync, AxisMotion::Linear, false, false, "sync_axis", 0},
        {R"("type":"simple","motionType":"linear")", AxisType::Simple, AxisMotion::Linear, true,
         false, "simple", 0},
        {R"("type":"simple","motionType":"round")", AxisType::Simple, AxisMotion::Round, false,
         false, "simple", 0},
        {R"("type":"simple","motionType":"Round")", AxisType::Simple, AxisMotion::Linear, false,
         false, "simple", 0},
        {R"("type":"simple","reverse":2)", AxisType::Simple, AxisMotion::Linear, false, true,
         "simple", 1},
        {R"("type":"simple","reverse":true)", AxisType::Simple, AxisMotion::Linear, false, true,
         "simple", 1},
        {R"("type":"simple","reverse":"3")", AxisType::Simple, AxisMotion::Linear, false, true,
         "simple", 1},
        {R"("type":"simple","reverse":"true")", AxisType::Simple, AxisMotion::Linear, false, false,
         "simple", 0},
    };
    for (const auto& c : cases) {
        const std::string json = base + c.extra + "}";
        CAPTURE(json);
        // Every type text in the table produces a legacy axis, since the speed fields are flat and
        // "common_axis" is absent.
        auto a = std::dynamic_pointer_cast<OldApiAxis>(devs.parse(json.c_str()));
        REQUIRE(a);
        CHECK(a->type() == c.type);
        CHECK(a->motionType() == c.motion);
        CHECK(a->calcSettings().is_linear() == c.gearLinear);
        CHECK(a->reversed() == c.reversed);
        const QJsonObject o = a->toQJson(state);
        CHECK(o["type"].toString().toStdString() == c.writtenType);
        CHECK(o["reverse"].toInt() == c.writtenReverse);
        CHECK(o["motionType"].toString().toStdString() ==
              (c.motion == AxisMotion::Round ? "round" : "linear"));
    }

    auto ratio = devs.parse((base + R"("type":"simple","unitRatio":2.5,)"
                                    R"("fully_closed_sensor":"renishaw_8388608"})")
                                .c_str());
    const QJsonObject o = ratio->toQJson(state);
    CHECK(o["unitRatio"].toDouble() == 2.5);
    CHECK_FALSE(o.contains("gear"));
    CHECK(o["fully_closed_sensor"].toString().toStdString() == "renishaw_8388608");
    auto plain = devs.parse((base + R"("type":"simple"})").c_str());
    CHECK(plain->toQJson(state).contains("gear"));
    CHECK_FALSE(plain->toQJson(state).contains("unitRatio"));
    CHECK_FALSE(plain->toQJson(state).contains("fully_closed_sensor"));
}

TEST_CASE("legacy axis: servo and sync devices by table") {
    Devices devs;
    const ProjectState state;
    auto first = devs.add("srv", DeviceType::ServoTypeA);
    auto later = devs.add("srv", DeviceType::ServoTypeB);
    auto scan = devs.add("scan", DeviceType::Sync);
    const std::string base = R"({"name":"x","defaultSpeed_rpm":1,"defaultAccel_ms":1,)"
                             R"("maxSpeed_rpm":1,"minAccel_ms":1,)";

    // A sync axis reads one servo link and a sync device by name and writes both names back.
    auto a = devs.parse((base + R"("type":"sync_axis","servo":"srv","syncro":"scan"})").c_str());
    REQUIRE(a->linked_devices().size() == 1);
    CHECK(a->linked_devices()[0].lock() == later);
    CHECK(a->syncDev().lock() == scan);
    QJsonObject o = a->toQJson(state);
    CHECK(o["servo"].toString().toStdString() == "srv");
    CHECK(o["syncro"].toString().toStdString() == "scan");

    // A simple axis still reads "syncro", but its writer leaves the key out.
    auto simple = devs.parse((base + R"("type":"simple","syncro":"scan"})").c_str());
    CHECK(simple->syncDev().lock() == scan);
    CHECK_FALSE(simple->toQJson(state).contains("syncro"));

    // "none" becomes one expired link and is written back as "none"; an unknown sync name gives no
    // device and no error.
    auto none = devs.parse((base + R"("type":"simple","servo":"none","syncro":"nope"})").c_str());
    REQUIRE(none->linked_devices().size() == 1);
    CHECK(none->linked_devices()[0].expired());
    CHECK(none->syncDev().expired());
    CHECK(none->toQJson(state)["servo"].toString().toStdString() == "none");

    // An empty servo name makes no link at all.
    auto empty = devs.parse((base + R"("type":"simple","servo":""})").c_str());
    CHECK(empty->linked_devices().empty());

    // The servo leaves the project: the axis writes "none" once pruned.
    auto a2 = devs.parse((base + R"("type":"sync_axis","servo":"srv","syncro":"scan"})").c_str());
    // Clearing the collections and the test's pointers drops the last owners; the links expire but
    // stay in the list until sanitize_linked_devices prunes them.
    devs.list.clear();
    devs.table.clear();
    first.reset();
    later.reset();
    scan.reset();
    CHECK(a2->linked_devices().size() == 1);
    CHECK(a2->linked_devices()[0].expired());
    CHECK(a2->syncDev().expired());
    a2->sanitize_linked_devices();
    CHECK(a2->linked_devices().empty());
    // After pruning, the writer falls back to "none" for the servo and omits "syncro".
    o = a2->toQJson(state);
    CHECK(o["servo"].toString().toStdString() == "none");
    CHECK_FALSE(o.contains("syncro"));
}

// setLinkedDevices takes shared pointers and keeps weak ones. sanitize_linked_devices removes only
// expired entries and keeps the rest in order.
TEST_CASE("linked devices expire and are pruned in order") {
    OldApiAxis a(QString("x"), AxisType::Simple, AxisMotion::Linear);
    auto d1 = std::make_shared<DeviceRecord>(QString("d1"), DeviceType::ServoTypeA);
    auto d2 = std::make_shared<DeviceRecord>(QString("d2"), DeviceType::ServoTypeA);
    a.setLinkedDevices({d1, d2});
    REQUIRE(a.linked_devices().size() == 2);
    CHECK(a.linked_devices()[0].lock() == d1);
    a.sanitize_linked_devices();
    CHECK(a.linked_devices().size() == 2);
    // Dropping d1's only owner expires its entry without shrinking the list.
    d1.reset();
    CHECK(a.linked_devices().size() == 2);
    CHECK(a.linked_devices()[0].expired());
    a.sanitize_linked_devices();
    REQUIRE(a.linked_devices().size() == 1);
    CHECK(a.linked_devices()[0].lock() == d2);
    // Null pointers are stored as two expired entries, which the next prune removes.
    a.setLinkedDevices({nullptr, nullptr});
    CHECK(a.linked_devices().size() == 2);
    a.sanitize_linked_devices();
    CHECK(a.linked_devices().empty());
    a.setLinkedDevices({d2});
    // An empty list replaces the previous links, leaving none.
    a.setLinkedDevices({});
    CHECK(a.linked_devices().empty());
    a.setSyncDevice(d2);
    CHECK(a.syncDev().lock() == d2);
    a.clearSyncDev();
    CHECK(a.syncDev().expired());
}

TEST_CASE("modern axis: minimal element read and written back") {
    Devices devs;
    const ProjectState state;
    devs.add("cnc", DeviceType::MovrixCnc);
    ConsoleCapture out;
    // The driver "cnc" is found, so the reader prints nothing.
    auto a = devs.parse(
        R"({"name":"m","type":"common_axis","moveapi":{"type":"cnc_tandem","cnc_driver":"cnc"}})");
    CHECK(out.text.empty());
    auto* m = dynamic_cast<ModernApiAxis*>(a.get());
    REQUIRE(m);
    CHECK(m->type() == AxisType::Common);
    CHECK(m->motionType() == AxisMotion::Linear);
    const MoveApi& api = m->moveApi();
    CHECK_FALSE(api.isReverse());
    CHECK(api.defaultSpeedRpm() == 0.0);
    CHECK(api.defaultAccelTimeMs() == 0.0);
    CHECK(api.maxSpeedRpm() == 0.0);
    CHECK(api.minAccelTimeMs() == 0.0);
    CHECK(api.tandemSyncLimit() == 0.0);
    CHECK(api.subAxes().isEmpty());
    // With no gear given, the modern axis's calcSettings is linear, unlike the legacy minimal
    // axis.
    CHECK(api.calcSettings().is_linear());
    // No "scanapi" key gives the None scan kind and no sync device.
    CHECK(m->scanApi().type() == ScanApiType::None);
    CHECK(m->syncDev().expired());
    CHECK(m->linked_devices().empty());
    // The modern writer puts "reverse" as a boolean, writes the driver by name and an empty
    // "subaxes", and adds no "scanapi" key for the None kind.
    CHECK(compact(m->toQJson(state)) ==
          std::string(R"({"motionType":"linear","moveapi":{"cnc_driver":"cnc",)"
                      R"("defaultAccelTime_ms":0,"defaultSpeed_rpm":0,)") +
              defaultGear +
              R"(,"maxSpeed_rpm":0,"minAccelTime_ms":0,"subaxes":[],"tandemSyncLimit":0,)"
              R"("type":"cnc_tandem","use_cnc_feedback":false},"name":"m","reverse":false,)"
              R"("type":"common_axis"})");
}

TEST_CASE("modern axis: full element round trip with sub-axes and scan interface") {
    Devices devs;
    const ProjectState state;
    devs.add("cnc", DeviceType::MovrixCnc);
    auto scan = devs.add("scan", DeviceType::Sync);
    // defaultAccelTime_ms as the string "250" reads as 250, and use_cnc_feedback 1 reads as true.
    // The sub-axis list ends with the non-object 7.
    const char* json =
        R"({"name":"m","type":"common_axis","motionType":"round","reverse":true,)"
        R"("moveapi":{"type":"cnc_tandem","cnc_driver":"cnc","defaultSpeed_rpm":120.5,)"
        R"("defaultAccelTime_ms":"250","maxSpeed_rpm":900,"minAccelTime_ms":50,)"
        R"("tandemSyncLimit":0.25,"use_cnc_feedback":1,"unitRatio":2.5,)"
        R"("fully_closed_sensor":"renishaw_20000000",)"
        R"("subaxes":[{"servo_name":"s1","symbol":"X","multiplier":-1},)"
        R"({"servo_name":"s2","symbol":"Y","multiplier":-1.5},{"servo_name":"s3","multiplier":1},)"
        R"({"symbol":"W","multiplier":0},{"servo_name":"s4"},7]},)"
        R"("scanapi":{"type":"sync","driver":"scan","address":3}})";
    auto a = std::dynamic_pointer_cast<ModernApiAxis>(devs.parse(json));
    REQUIRE(a);
    CHECK(a->motionType() == AxisMotion::Round);
    CHECK_FALSE(a->calcSettings().is_linear());
    CHECK(a->calcSettings().value == 2.5);
    const MoveApi& api = a->moveApi();
    CHECK(api.isReverse());
    CHECK(api.defaultSpeedRpm() == 120.5);
    CHECK(a->defaultRpm() == 120.5);
    CHECK(api.defaultAccelTimeMs() == 250.0);
    CHECK(api.useCncFeedback());
    REQUIRE(api.subAxes().size() == 6);
    const bool reversed[] = {true, false, false, false, false, false};
    for (int i = 0; i < 6; ++i)
        CHECK(api.subAxes()[i].reverse() == reversed[i]);
    CHECK(api.subAxes()[0].servoName() == "s1");
    CHECK(api.subAxes()[0].symbol() == "X");
    CHECK(api.subAxes()[5].servoName().empty());
    CHECK(api.subAxes()[5].symbol().empty());
    // A "sync" scan interface links the device named by "driver" as the axis's sync device; with
    // no "reverse" it reads and writes false.
    CHECK(a->scanApi().type() == ScanApiType::Sync);
    CHECK(a->scanApi().address() == 3);
    CHECK_FALSE(a->scanApi().isReverse());
    CHECK(a->syncDev().lock() == scan);

    const QJsonObject o = a->toQJson(state);
    CHECK(o["reverse"].toBool());
    CHECK(o["motionType"].toString().toStdString() == "round");
    const QJsonObject move = o["moveapi"].toObject();
    // The explicit ratio goes back where the reader takes it from.
    CHECK(move["unitRatio"].toDouble() == 2.5);
    CHECK(move["fully_closed_sensor"].toString().toStdString() == "renishaw_20000000");
    CHECK(move["use_cnc_feedback"].toBool());
    CHECK(compact(move["subaxes"].toArray()[0].toObject()) ==
          R"({"multiplier":-1,"servo_name":"s1","symbol":"X"})");
    CHECK(move["subaxes"].toArray()[1].toObject()["multiplier"].toDouble() == 1.0);
    CHECK(compact(o["scanapi"].toObject()) ==
          R"({"address":3,"driver":"scan","reverse":false,"type":"sync"})");

    // Read back what was written: the same values.
    auto again = std::dynamic_pointer_cast<ModernApiAxis>(
        AxisRecord::parse_axis(o.toVariantMap(), devs.list, devs.table));
    REQUIRE(again);
    CHECK(again->calcSettings().value == 2.5);
    // Comparing compact texts checks every key and value of the second write against the first,
    // including the ratio kept inside "moveapi".
    CHECK(compact(again->toQJson(state)) == compact(o));
}

// Each case stops at the first fault the reader meets. The printed driver lookup message comes
// before the move type is checked, so a missing or non-object "moveapi" prints it and then fails
// on the type.
TEST_CASE("modern axis: reader faults in step order") {
    Devices devs;
    devs.add("cnc", DeviceType::MovrixCnc);
    devs.add("scan", DeviceType::Sync);
    struct Case {
        const char* json;
        const char* error; // nullptr: read
        const char* console;
    };
    // The driver name is empty here, hence the two blanks, and the device names come from the list
    // in braces, ending in CRLF.
    const char* const missing =
        "Error while parsing config: cnc_driver  not found. Devices: {cnc,scan}\r\n";
    // Move type texts match case-sensitively and must be strings, and a move fault is reported
    // before a scan fault. A null "scanapi" is accepted, and an unknown driver name is only
    // printed, not refused.
    const Case cases[] = {
        {R"({"name":"m","type":"common_axis"})", "Unknown moveapi type", missing},
        {R"({"name":"m","type":"common_axis","moveapi":[1]})", "Unknown moveapi type", missing},
        {R"({"name":"m","type":"common_axis","moveapi":{"type":"CNC_tandem","cnc_driver":"cnc"}})",
         "Unknown moveapi type", ""},
        {R"({"name":"m","type":"common_axis","moveapi":{"type":0,"cnc_driver":"cnc"}})",
         "Unknown moveapi type", ""},
        {R"({"name":"m","type":"common_axis","moveapi":{"type":"cnc_tandem","cnc_driver":"cnc"},"scanapi":{}})",
         "Unknown scanapi type", ""},
        {R"({"name":"m","type":"common_axis","moveapi":{"type":"x","cnc_driver":"cnc"},"scanapi":{}})",
         "Unknown moveapi type", ""},
        {R"({"name":"m","type":"common_axis","moveapi":{"type":"cnc_tandem","cnc_driver":"cnc"},"scanapi":{"type":"Sync"}})",
         "Unknown scanapi type", ""},
        {R"({"name":"m","type":"common_axis","moveapi":{"type":"cnc_tandem","cnc_driver":"cnc"},"scanapi":null})",
         nullptr, ""},
        {R"({"name":"m","type":"common_axis","moveapi":{"type":"cnc_tandem","cnc_driver":"nope"}})",
         nullptr, "Error while parsing config: cnc_driver nope not found. Devices: {cnc,scan}\r\n"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.json);
        // A capture per case keeps each case's console text apart.
        ConsoleCapture out;
        if (c.error)
            CHECK(parseError(devs, c.json) == c.error);
        else
            CHECK(devs.parse(c.json) != nullptr);
        CHECK(out.text == c.console);
    }
}

TEST_CASE("modern axis: CNC driver lookup by list, expiry and the writer's error") {
    Devices devs;
    const ProjectState state;
    auto first = devs.add("cnc", DeviceType::MovrixCnc);
    auto later = devs.add("cnc", DeviceType::MovrixCnc);
    auto a = std::dynamic_pointer_cast<ModernApiAxis>(devs.parse(
        R"({"name":"m","type":"common_axis","moveapi":{"type":"cnc_tandem","cnc_driver":"cnc"}})"));
    REQUIRE(a);
    // Two devices share the name "cnc"; the driver lookup takes the first from the list.
    CHECK(a->moveApi().cncDriver().lock() == first);

    // Removing the list entry and the test's pointer drops the last owners of `first`, so the
    // driver link expires.
    devs.list.removeFirst();
    first.reset();
    CHECK(a->moveApi().cncDriver().expired());
    try {
        // The writer refuses an expired driver with a runtime_error whose CRLF-joined lines name
        // the move type and the axis.
        a->toQJson(state);
        FAIL("no error");
    } catch (const std::runtime_error& e) {
        CHECK(std::string(e.what()) ==
              "CNC driver is expired\r\nMoveApiType: cnc_tandem\r\nAxis name: m");
    }
    // moveApi returns a copy here, so a changed driver takes effect only once setMoveApi installs
    // it.
    MoveApi api = a->moveApi();
    api.setCncDriver(later);
    a->setMoveApi(api);
    CHECK(a->toQJson(state)["moveapi"].toObject()["cnc_driver"].toString().toStdString() == "cnc");

    // A newly constructed axis has the cnc_tandem move type and no driver, so writing it fails the
    // same way with its own name.
    ModernApiAxis fresh(QString("new"), AxisType::Common, AxisMotion::Linear);
    CHECK_THROWS_WITH_AS(fresh.toQJson(state),
                         "CNC driver is expired\r\nMoveApiType: cnc_tandem\r\nAxis name: new",
                         std::runtime_error);
}

// The message's last word, after its final blank, is the axis name, so each case shows which axis
// the interface reports.
TEST_CASE("modern axis: the move interface always names the axis that holds it") {
    const ProjectState state;
    auto other =
        std::make_unique<ModernApiAxis>(QString("other"), AxisType::Common, AxisMotion::Linear);
    ModernApiAxis holder(QString("holder"), AxisType::Common, AxisMotion::Linear);
    holder.setMoveApi(other->moveApi());
    // The interface is passed to the constructor, together with a default ScanApi.
    ModernApiAxis built(QString("built"), AxisType::Common, AxisMotion::Linear, other->moveApi(),
                        ScanApi());
    auto copy = std::make_unique<ModernApiAxis>(*other);
    copy->setName(QString("copy"));
    // Default-constructed, then assigned from `other` and renamed.
    ModernApiAxis assigned;
    assigned = *other;
    assigned.setName(QString("assigned"));
    // Every interface was taken from `other`, yet after it is destroyed each still names the axis
    // that holds it.
    other.reset(); // the axis the interfaces were taken from is gone

    const std::pair<const ModernApiAxis*, const char*> cases[] = {
        {&holder, "holder"}, {&built, "built"}, {copy.get(), "copy"}, {&assigned, "assigned"}};
    for (const auto& c : cases) {
        CAPTURE(c.second);
        try {
            c.first->toQJson(state);
            FAIL("no error");
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            CHECK(what.substr(what.rfind(' ') + 1) == c.second);
        }
    }
}

TEST_CASE("modern axis: kind other than Common, and interface texts") {
    Devices devs;
    const ProjectState state;
    auto cnc = devs.add("cnc", DeviceType::MovrixCnc);
    ModernApiAxis a(QString("m"), AxisType::Simple, AxisMotion::Linear);
    MoveApi api = a.moveApi();
    api.setCncDriver(cnc);
    a.setMoveApi(api);
    // A modern axis of kind Simple writes its type as "undefined".
    const QJsonObject o = a.toQJson(state);
    CHECK(o["type"].toString().toStdString() == "undefined");
    // Reading back the written "undefined" type, the reader refuses the object with "Invalid axis
    // settings".
    CHECK(parseError(devs, compact(o).c_str()) == "Invalid axis settings");

    // Texts of kinds that have none are logic errors, which every
    // catch (const std::exception&) sees.
    ScanApi none;
    CHECK_THROWS_WITH_AS(none.toQJson(), "String for given ScanApiType is undefined",
                         std::logic_error);
    MoveApi bad(nullptr);
    // Casts the value 3 into the move type to reach a kind with no text.
    bad.setMoveApiType(MoveApi::MoveApiType(3));
    CHECK_THROWS_WITH_AS(bad.type_as_string(), "String for given MoveApiType is undefined",
                         std::logic_error);
    CHECK(MoveApi(nullptr).type_as_string() == "cnc_tandem");
    const MoveApi defaults(nullptr);
    CHECK(defaults.defaultSpeedRpm() == 100.0);
    CHECK(defaults.maxSpeedRpm() == 1500.0);
    CHECK(defaults.tandemSyncLimit() == 0.1);
}
