// Both pages on a daemon channel linked to the simulated daemon, wired as the
// main window wires them: the daemon's configuration shows on the pages, and
// edits made there reach the daemon with the next send. With
// KESTRUM_SCREENSHOTS set to a folder, the pages are saved there as images.
#include <doctest/doctest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "ui/editors/igroupsettingstab.h"
#include "support/linked_stand.h"
#include "ui/editors/systemsettingstab.h"

namespace {

// Two CNC drivers each drive one interpolation group. The laser path /dev/ttyS7 has no entry in
// the page's box, so it is shown under its own name.
const char kConfig[] = R"({
    "loglevel": "trace",
    "idn": ["VELLANCE", "kvn720", "SN-0042", "1.2.1"],
    "paths": {"mrs": "/dev/ttyS1", "drv": "/dev/ttyS2", "laser": "/dev/ttyS7"},
    "ports": {"scpi": 5300, "ncpi": 5301, "data": 5802},
    "devices": [
        {"name": "cnc-main", "type": "movrixcnc", "prefix": "m"},
        {"name": "cnc-aux", "type": "movrixcnc", "prefix": "a"}
    ],
    "axes": [],
    "intgroups": [
        {"name": "gantry", "type": "movrixcnc_igroup", "axes": ["X", "Y"], "driver": "cnc-main"},
        {"name": "rotary", "type": "movrixcnc_igroup", "axes": ["A"], "driver": "cnc-aux"}
    ]
})";

// Sending writes config.json into the working folder. The folder is switched to a temporary one
// and restored on exit; REQUIRE stops the test if the switch fails.
struct InTemporaryFolder {
    QTemporaryDir dir;
    QString saved = QDir::currentPath();
    InTemporaryFolder() { REQUIRE(QDir::setCurrent(dir.path())); }
    ~InTemporaryFolder() { QDir::setCurrent(saved); }
};

void screenshot(QWidget& page, const char* file) {
    // Without the variable nothing is shown or saved, so the test runs the same without a display
    // step.
    const QByteArray folder = qgetenv("KESTRUM_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    page.show();
    // The short wait lets the shown page lay out and paint before it is grabbed.
    QTest::qWait(50);
    CHECK(page.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(file)));
}

} // namespace

TEST_CASE("linked pages: the daemon's configuration is shown, and edits reach it") {
    InTemporaryFolder folder; // sending also writes config.json
    // The simulated daemon starts out holding kConfig.
    LinkedStand t([](sim::DaemonModel& m) { m.config = QByteArray(kConfig); });
    RemoteStand* stand = t.w.stand;
    SystemSettingsTab system(stand);
    IGroupSettingsTab groups(nullptr, stand, nullptr);
    system.resize(728, 410);
    groups.resize(821, 475);
    // The same order as the main window's wiring: groups first, then the system fields, then
    // enabling them. Without the last step the fields stay disabled.
    QObject::connect(stand, &RemoteStand::configFileParsingSuccess, &system,
                     [&](const auto&, const auto&, const SystemSettings& settings) {
                         groups.config_file_parsing_finished();
                         system.fill_from_settings(settings);
                         system.setConfigEditControlsEnabled(true);
                     });
    REQUIRE(t.ev.waitForStarting("parsed"));

    auto* laser = system.findChild<QComboBox*>("cb_laserSerialPort");
    auto* level = system.findChild<QComboBox*>("cb_logLevel");
    auto* scpi = system.findChild<QLineEdit*>("le_scpiPort");
    auto* list = groups.findChild<QListWidget*>("igroup_lw");
    CHECK(laser->currentText() == "ttyS7");
    CHECK(level->currentText() == "Trace");
    CHECK(scpi->text() == "5300");
    CHECK(scpi->isEnabled());
    // Two groups plus the add row.
    REQUIRE(list->count() == 3);
    list->setCurrentRow(0);
    auto* name = groups.findChild<QLineEdit*>("le_name");
    REQUIRE(name);
    CHECK(name->text() == "gantry");

    screenshot(system, "system_settings.png");
    screenshot(groups, "interpolation_groups.png");

    QTest::keyClicks(name, "2");
    system.findChild<QComboBox*>("cb_can")->setCurrentIndex(1);
    // The stand sends its held project, edits included.
    REQUIRE(stand->writeConfigFile(stand->project()) == Error::OK);
    REQUIRE(t.sim.daemon().waitForRequests(2));
    // value_or("") turns a missing configuration into an empty array, so every contains() below
    // fails instead of throwing.
    const QByteArray sent = t.sim.daemonState().snapshot().config.value_or("");
    CHECK(sent.contains("\"name\": \"gantry2\""));
    // cb_can index 1 is written as /dev/ttyS1.
    CHECK(sent.contains("\"can\": \"/dev/ttyS1\""));
    // Values nobody edited go back unchanged.
    CHECK(sent.contains("\"laser\": \"/dev/ttyS7\""));
    CHECK(sent.contains("\"scpi\": 5300"));
}
