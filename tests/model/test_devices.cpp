/*
 * Checks the conversion between device kind words and `DeviceType`, including aliases, and the
 * kind predicates and display texts. Checks how `AxisBase::setType` classifies axis-type text.
 * Checks how `DeviceRecord::parse_device` turns JSON elements into fields, writes them back with
 * `toQJson`, and throws `std::runtime_error` with fixed messages on bad input. Ends with the
 * list-row info text and lookup by name.
 */
#include <doctest/doctest.h>

#include <stdexcept>

#include "model/AxisBase.h"
#include "model/DeviceRecord.h"
#include "model/ProjectState.h"
#include "support/console_capture.h"
#include "json_helpers.h"

TEST_CASE("device kind words are read with their aliases and written in one form") {
    struct Case {
        const char* word;
        DeviceType type;
        const char* written;
    };
    // Two extra words alias to ServoTypeA. Matching is exact in case and spacing, so "Sync" and "
    // sync" are Unknown, and each type is written back in a single form.
    const Case cases[] = {
        {"mitsuservo_type_A", DeviceType::ServoTypeA, "mitsuservo_type_A"},
        {"mitsu_servo", DeviceType::ServoTypeA, "mitsuservo_type_A"},
        {"mitsuservo", DeviceType::ServoTypeA, "mitsuservo_type_A"},
        {"mitsuservo_type_B", DeviceType::ServoTypeB, "mitsuservo_type_B"},
        {"sync", DeviceType::Sync, "sync"},
        {"simulator_servo", DeviceType::Simulator, "simulator_servo"},
        {"simulator_syncro", DeviceType::SimulatorSync, "simulator_syncro"},
        {"movrixcnc", DeviceType::MovrixCnc, "movrixcnc"},
        {"kollmorgen_servo", DeviceType::KollmServo, "kollmorgen_servo"},
        {"unknown", DeviceType::Unknown, "unknown"},
        {"Sync", DeviceType::Unknown, "unknown"},
        {"simulator_sync", DeviceType::Unknown, "unknown"},
        {" sync", DeviceType::Unknown, "unknown"},
        {"", DeviceType::Unknown, "unknown"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.word);
        CHECK(stringToDeviceType(c.word) == c.type);
        CHECK(deviceTypeToString(stringToDeviceType(c.word)) == c.written);
    }
    // A value outside the enum is written as "unknown".
    CHECK(deviceTypeToString(DeviceType(42)) == "unknown");
}

TEST_CASE("device kind predicates and display names") {
    struct Case {
        DeviceType type;
        bool servo, scan, torq, cnc;
    };
    // Only ServoTypeA counts as a torque servo. Simulator counts as a servo and SimulatorSync as a
    // scan device.
    const Case cases[] = {
        {DeviceType::ServoTypeA, true, false, true, false},
        {DeviceType::ServoTypeB, true, false, false, false},
        {DeviceType::Sync, false, true, false, false},
        {DeviceType::Simulator, true, false, false, false},
        {DeviceType::SimulatorSync, false, true, false, false},
        {DeviceType::MovrixCnc, false, false, false, true},
        {DeviceType::KollmServo, true, false, false, false},
        {DeviceType::Unknown, false, false, false, false},
    };
    for (const auto& c : cases) {
        CAPTURE(int(c.type));
        DeviceBase d(QString("d"), c.type);
        CHECK(d.is_servo() == c.servo);
        CHECK(d.isServo() == c.servo);
        CHECK(d.is_scan_device() == c.scan);
        CHECK(d.is_torq_servo() == c.torq);
        CHECK(d.is_cnc_driver() == c.cnc);
    }
    DeviceBase def;
    CHECK(def.name().isEmpty());
    CHECK(def.type() == DeviceType::Unknown);
    CHECK(DeviceBase::_DeviceType_str.size() == 8);
    CHECK(DeviceRecord::deviceTypeToHumanReadableString(DeviceType::Unknown).toStdString() ==
          "None");
    CHECK(DeviceRecord::deviceTypeToHumanReadableString(DeviceType::ServoTypeB).toStdString() ==
          "MR-J4-B");
    // The string-based constructor reads the type word with the same aliases.
    DeviceBase live(std::string("srv"), std::string("mitsu_servo"));
    CHECK(live.type() == DeviceType::ServoTypeA);
    CHECK(live.name().toStdString() == "srv");
}

TEST_CASE("AxisBase::setType classifies the server's axis-type text") {
    struct Case {
        const char* text;
        AxisType type;
        CommonMovingApiType api;
    };
    // A text starting with "CommonAxis" is Common, while leading spaces or other spellings give
    // Unknown. HelixTandem is set only when "CNCMovingClient" is the first argument, right after
    // the opening parenthesis.
    const Case cases[] = {
        {"sync_axis", AxisType::Sync, CommonMovingApiType::None},
        {"AxisSynchro", AxisType::Sync, CommonMovingApiType::None},
        {"simple_axis", AxisType::Simple, CommonMovingApiType::None},
        {"simple", AxisType::Unknown, CommonMovingApiType::None},
        {"SimpleAxis", AxisType::Unknown, CommonMovingApiType::None},
        {" CommonAxis(CNCMovingClient)", AxisType::Unknown, CommonMovingApiType::None},
        {"CommonAxis(CNCMovingClient)", AxisType::Common, CommonMovingApiType::HelixTandem},
        {"CommonAxis(CNCMovingClient,x,y)", AxisType::Common, CommonMovingApiType::HelixTandem},
        {"CommonAxis(Other,CNCMovingClient)", AxisType::Common, CommonMovingApiType::None},
        {"CommonAxis( CNCMovingClient)", AxisType::Common, CommonMovingApiType::None},
        // Nothing usable after the word: still Common, never a read past the text.
        {"CommonAxis", AxisType::Common, CommonMovingApiType::None},
        {"CommonAxis(", AxisType::Common, CommonMovingApiType::None},
        {"CommonAxis()", AxisType::Common, CommonMovingApiType::None},
        {"CommonAxis(,)", AxisType::Common, CommonMovingApiType::None},
    };
    for (const auto& c : cases) {
        CAPTURE(c.text);
        ConsoleCapture out;
        AxisBase a("ax");
        a.setType(std::string(c.text));
        CHECK(a.type() == c.type);
        CHECK(a.moving_api_type() == c.api);
        // Each call echoes its text to the console after the prefix, with two spaces before it and
        // a CR LF after it.
        CHECK(out.text == std::string("AxisBase::setType:  ") + c.text + "\r\n");
    }

    ConsoleCapture out;
    AxisBase a("ax");
    a.setType(std::string("CommonAxis(CNCMovingClient)"));
    // Later calls never reset the moving API type. Neither a non-Common text nor a Common one
    // without CNCMovingClient clears HelixTandem.
    a.setType(std::string("simple_axis"));
    CHECK(a.type() == AxisType::Simple);
    CHECK(a.moving_api_type() == CommonMovingApiType::HelixTandem);
    a.setType(std::string("CommonAxis(Other)"));
    CHECK(a.moving_api_type() == CommonMovingApiType::HelixTandem);
}

TEST_CASE("axis and group display texts") {
    AxisBase a;
    // Enum value 9 is outside the known kinds and prints as "UNKNOWN".
    const std::pair<AxisType, const char*> kinds[] = {{AxisType::Simple, "SimpleAxis"},
                                                      {AxisType::Sync, "ScanAxis"},
                                                      {AxisType::Common, "Common"},
                                                      {AxisType::Unknown, "UNKNOWN"},
                                                      {AxisType(9), "UNKNOWN"}};
    for (const auto& k : kinds) {
        a.setType(k.first);
        CHECK(a.type_as_string() == k.second);
    }
    CHECK(a.moving_api_type_as_string() == "None");
    CHECK(GroupType_to_string(GroupType::MovrixCNC) == "MovrixCNC");
    CHECK(GroupType_to_string(GroupType::Unknown) == "Unknown");
    CHECK(GroupType_to_string(GroupType(7)) == "Unknown");
    // MovrixCNC is the only entry in the list of group types.
    CHECK(group_type_as_string_vector() == std::vector<std::string>{"MovrixCNC"});
}

TEST_CASE("device elements read into fields and are written with exact keys") {
    const ProjectState state;
    struct Case {
        const char* element;
        DeviceType type;
        int rs485;
        int axisAddr;
        bool external;
        bool correction;
        long long period;
        bool limits;
        const char* written;
    };
    // An address in a string still reads as a number, and 300 comes back as 44, which is 300 mod
    // 256. The presence of the power-off period key turns compensation on, and a period past 32
    // bits is kept. Sync and Unknown devices put the address into the axis address and write no
    // encoderType. "External" with a capital E is not read as external.
    const Case cases[] = {
        {R"({"name":"s1","type":"mitsuservo_type_A","address":3})", DeviceType::ServoTypeA, 3, 0,
         false, false, 0, false,
         R"({"address":3,"encoderType":"internal","name":"s1","type":"mitsuservo_type_A","updateTime":50})"},
        {R"({"name":"s1","type":"mitsuservo","address":"5","encoderType":"external"})",
         DeviceType::ServoTypeA, 5, 0, true, false, 0, false,
         R"({"address":5,"encoderType":"external","name":"s1","type":"mitsuservo_type_A","updateTime":50})"},
        {R"({"name":"s","type":"mitsuservo_type_B","address":300,"power_off_periodical_correction_period":0,"request_limit_switches":false})",
         DeviceType::ServoTypeB, 44, 0, false, true, 0, false,
         R"({"address":44,"encoderType":"internal","name":"s","power_off_periodical_correction_period":0,"type":"mitsuservo_type_B","updateTime":50})"},
        {R"({"name":"s","type":"kollmorgen_servo","address":0,"power_off_periodical_correction_period":6000000000,"request_limit_switches":true})",
         DeviceType::KollmServo, 0, 0, false, true, 6000000000LL, true,
         R"({"address":0,"encoderType":"internal","name":"s","power_off_periodical_correction_period":6000000000,"request_limit_switches":true,"type":"kollmorgen_servo","updateTime":50})"},
        {R"({"name":"y","type":"sync","address":7,"encoderType":"external"})", DeviceType::Sync, 0,
         7, true, false, 0, false, R"({"address":7,"name":"y","type":"sync","updateTime":50})"},
        {R"({"name":"sim","type":"simulator_servo","address":7})", DeviceType::Simulator, 7, 0,
         false, false, 0, false,
         R"({"address":7,"encoderType":"internal","name":"sim","type":"simulator_servo","updateTime":50})"},
        {R"({"name":"c","type":"movrixcnc","prefix":"p1","draskel_address":"tcp://x"})",
         DeviceType::MovrixCnc, 0, 0, false, false, 0, false,
         R"({"draskel_address":".12.127.0.0.1:10009","name":"c","prefix":"p1","type":"movrixcnc"})"},
        {R"({"name":"q","type":"whatever","address":9,"encoderType":"External"})",
         DeviceType::Unknown, 0, 9, false, false, 0, false,
         R"({"address":9,"name":"q","type":"unknown","updateTime":50})"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.element);
        const DeviceRecord d = DeviceRecord::parse_device(jsonVariant(c.element));
        CHECK(d.type() == c.type);
        CHECK(int(d.rs485address()) == c.rs485);
        CHECK(int(d.axisAddress()) == c.axisAddr);
        CHECK((d.getEncoderType() == DeviceBase::EncoderType::External) == c.external);
        CHECK(d.powerOffPeriodicalCompensationEnabled() == c.correction);
        CHECK(d.powerOffPeriodicalCompensationPeriod() == c.period);
        CHECK(d.limitSwitchUpdatesEnabled() == c.limits);
        // `compact` renders the written object with its keys in the order shown, so the whole text
        // is compared at once.
        CHECK(compact(d.toQJson(state)) == c.written);
    }
}

TEST_CASE("movrixcnc broker address and prefix") {
    const auto kept = DeviceRecord::parse_device(
        jsonVariant(R"({"name":"c","type":"movrixcnc","prefix":"p","draskel_address":"a:1"})"));
    CHECK(kept.draskelAddress().toStdString() == "a:1");
    CHECK(kept.prefix().toStdString() == "p");
    // When the element also has an "address", the draskel_address is not read, and the axis
    // address stays 0.
    const auto ignored = DeviceRecord::parse_device(
        jsonVariant(R"({"name":"c","type":"movrixcnc","address":2,"draskel_address":"a:1"})"));
    CHECK(ignored.draskelAddress().isEmpty());
    CHECK(ignored.axisAddress() == 0);
    // With an address present, a draskel_address on a servo element is not refused. The error
    // cases below show that it is refused when the address is missing or null.
    const auto servo = DeviceRecord::parse_device(jsonVariant(
        R"({"name":"b","type":"mitsuservo_type_B","address":1,"draskel_address":"a:1"})"));
    CHECK(servo.rs485address() == 1);
}

TEST_CASE("device element errors") {
    struct Case {
        const char* element;
        const char* error;
    };
    // A non-object element and a missing or empty name or type are all reported the same way. A
    // negative address is refused whether it is a number or a string.
    const Case cases[] = {
        {"5", "device name or type is empty"},
        {R"({"type":"sync","address":-1})", "device name or type is empty"},
        {R"({"name":"a","address":-1})", "device name or type is empty"},
        {R"({"name":"","type":"sync"})", "device name or type is empty"},
        {R"({"name":"b","type":"mitsuservo_type_B","draskel_address":"x"})",
         "draskel address is not supported for this device type"},
        {R"({"name":"b","type":"sync","address":null,"draskel_address":"x"})",
         "draskel address is not supported for this device type"},
        {R"({"name":"b","type":"sync","address":-1})", "address must be positive"},
        {R"({"name":"b","type":"sync","address":"-3"})", "address must be positive"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.element);
        try {
            DeviceRecord::parse_device(jsonVariant(c.element));
            // Reaching this line means no exception was thrown, which fails the case.
            FAIL("no error");
        } catch (const std::runtime_error& e) {
            CHECK(std::string(e.what()) == c.error);
        }
    }
}

TEST_CASE("device list-row text and lookup by name") {
    // The info text shows the RS-485 address for these four kinds, including Sync, whose axis
    // address of 99 is not shown. The other kinds show nothing.
    const std::pair<DeviceType, const char*> rows[] = {
        {DeviceType::ServoTypeA, "addr:12"}, {DeviceType::ServoTypeB, "addr:12"},
        {DeviceType::Sync, "addr:12"},       {DeviceType::KollmServo, "addr:12"},
        {DeviceType::Simulator, ""},         {DeviceType::SimulatorSync, ""},
        {DeviceType::MovrixCnc, ""},         {DeviceType::Unknown, ""}};
    for (const auto& r : rows) {
        DeviceRecord d(QString("d"), r.first);
        d.setRs485address(12);
        d.setAxisAddress(99);
        CHECK(d.info().toStdString() == r.second);
    }
    const auto syncDev =
        DeviceRecord::parse_device(jsonVariant(R"({"name":"y","type":"sync","address":7})"));
    // A parsed sync element puts its address into the axis address, so the RS-485 address, and
    // with it the info text, stays 0.
    CHECK(syncDev.info().toStdString() == "addr:0");

    auto a1 = std::make_shared<DeviceRecord>(QString("same"), DeviceType::Sync);
    auto a2 = std::make_shared<DeviceRecord>(QString("same"), DeviceType::Simulator);
    QVector<std::shared_ptr<DeviceRecord>> list{a1, a2};
    // The lookup returns the first record with exactly this name. Matching is case-sensitive, and
    // an empty list yields nullptr.
    CHECK(name_to_device_record("same", list) == a1);
    CHECK(name_to_device_record("Same", list) == nullptr);
    CHECK(name_to_device_record("same", {}) == nullptr);
}
