// The project that the daemon channel holds for the editors: records by index,
// deleting devices, replacing the project, and sending it without a link.
#include <doctest/doctest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/DeviceRecord.h"
#include "model/ModernApiAxis.h"
#include "model/OldApiAxis.h"
#include "model/PulseCalcSettings.h"
#include "link/RemoteStand.h"
#include "support/console_capture.h"

namespace {

// Each call makes a new record held by a shared pointer, so the device list and the axes' links
// can point at the same object.
std::shared_ptr<DeviceRecord> device(const char* name, DeviceType type) {
    return std::make_shared<DeviceRecord>(QString(name), type);
}

// Builds a simple, linear OldApiAxis whose links are the given devices; the links are read back
// later through lock(), so they do not own the devices.
std::shared_ptr<AxisRecord> axis(const char* name,
                                 const std::vector<std::shared_ptr<DeviceRecord>>& linked) {
    auto a = std::make_shared<OldApiAxis>(QString(name), AxisType::Simple, AxisMotion::Linear);
    a->setLinkedDevices(linked);
    return a;
}

// Devices s1 (servo), s2 (simulator), sync, cnc; axes a1 linking s1 and s2,
// a2 linking s2. The channel holds the only references.
void fill(RemoteStand& stand) {
    // The s1 and s2 pointers are named so that the device list and both axes refer to the same two
    // objects, which the link checks in summary depend on.
    ProjectState p;
    auto s1 = device("s1", DeviceType::ServoTypeA);
    auto s2 = device("s2", DeviceType::Simulator);
    p.devices() = {s1, s2, device("sync", DeviceType::Sync), device("cnc", DeviceType::MovrixCnc)};
    p.axes() = {axis("a1", {s1, s2}), axis("a2", {s2})};
    stand.setProject(p);
}

// "devices | axis[linked devices]...", an expired link as "?".
std::string summary(RemoteStand& stand) {
    // For the filled project this gives "s1 s2 sync cnc | a1[s1,s2,] a2[s2,]": every name is
    // followed by a space or a comma, and a project with one device "m" and no axes gives "m |".
    std::string t;
    for (const auto& d : stand.devices())
        t += d->name().toStdString() + " ";
    t += "|";
    for (const auto& a : stand.axes()) {
        t += " " + a->name().toStdString() + "[";
        for (const auto& w : a->linked_devices()) {
            // lock() returns null once no shared owner of the linked device is left, so a dangling
            // link shows as "?" instead of being skipped.
            const auto d = w.lock();
            t += (d ? d->name().toStdString() : "?") + ",";
        }
        t += "]";
    }
    return t;
}

// Uses the same trailing-space format as summary, so three devices read as "s1 s2 k ".
std::string names(const QVector<std::shared_ptr<DeviceRecord>>& devs) {
    std::string t;
    for (const auto& d : devs)
        t += d->name().toStdString() + " ";
    return t;
}

} // namespace

TEST_CASE("records by index") {
    const std::string start = "s1 s2 sync cnc | a1[s1,s2,] a2[s2,]";
    struct Row {
        const char* name;
        std::function<void(RemoteStand&)> op;
        std::string want;
    };
    // The first six rows use an index equal to the count or below zero, and each expects the start
    // text, so such calls must leave the project unchanged.
    const Row rows[] = {
        {"setDeviceData at the count",
         [](RemoteStand& s) { s.setDeviceData(4, device("x", DeviceType::Sync)); }, start},
        {"setDeviceData below 0",
         [](RemoteStand& s) { s.setDeviceData(-1, device("x", DeviceType::Sync)); }, start},
        {"setAxisData at the count", [](RemoteStand& s) { s.setAxisData(2, axis("x", {})); },
         start},
        {"deleteAxis at the count", [](RemoteStand& s) { s.deleteAxis(2); }, start},
        {"deleteDevice at the count", [](RemoteStand& s) { s.deleteDevice(4); }, start},
        {"deleteDevice below 0", [](RemoteStand& s) { s.deleteDevice(-1); }, start},
        {"deleting the only servo of a2", [](RemoteStand& s) { s.deleteDevice(1); },
         "s1 sync cnc | a1[s1,] a2[]"},
        {"deleting the first of two links keeps the rest in order",
         [](RemoteStand& s) { s.deleteDevice(0); }, "s2 sync cnc | a1[s2,] a2[s2,]"},
        {"deleting a device held elsewhere keeps the links to it",
         [](RemoteStand& s) {
             // The static pointer keeps the deleted device alive after the lambda returns, and it
             // outlives the test too; with that second owner, the axes' links to s2 are still
             // there after the delete.
             static std::shared_ptr<DeviceRecord> keep;
             keep = s.getDeviceData(1);
             s.deleteDevice(1);
         },
         "s1 sync cnc | a1[s1,s2,] a2[s2,]"},
        {"replacing a device",
         [](RemoteStand& s) { s.setDeviceData(3, device("x", DeviceType::Sync)); },
         "s1 s2 sync x | a1[s1,s2,] a2[s2,]"},
        {"replacing an axis",
         [](RemoteStand& s) { s.setAxisData(0, axis("b", {s.getDeviceData(2)})); },
         "s1 s2 sync cnc | b[sync,] a2[s2,]"},
        {"deleting an axis", [](RemoteStand& s) { s.deleteAxis(0); }, "s1 s2 sync cnc | a2[s2,]"},
        {"adding a device and an axis",
         [](RemoteStand& s) {
             // fill made four devices, so the device added here sits at index 4, and the new axis
             // links to it.
             s.addNewDevice(DeviceRecord("k", DeviceType::KollmServo));
             s.addNewAxis(axis("a3", {s.getDeviceData(4)}));
         },
         "s1 s2 sync cnc k | a1[s1,s2,] a2[s2,] a3[k,]"},
    };
    // Each row gets a new, freshly filled stand, so no row sees the deletes or replacements of an
    // earlier one.
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        RemoteStand stand;
        fill(stand);
        r.op(stand);
        CHECK(summary(stand) == r.want);
    }
}

TEST_CASE("indexes past 255 are their own rows, out of range gives nothing") {
    RemoteStand stand;
    // Adds 257 devices and 257 axes, so that index 256 exists and the entries at 0, 255 and 256
    // can be told apart by name.
    for (int i = 0; i < 257; ++i) {
        stand.addNewDevice(DeviceRecord(QString::number(i), DeviceType::Sync));
        stand.addNewAxis(axis(std::to_string(i).c_str(), {}));
    }
    CHECK(stand.getDeviceData(256)->name() == "256");
    CHECK(stand.getAxisData(256)->name() == "256");
    // 257 equals the count, the first index past the end, so it must return null just as -1 does.
    CHECK(stand.getDeviceData(257) == nullptr);
    CHECK(stand.getAxisData(-1) == nullptr);
    stand.setAxisData(256, axis("last", {}));
    CHECK(stand.getAxisData(256)->name() == "last");
    CHECK(stand.getAxisData(0)->name() == "0");
    // Removing the last device leaves 256 entries, and the entries at the front and at 255 keep
    // their names.
    stand.deleteDevice(256);
    CHECK(stand.devices().size() == 256);
    CHECK(stand.getDeviceData(0)->name() == "0");
    CHECK(stand.getDeviceData(255)->name() == "255");
}

TEST_CASE("records are shared with the caller, added devices are copies") {
    RemoteStand stand;
    int parsed = 0;
    // The lambda ignores the signal's device list and only counts how often setProject reports
    // success.
    QObject::connect(&stand, &RemoteStand::configFileParsingSuccess, [&] { ++parsed; });

    ProjectState mine;
    auto dev = device("d", DeviceType::ServoTypeB);
    mine.devices() = {dev};
    stand.setProject(mine);
    CHECK(parsed == 1);
    // Renaming through the stand shows in the caller's dev, so the stand holds the caller's own
    // object, not a copy.
    stand.getDeviceData(0)->setName(QString("renamed"));
    CHECK(dev->name() == "renamed");

    DeviceRecord passed("copy", DeviceType::Sync);
    // addNewDevice takes the record by value, so renaming passed afterwards leaves the stored name
    // as "copy".
    stand.addNewDevice(passed);
    passed.setName(QString("changed"));
    CHECK(stand.getDeviceData(1)->name() == "copy");
}

TEST_CASE("devices by kind and gear settings by index") {
    RemoteStand stand;
    // Before fill the stand has no devices, so the servo filter returns an empty list.
    CHECK(stand.servo_devices().isEmpty());
    fill(stand);
    stand.addNewDevice(DeviceRecord("sim-sync", DeviceType::SimulatorSync));
    stand.addNewDevice(DeviceRecord("k", DeviceType::KollmServo));
    // The kind filters keep insertion order: ServoTypeA, Simulator and KollmServo count as servos,
    // and Sync and SimulatorSync count as scan devices.
    CHECK(names(stand.servo_devices()) == "s1 s2 k ");
    CHECK(names(stand.scan_devices()) == "sync sim-sync ");
    CHECK(names(stand.cnc_devices()) == "cnc ");

    PulseCalcSettings gear;
    gear.value = 12.5;
    // With two axes, index 2 is one past the end; this call and the one at -1 must be ignored, so
    // only axis 1 ends up with 12.5.
    stand.setCalcSettings(2, gear); // no such axis
    stand.setCalcSettings(-1, gear);
    stand.setCalcSettings(1, gear);
    CHECK(stand.getAxisData(0)->calcSettings().value == 0);
    CHECK(stand.getAxisData(1)->calcSettings().value == 12.5);
}

TEST_CASE("opening a configuration text") {
    ConsoleCapture console; // the reader prints what it reads
    RemoteStand stand;
    fill(stand);
    std::vector<std::string> events;
    // The error code is compared as an int, so the rows can list it as text next to the parse
    // events.
    QObject::connect(&stand, &TcpCustomClient::error,
                     [&](Error e) { events.push_back("error " + std::to_string(int(e))); });
    QObject::connect(&stand, &RemoteStand::configFileParsingSuccess,
                     [&](const QVector<std::shared_ptr<DeviceRecord>>& devs) {
                         events.push_back("parsed " + std::to_string(devs.size()));
                     });
    struct Row {
        const char* name;
        QByteArray text;
        std::vector<std::string> events;
        std::string project;
    };
    // All three failing texts expect the same single error and the project unchanged. The valid
    // text, which even has a trailing comma, replaces the whole project, so the axes are gone and
    // the summary is "m |".
    const Row rows[] = {
        {"not JSON",
         "this is no configuration",
         {"error 13"},
         "s1 s2 sync cnc | a1[s1,s2,] a2[s2,]"},
        {"an illegal number",
         R"({"devices": [1.2.3]})",
         {"error 13"},
         "s1 s2 sync cnc | a1[s1,s2,] a2[s2,]"},
        {"empty", "", {"error 13"}, "s1 s2 sync cnc | a1[s1,s2,] a2[s2,]"},
        {"a configuration", R"({"devices":[{"name":"m","type":"sync"}],})", {"parsed 1"}, "m |"},
    };
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        // One stand serves every row, so the valid text in the last row is read after three failed
        // reads of the filled project.
        events.clear();
        stand.configFileOpened(r.text);
        CHECK(events == r.events);
        CHECK(summary(stand) == r.project);
    }
}

TEST_CASE("two threads reading configurations at once each get their own result") {
    // The daemon's receive thread and the GUI thread both read: a good text
    // read while the other thread reads a bad one must not be reported failed
    // (nor the bad one succeed).
    ConsoleCapture console;
    const QByteArray good =
        R"({"devices":[{"name":"m","type":"sync"},{"name":"n","type":"sync"}]})";
    const QByteArray bad = R"({"devices": [1.2.3]})";
    ProjectState alone;
    // The bad text is parsed once on this thread alone, and that result is what each parse on the
    // other thread must match.
    const auto badResult = RemoteStand::parseConfig(bad, alone);
    REQUIRE(badResult != QJsonParseError::NoError);
    constexpr int rounds = 500;
    // The flag holds the other thread back until this thread is about to start its loop, so the
    // two sets of parses overlap.
    std::atomic<bool> go{false};
    int goodFailed = 0;
    int goodWrongDevices = 0;
    int badWrongResult = 0;
    std::thread other([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < rounds; ++i) {
            ProjectState p;
            if (RemoteStand::parseConfig(bad, p) != badResult)
                ++badWrongResult;
        }
    });
    go = true;
    for (int i = 0; i < rounds; ++i) {
        ProjectState p;
        if (RemoteStand::parseConfig(good, p) != QJsonParseError::NoError)
            ++goodFailed;
        // The device count is checked even in a round where the parse reported failure, so a
        // partial result is caught too.
        if (p.devices().size() != 2)
            ++goodWrongDevices;
    }
    // The thread is joined before the checks, so the counters it writes are final when they are
    // read.
    other.join();
    CHECK(goodFailed == 0);
    CHECK(goodWrongDevices == 0);
    CHECK(badWrongResult == 0);
}

TEST_CASE("sending the configuration without a link") {
    ConsoleCapture console;
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    const QString saved = QDir::currentPath();
    // writeConfigFile writes config.json into the current directory, so the test works inside a
    // temporary directory and switches back at the end.
    REQUIRE(QDir::setCurrent(dir.path()));

    RemoteStand stand;
    fill(stand);
    std::vector<int> errors;
    QObject::connect(&stand, &TcpCustomClient::error, [&](Error e) { errors.push_back(int(e)); });

    // The text is saved, then the send finds no link.
    CHECK(stand.writeConfigFile(stand.project()) == Error::CONN_NOT_OPENED);
    QFile written(QStringLiteral("config.json"));
    REQUIRE(written.open(QIODevice::ReadOnly));
    CHECK(written.readAll() == stand.exportConfig());
    written.close();
    // The file is removed so that the later check that it is absent shows the failing call wrote
    // nothing.
    REQUIRE(QFile::remove(QStringLiteral("config.json")));

    // A modern axis without its CNC driver has no text: the exception reaches
    // the caller, and nothing is written.
    ProjectState broken = stand.project();
    // A ModernApiAxis made without a CNC driver has no text to export, so writeConfigFile throws
    // before it writes the file.
    broken.axes().append(
        std::make_shared<ModernApiAxis>(QString("m"), AxisType::Common, AxisMotion::Round));
    CHECK_THROWS_AS(stand.writeConfigFile(broken), std::runtime_error);
    CHECK_FALSE(QFile::exists(QStringLiteral("config.json")));
    // Neither failure sends the error signal: the missing link shows only in the return value, and
    // the broken axis only as the exception.
    CHECK(errors.empty());

    QDir::setCurrent(saved);
}
