// The device half of a snapshot against the simulated motion server: which
// devices are read and how, the log and progress it reports, stopping and a
// failing query; and the document's exact form.
#include <doctest/doctest.h>

#include <memory>
#include <QJsonArray>
#include <vector>

#include "ParameterSnapshot.h"
#include "parameter.h"
#include "support/line_query.h"
#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"

namespace {

// The simulator answers any query without a stored value with default_reply "0", so every
// catalogue row of a drive gets a value. X1's PA02 is padded with spaces to show that replies are
// trimmed, and CNC has no parameter table.
const QByteArray kModel = R"({
    "default_reply": "0",
    "devices": [
        {"name": "X1", "type": "mitsuservo_type_A", "params": {"PA01": "1000", "PA02": "  0a0  "}},
        {"name": "CNC", "type": "movrixcnc"},
        {"name": "X2", "type": "mitsuservo_type_A", "params": {"PA01": "2000"}}
    ]})";

SnapshotDevice device(int index, const char* name, DeviceType type,
                      QMap<QString, QString> params = {}) {
    return SnapshotDevice{index, name, type, std::move(params)};
}

// Indices follow the simulator's device order, which the DEV0 and DEV2 query prefixes check. CNC
// carries a held PA01 that must come through the download unchanged, because its type is skipped.
std::vector<SnapshotDevice> modelDevices() {
    return {device(0, "X1", DeviceType::ServoTypeA),
            device(1, "CNC", DeviceType::MovrixCnc, {{"PA01", "held"}}),
            device(2, "X2", DeviceType::ServoTypeA)};
}

// Collects the log lines and progress values in the order the download reports them.
struct Run {
    std::vector<QString> log;
    std::vector<double> progress;
};

// The shared_ptr lets every copy of the returned function drive the same LineQuery object.
ParameterSnapshot::Query queryOn(quint16 port) {
    auto q = std::make_shared<LineQuery>(port);
    return [q](const std::string& line) { return (*q)(line); };
}

} // namespace

TEST_CASE("download: drives with a table are read row by row, the others skipped") {
    LockedConsole console;
    SimFixture sim(kModel);
    ParameterSnapshot snap(modelDevices(), queryOn(sim.commandPort()));
    Run run;
    std::atomic<bool> stop{false};

    REQUIRE(snap.download([&](double p) { run.progress.push_back(p); },
                          [&](const QString& l) { run.log.push_back(l); }, stop));

    CHECK(run.log == std::vector<QString>{"Download parameters from device X1 1/3",
                                          "Skip device without parameters CNC 2/3",
                                          "Download parameters from device X2 3/3"});
    // rows > 2 keeps indices 0, rows - 1 and rows distinct in the checks below. For example, with
    // 50 rows the first report is 2.0, row 50 reports 100, and the second drive starts again at
    // 2.0.
    const int rows = mitsu_servo_type_a_default_parameters.size();
    REQUIRE(rows > 2);
    // Each drive runs the bar from its first row to 100.
    REQUIRE(run.progress.size() == size_t(2 * rows));
    CHECK(run.progress[0] == doctest::Approx(100.0 / rows));
    CHECK(run.progress[rows - 1] == 100.0);
    CHECK(run.progress[rows] == doctest::Approx(100.0 / rows));
    CHECK(run.progress.back() == 100.0);

    const QString first = mitsu_servo_type_a_default_parameters.first().name;
    const QVector<QByteArray> lines = sim.command().transcript().lines(0);
    // One query per catalogue row for each of the two drives; CNC sends none.
    REQUIRE(lines.size() == 2 * rows);
    // The query form is DEVn:PARAM? "name", with n taken from the snapshot device's index, not its
    // position among the drives.
    CHECK(lines[0] == "DEV0:PARAM? \"" + first.toUtf8() + "\"");
    CHECK(lines[rows] == "DEV2:PARAM? \"" + first.toUtf8() + "\"");

    const auto& devs = snap.devices();
    CHECK(devs[0].params.value("PA01") == "1000");
    CHECK(devs[0].params.value("PA02") == "0a0"); // trimmed
    // Every catalogue row is filled, and rows missing from the model hold the default reply.
    CHECK(devs[0].params.size() == rows);
    CHECK(devs[1].params == QMap<QString, QString>{{"PA01", "held"}});
    CHECK(devs[2].params.value("PA01") == "2000");
    // X2's PA01 is 2000, so this line can only come from X1, and it appears once.
    CHECK(console.count("PARAM PA01 1000") == 1);
}

TEST_CASE("download: a stop between queries and a failing query end it early") {
    LockedConsole console;
    SimFixture sim(kModel);
    std::atomic<bool> stop{false};
    Run run;
    auto log = [&](const QString& l) { run.log.push_back(l); };

    SUBCASE("stop after three rows") {
        ParameterSnapshot snap(modelDevices(), queryOn(sim.commandPort()));
        // The callback raises stop on the third progress value; download then returns false
        // instead of throwing.
        CHECK_FALSE(snap.download(
            [&](double p) {
                run.progress.push_back(p);
                if (run.progress.size() == 3)
                    stop = true;
            },
            log, stop));
        // Exactly three queries were sent, so stop is checked between queries and no fourth query
        // went out.
        CHECK(sim.command().transcript().lines(0).size() == 3);
        // Only X1's start line was logged before the stop.
        CHECK(run.log.size() == 1);
    }
    SUBCASE("a server that stops answering") {
        // The silent fault makes the server never answer a query matching PA03. The LineQuery with
        // a 2000 ms wait then throws a runtime_error naming the row, after progress for PA01 and
        // PA02 only.
        sim.command().changeFaults([](sim::Faults& f) { f.silent.setPattern("PA03"); });
        ParameterSnapshot snap(
            modelDevices(), [q = std::make_shared<LineQuery>(sim.commandPort(),
                                                             std::chrono::milliseconds(2000))](
                                const std::string& line) { return (*q)(line); });
        CHECK_THROWS_WITH_AS(snap.download([&](double p) { run.progress.push_back(p); }, log, stop),
                             doctest::Contains("PA03"), std::runtime_error);
        CHECK(run.progress.size() == 2);
    }
}

TEST_CASE("the snapshot document: sorted keys, four spaces a level") {
    // With a null query, devicesJson is built from the held values alone and never reaches a
    // server.
    ParameterSnapshot snap({device(0, "X1", DeviceType::ServoTypeA, {{"PA02", "0a0"}, {"PA01", "1"}}),
                            device(1, "S", DeviceType::Sync)},
                           nullptr);
    const QJsonObject config{{"loglevel", 3}, {"axes", QJsonArray()}};
    // Keys are sorted at every level, and each device's params nest its name with a parameters
    // object. Empty arrays and objects still open and close on lines of their own.
    CHECK(snapshotDocument(config, snap.devicesJson()) == R"({
    "config": {
        "axes": [
        ],
        "loglevel": 3
    },
    "devpar": {
        "devices": [
            {
                "name": "X1",
                "params": {
                    "name": "X1",
                    "parameters": {
                        "PA01": "1",
                        "PA02": "0a0"
                    }
                },
                "type": "mitsuservo_type_A"
            },
            {
                "name": "S",
                "params": {
                    "name": "S",
                    "parameters": {
                    }
                },
                "type": "sync"
            }
        ]
    }
}
)");
    // Not connected: no live devices.
    CHECK(snapshotDocument(config, ParameterSnapshot().devicesJson()).contains(
        "\"devpar\": {\n        \"devices\": [\n        ]\n    }"));
}

TEST_CASE("live devices: copied with their held values, read through the client, stored back") {
    LockedConsole console;
    SimFixture sim(R"({
        "idn": "Kestrum,Motion server simulator,SIM0001,5-16",
        "default_reply": "0",
        "devices": [
            {"name": "X1", "type": "mitsuservo_type_A", "params": {"PA01": "1000"}},
            {"name": "Y1", "type": "mitsuservo_type_B"}
        ]})");
    ScpiOnWorker w;
    w.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    // The tables are built on the client's thread and installed on this one.
    REQUIRE(QTest::qWaitFor([&] { return w.client->devices().size() == 2; }, 20000));
    const QString typeB = mitsu_servo_type_b_default_parameters.first().name;
    w.client->devices()[1].setParamValue(typeB, "held");
    w.client->devices()[1].setParamValue("not in the catalogue", "x");

    ParameterSnapshot snap = snapshotOfLiveDevices(*w.client);
    REQUIRE(snap.devices().size() == 2);
    CHECK(snap.devices()[1].params == QMap<QString, QString>{{typeB, "held"}});
    std::atomic<bool> stop{false};
    // The download reads X1 from the server through its own query.
    REQUIRE(snap.download([](double) {}, [](const QString&) {}, stop));
    CHECK(snap.devices()[0].params.value("PA01") == "1000");
    // The download fills only the snapshot's copies and leaves the client's devices alone until
    // they are stored.
    CHECK(w.client->devices()[0].getParamValue("PA01").isEmpty()); // nothing written meanwhile

    storeIntoLiveDevices(*w.client, snap.devices());
    CHECK(w.client->devices()[0].getParamValue("PA01") == "1000");
    // Storing sets every catalogue row of X1, so the client's count equals the type A table size.
    CHECK(w.client->devices()[0].getParamValuesCount() == mitsu_servo_type_a_default_parameters.size());

    // A device whose index now names another device takes nothing.
    std::vector<SnapshotDevice> moved = snap.devices();
    // Index 0 still names X1 on the client, so the renamed entry must be refused despite its new
    // PA01.
    moved[0].name = "Z9";
    moved[0].params["PA01"] = "9999";
    storeIntoLiveDevices(*w.client, moved);
    CHECK(w.client->devices()[0].getParamValue("PA01") == "1000");
}
