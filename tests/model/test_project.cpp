/*
 * Tests reading a configuration document into a ProjectState with ConfigManager, and writing it
 * back as text. The parse helper wraps each parse in a ConsoleCapture so that result codes and
 * printed messages can both be checked, and linesWith picks message lines out of that text. Golden
 * fixtures are read both by the plain reader and, by inserting a null, through Qt's document, and
 * each must give the same written text. Other cases pin result codes, rejected elements,
 * trailing-comma removal, lookups of duplicate device names, exceptions on write, copies and whole
 * swaps across a thread, and meta type registration.
 */
#include <doctest/doctest.h>

#include <cstring>
#include <thread>

#include <QFile>

#include "model/DeviceRecord.h"
#include "model/GroupRecord.h"
#include "model/ModernApiAxis.h"
#include "model/OldApiAxis.h"
#include "model/PulseCalcSettings.h"
#include "model/ProjectState.h"
#include "model/configmanager.h"
#include "support/console_capture.h"
#include "json_helpers.h"
#include "model/metatypes.h"

namespace {

QByteArray fixture(const char* name) {
    QFile f(QString(KESTRUM_FIXTURES "/config/") + name);
    // A missing fixture stops the test case instead of comparing against empty text.
    REQUIRE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

struct Parsed {
    int result;
    std::string console;
};

Parsed parse(const QByteArray& text, ProjectState& state) {
    // The capture is created before the call, so everything printed during parsing lands in
    // out.text.
    ConsoleCapture out;
    const int result = ConfigManager::parseJsonDevConfig(text, state);
    return {result, out.text};
}

// The lines of the console text that contain `part`, in order.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        // Lines split only at "\r\n"; a lone "\n" stays inside a line, and a final piece with no
        // line end runs to the end of the text.
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
        // Skips the two line-end bytes; after the last piece pos passes the size and the loop
        // ends, so "a\r\nb" gives "a" then "b".
        pos = end + 2;
    }
    return lines;
}

// One device and one group, so a test can tell whether parsing emptied the project or left it
// alone.
ProjectState sample() {
    ProjectState s;
    auto dev = std::make_shared<DeviceRecord>(QString("d"), DeviceType::ServoTypeA);
    s.devices().append(dev);
    s.add_group();
    return s;
}

} // namespace

TEST_CASE("a new project writes all seven keys in Qt's indented form") {
    const QByteArray text = ProjectState().toJsonText();
    // The new project's text must equal the fixture byte for byte, with four-space indentation.
    CHECK(text == fixture("new_project.json"));
    CHECK(text.startsWith("{\n    \"axes\": [\n"));
}

TEST_CASE("whole documents read and written back as golden texts") {
    const char* const names[] = {"legacy_aliases", "every_kind", "modern_axes",
                                 "groups",         "link_gears", "rejected_elements"};
    for (const char* name : names) {
        CAPTURE(name);
        const QByteArray golden = fixture((std::string(name) + ".written.json").c_str());
        ProjectState s;
        CHECK(parse(fixture((std::string(name) + ".json").c_str()), s).result == 0);
        CHECK(s.toJsonText().toStdString() == golden.toStdString());
        // Read through Qt's document instead (a null is no plain document):
        // the same project.
        QByteArray viaQt = fixture((std::string(name) + ".json").c_str());
        // A null is one value the plain reader refuses, so this member sends parsing through Qt's
        // document; the project must still write the same golden text.
        viaQt.insert(viaQt.indexOf('{') + 1, "\"unused\": null, ");
        ProjectState fromQt;
        CHECK(parse(viaQt, fromQt).result == 0);
        CHECK(fromQt.toJsonText().toStdString() == golden.toStdString());
        // The written form is stable: reading it gives the same text again.
        ProjectState again;
        // Reading the written form must give it back unchanged, so the golden text is a fixed
        // point.
        CHECK(parse(golden, again).result == 0);
        CHECK(again.toJsonText().toStdString() == golden.toStdString());
    }
}

TEST_CASE("values that the reader used to drop survive a round trip") {
    ProjectState s;
    REQUIRE(parse(fixture("every_kind.json"), s).result == 0);
    const SystemSettings& set = s.system_settings();
    CHECK(set.laserPort == 7);
    CHECK(set.canPort == 0);
    CHECK(set.dataPort == 5900);
    CHECK(set.logLevel == 2);
    REQUIRE(s.groups().size() == 1);
    CHECK(s.groups()[0]->driver() == "cnc");
    REQUIRE(s.devices().size() == 8);
    // Six billion does not fit in 32 bits, so this checks that the period is kept as a 64-bit
    // value.
    CHECK(s.devices()[0]->powerOffPeriodicalCompensationPeriod() == 6000000000LL);
    CHECK(s.cnc_driver_device_names() == std::vector<std::string>{"cnc"});
    CHECK(s.movable_devices().size() == 4);
    CHECK(s.syncro_devices().size() == 2);
    CHECK(s.cnc_driver_devices().size() == 1);

    ProjectState legacy;
    REQUIRE(parse(fixture("legacy_aliases.json"), legacy).result == 0);
    CHECK(legacy.system_settings().laserPort == 6); // from the older key "lazer"
    CHECK(legacy.system_settings().ncpiPort == 6026);
    CHECK(legacy.system_settings().manufacturer.toStdString() == "ACME");
    CHECK(legacy.system_settings().version.toStdString() == "2.0.7");
    REQUIRE(legacy.axes().size() == 2);
    // The sync device must be the very record held in the device list, not an equal copy.
    CHECK(legacy.axes()[1]->syncDev().lock() == legacy.devices()[2]);
}

TEST_CASE("link-chain gears are read into both axis variants") {
    ProjectState s;
    REQUIRE(parse(fixture("link_gears.json"), s).result == 0);
    REQUIRE(s.axes().size() == 2);
    const PulseCalcSettings& legacy = s.axes()[0]->calcSettings();
    CHECK(legacy.is_links_mode());
    // The legacy axis keeps all four links with the second's arguments intact, while the modern
    // axis has one link that maps 2.0 to 180.0 and is not linear.
    REQUIRE(legacy.links().size() == 4);
    CHECK(legacy.links()[1].args() == std::vector<double>{3.0, 4.0});
    CHECK(legacy.is_linear());
    const PulseCalcSettings& modern = s.axes()[1]->calcSettings();
    CHECK(modern.is_links_mode());
    REQUIRE(modern.links().size() == 1);
    CHECK(modern.links()[0].evaluate(2.0) == 180.0);
    CHECK_FALSE(modern.is_linear());
}

TEST_CASE("rejected elements are reported in order and skipped") {
    ProjectState s;
    const Parsed p = parse(fixture("rejected_elements.json"), s);
    CHECK(p.result == 0);
    const std::vector<std::string> expected = {
        "Error while parsing scpi port",
        "Error while parsing ncpi port",
        "Error while parsing data port",
        "Error while parsing device: device name or type is empty",
        "Error while parsing device: draskel address is not supported for this device type",
        "Error while parsing device: address must be positive",
        "Error while parsing axis: axis name or type is empty",
        "Error while parsing axis: Invalid axis settings",
        // The gear reader names the unknown link kind without a line end.
        "link type not found: warpError while parsing axis: link type not found",
        "Error while parsing config: cnc_driver  not found. Devices: {ok_servo,cnc}",
        "Error while parsing axis: Unknown moveapi type",
        "Error while parsing axis: Unknown scanapi type",
    };
    // Only lines containing "Error" are compared, in the order they were printed, so debug lines
    // do not count.
    CHECK(linesWith(p.console, "Error") == expected);

    REQUIRE(s.devices().size() == 2);
    CHECK(s.devices()[1]->name().toStdString() == "cnc");
    REQUIRE(s.axes().size() == 1);
    CHECK(s.axes()[0]->name().toStdString() == "kept");
    REQUIRE(s.axes()[0]->linked_devices().size() == 1);
    CHECK(s.axes()[0]->linked_devices()[0].expired()); // its device was rejected
    REQUIRE(s.groups().size() == 1);
    // The group is kept even though its name is empty.
    CHECK(s.groups()[0]->name().empty());

    // The ports whose reading failed keep the values that the ports test below shows for documents
    // that omit them: 5025, 5026 and 5802.
    const SystemSettings& set = s.system_settings();
    CHECK(set.logLevel == 0);
    CHECK(set.manufacturer.toStdString() == "OnlyMaker");
    CHECK(set.model.toStdString() == "kvn700");
    CHECK(set.version.toStdString() == "1.2.1");
    CHECK(set.devicePort == 2);
    CHECK(set.syncPort == 4);
    CHECK(set.laserPort == 4);
    CHECK(set.scpiPort == 5025);
    CHECK(set.ncpiPort == 5026);
    CHECK(set.dataPort == 5802);
}

TEST_CASE("result codes and the untouched project") {
    struct Case {
        const char* text;
        int result;   // -1: Qt's own code, neither 0 nor 11
        bool emptied; // the project holds nothing afterwards
        const char* messages;
    };
    // The root must be an object: "[]" and "[1, 2, ]", which trailing-comma removal turns into a
    // valid array, give 11 and an emptied project, while text Qt cannot read leaves the project
    // alone.
    const Case cases[] = {
        {"{}", 11, true,
         "[DEBUG] Parsing trouble\r\nError while parsing idn\r\nError while parsing paths\r\n"
         "Error while parsing ports\r\n"},
        {"[]", 11, true, nullptr},
        {"[1, 2, ]", 11, true, nullptr},
        {"", -1, false, nullptr},
        {"   ", -1, false, nullptr},
        {"not json", -1, false, nullptr},
        {R"({"devices": [)", -1, false, nullptr},
        {"42", -1, false, nullptr},
        {R"({"loglevel": "info"})", 0, true, nullptr},
    };
    for (const auto& c : cases) {
        CAPTURE(c.text);
        ProjectState s = sample();
        // The device list is copied before parsing, so later checks can compare against the same
        // shared records.
        const auto devices = s.devices();
        const Parsed p = parse(QByteArray(c.text), s);
        // When Qt itself fails, the returned code must be the error code that ConfigManager kept
        // from that failure.
        if (c.result < 0) {
            CHECK(p.result != 0);
            CHECK(p.result != 11);
            CHECK(p.result == ConfigManager::getCfgLastJsonError().error);
        } else {
            CHECK(p.result == c.result);
        }
        CHECK(s.devices().isEmpty() == c.emptied);
        CHECK(s.groups().isEmpty() == c.emptied);
        // The comparison is of shared pointers, so an untouched project holds the very same device
        // records, not new equal ones.
        if (!c.emptied)
            CHECK(s.devices() == devices);
        // Expected messages are matched against the end of the console text only.
        if (c.messages)
            CHECK(p.console.substr(p.console.size() - std::string(c.messages).size()) ==
                  c.messages);
    }
    ProjectState s;
    // Two values with no comma between them are a Qt parse error, and the error's offset must
    // point past the start of the text.
    parse("{\"a\": 1 2}", s);
    CHECK(ConfigManager::cfgLastError.offset > 0);
}

TEST_CASE("the document text is printed after the comma removal") {
    ProjectState s;
    // The 30 bytes include a NUL and garbage after it; the result must still be 0 and the printed
    // text must end at the closing brace, with the trailing comma gone.
    const Parsed p = parse(QByteArray("{\"loglevel\": \"info\",}\0{garbage", 30), s);
    CHECK(p.result == 0);
    const std::string printed = "{\"loglevel\": \"info\"}\r\n";
    CHECK(p.console.compare(0, printed.size(), printed) == 0);
    // The text "info" becomes log level 1.
    CHECK(s.system_settings().logLevel == 1);
}

TEST_CASE("identification, serial and TCP ports") {
    struct Case {
        const char* doc;
        const char* idn; // the four strings joined with '|'
        int mrs, drv, laser, can;
        int scpi, ncpi, data;
        const char* message; // expected among the console lines, or nullptr
    };
    const Case cases[] = {
        {R"({"idn":"a,b,c,d"})", "a|b|c|d", 3, 2, 4, 4, 5025, 5026, 5802, nullptr},
        {R"({"idn":"a,,c"})", "a||c|1.2.1", 3, 2, 4, 4, 5025, 5026, 5802, nullptr},
        {R"({"idn":["a","b","c","d","e"]})", "a|b|c|d", 3, 2, 4, 4, 5025, 5026, 5802, nullptr},
        {R"({"idn":["a","b"]})", "a|b|ZMT0590_kq410|1.2.1", 3, 2, 4, 4, 5025, 5026, 5802, nullptr},
        {R"({"idn":[]})", "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2, 4, 4, 5025, 5026, 5802,
         "Error while parsing idn"},
        {R"({"loglevel":"x"})", "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2, 4, 4, 5025, 5026, 5802,
         "Error while parsing idn"},
        {R"({"paths":{"drv":"/dev/ttyS12","mrs":3,"lazer":"/dev/ttyUSB","can":"/dev/ttyS1"}})",
         "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2, 4, 1, 5025, 5026, 5802, nullptr},
        {R"({"paths":{"drv":"/dev/ttyS5"}})", "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 4, 5, 4, 4,
         5025, 5026, 5802, nullptr},
        {R"({"paths":{"laser":"/dev/ttyS8","lazer":"/dev/ttyS9"}})",
         "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 4, 4, 8, 4, 5025, 5026, 5802, nullptr},
        {R"({"paths":[]})", "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2, 4, 4, 5025, 5026, 5802,
         "Error while parsing paths"},
        {R"({"ports":{"scpi":7000}})", "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2, 4, 4, 7000,
         5026, 5802, "Error while parsing ncpi port"},
        {R"({"ports":{"scpi":70000,"ncpi":"7001","data":7002}})",
         "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2, 4, 4, 70000 & 0xFFFF, 7001, 7002, nullptr},
        {R"({"ports":{"scpi":1,"ncpi":2,"data":"x"}})", "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2,
         4, 4, 1, 2, 5802, "Error while parsing data port"},
        {R"({"ports":5})", "VELLANCE|kvn700|ZMT0590_kq410|1.2.1", 3, 2, 4, 4, 5025, 5026, 5802,
         "Error while parsing ports"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.doc);
        ProjectState s;
        const Parsed p = parse(QByteArray(c.doc), s);
        CHECK(p.result == 0);
        const SystemSettings& set = s.system_settings();
        CHECK((set.manufacturer + "|" + set.model + "|" + set.serial + "|" + set.version)
                  .toStdString() == c.idn);
        CHECK(int(set.devicePort) == c.mrs);
        CHECK(int(set.syncPort) == c.drv);
        CHECK(int(set.laserPort) == c.laser);
        CHECK(int(set.canPort) == c.can);
        CHECK(int(set.scpiPort) == c.scpi);
        CHECK(int(set.ncpiPort) == c.ncpi);
        CHECK(int(set.dataPort) == c.data);
        if (c.message) {
            const auto lines = linesWith(p.console, c.message);
            // Each expected message is printed exactly once.
            CHECK(lines.size() == 1);
        }
        // The data port came later: a document without it is no error.
        if (!std::strstr(c.doc, "\"data\""))
            CHECK(linesWith(p.console, "data port").empty());
    }
}

TEST_CASE("trailing commas before a closing brace or bracket are removed") {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"a\": 1,}", "{\"a\": 1}"},
        {"[1, 2 ,\r\n\t ]", "[1, 2 \r\n\t ]"},
        {"[1,,,]", "[1]"},
        {"[1, , ,\n]", "[1  \n]"},
        {"{\"s\": \"x,]\"}", "{\"s\": \"x]\"}"},
        {"[1, 2]", "[1, 2]"},
        {",}", "}"},
        {"{\"a\": [1,],\"b\": {\"c\": 2,},}", "{\"a\": [1],\"b\": {\"c\": 2}}"},
        {"", ""},
    };
    for (const auto& c : cases) {
        CAPTURE(c.first);
        CHECK(ConfigManager::removeTrailingCommas(c.first).toStdString() == c.second);
    }
}

// Both devices are named "dup": the old-API axis and the scan sync device resolve to the later
// record, while the modern move API's CNC driver resolves to the earlier one.
TEST_CASE("device name lookups: the table takes the later, the list the earlier") {
    const char* doc = R"({"devices":[{"name":"dup","type":"movrixcnc","prefix":"first"},)"
                      R"({"name":"dup","type":"movrixcnc","prefix":"later"}],)"
                      R"("axes":[{"name":"old","type":"simple","servo":"dup","defaultSpeed_rpm":1,)"
                      R"("defaultAccel_ms":1,"maxSpeed_rpm":1,"minAccel_ms":1},)"
                      R"({"name":"new","type":"common_axis","moveapi":{"type":"cnc_tandem",)"
                      R"("cnc_driver":"dup"},"scanapi":{"type":"sync","driver":"dup"}}]})";
    ProjectState s;
    REQUIRE(parse(QByteArray(doc), s).result == 0);
    REQUIRE(s.devices().size() == 2);
    REQUIRE(s.axes().size() == 2);
    CHECK(s.axes()[0]->linked_devices()[0].lock() == s.devices()[1]);
    auto modern = std::dynamic_pointer_cast<ModernApiAxis>(s.axes()[1]);
    REQUIRE(modern);
    CHECK(modern->moveApi().cncDriver().lock() == s.devices()[0]);
    CHECK(modern->syncDev().lock() == s.devices()[1]);
}

TEST_CASE("writing a project whose CNC driver is gone throws and names the axis") {
    ProjectState s;
    REQUIRE(parse(fixture("modern_axes.json"), s).result == 0);
    // Removing the first device drops the only owner of the driver, so the axis holds only an
    // expired reference.
    s.devices().removeFirst(); // the CNC driver
    // The message has three lines joined by "\r\n": the fault, the move API type and the axis
    // name.
    CHECK_THROWS_WITH_AS(s.toJsonText(),
                         "CNC driver is expired\r\nMoveApiType: cnc_tandem\r\nAxis name: gantry",
                         std::runtime_error);
    auto fresh =
        std::make_shared<ModernApiAxis>(QString("unnamed"), AxisType::Common, AxisMotion::Linear);
    ProjectState n;
    n.axes().append(fresh);
    // A newly made modern axis with no devices set also cannot be converted.
    CHECK_THROWS_AS(n.toQJson(), std::runtime_error);
}

TEST_CASE("project accessors, copies and add_group") {
    ProjectState s;
    CHECK(s.cnc_driver_device_names().empty());
    s.add_group();
    REQUIRE(s.groups().size() == 1);
    CHECK(s.groups()[0]->name() == "unnamed");
    CHECK(s.groups()[0]->type() == GroupTypeEnum::Unknown);
    const ProjectState copy = s;
    // A copy holds the same shared records, and replacing the original leaves the copy's list as
    // it was.
    CHECK(copy.groups()[0] == s.groups()[0]); // copies share the records
    s = ProjectState();
    CHECK(s.groups().isEmpty());
    CHECK(copy.groups().size() == 1);
}

TEST_CASE("a project parsed off to the side is swapped in whole") {
    ProjectState held = sample();
    std::weak_ptr<DeviceRecord> oldDevice = held.devices()[0];
    const QByteArray text = fixture("modern_axes.json");

    ProjectState fresh;
    int result = -1;
    std::string console;
    // Parsing runs on another thread into its own ProjectState with its own capture, so the held
    // project cannot change until the swap.
    std::thread receiver([&] {
        ConsoleCapture out;
        result = ConfigManager::parseJsonDevConfig(text, fresh);
        console = out.text;
    });
    receiver.join();
    REQUIRE(result == 0);
    CHECK(held.devices().size() == 1); // untouched until the swap
    // After the swap, fresh holds the old single-device project.
    held.swap(fresh);
    CHECK(held.devices().size() == 5);
    CHECK(held.axes().size() == 2);
    CHECK(fresh.devices().size() == 1);
    fresh = ProjectState();
    // Resetting fresh drops the last owner of the old device, so the weak pointer expires.
    CHECK(oldDevice.expired());
    CHECK(held.toJsonText() == fixture("modern_axes.written.json"));
}

TEST_CASE("the value types that queued signals carry are known to Qt by name") {
    registerModelMetaTypes();
    // Registration can run more than once without error, and the type stays usable.
    registerModelMetaTypes(); // a second call changes nothing
    SystemSettings settings;
    settings.scpiPort = 7000;
    settings.model = "other";
    // A queued connection copies its arguments through the type found by name.
    const int id = QMetaType::type("SystemSettings");
    REQUIRE(id != QMetaType::UnknownType);
    // QMetaType::create copy-constructs a new value from the given one, which is how a queued
    // connection carries its arguments; destroy frees it.
    void* copy = QMetaType::create(id, &settings);
    CHECK(static_cast<SystemSettings*>(copy)->scpiPort == 7000);
    CHECK(static_cast<SystemSettings*>(copy)->model == "other");
    QMetaType::destroy(id, copy);

    ProjectState project;
    project.add_group();
    const int projectId = QMetaType::type("ProjectState");
    REQUIRE(projectId != QMetaType::UnknownType);
    void* projectCopy = QMetaType::create(projectId, &project);
    // The copied project still has the group added before the copy.
    CHECK(static_cast<ProjectState*>(projectCopy)->groups().size() == 1);
    QMetaType::destroy(projectId, projectCopy);
}
