// The axis page's states, adding, deleting, the device lists and rebuilds.
#include "axis_page.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTranslator>

#include <memory>

#include "model/DeviceRecord.h"
#include "model/OldApiAxis.h"
#include "model/ProjectState.h"
#include "support/modal_answer.h"
#include "support/context_translator.h"

namespace {

// Row 0 is simple_axis, row 1 scan_axis, row 2 common, and row 3 the adder.
const char kEveryKind[] = "config/every_kind.json"; // simple_axis, scan_axis, common
const char kModern[] = "config/modern_axes.json";   // gantry, table
// This configuration has no axes, so its list holds only the adder row "Name".
const char kNoAxes[] = "config/new_project.json";

// "list Edit Apply Cancel API editors | visible editor", on/off each.
std::string controls(AxisPage& p) {
    auto on = [](const QWidget* w) { return std::string(w->isEnabled() ? "on " : "off "); };
    std::string s = on(p.list) + on(p.edit) + on(p.apply) + on(p.cancel) + on(p.api);
    // "on" needs all four editor widgets enabled and "off" needs none. A partly enabled set shows
    // as "mixed", so a half-finished state change is visible.
    const bool editors = p.legacyEditor->isEnabled() && p.modernEditor->isEnabled() &&
                         p.name->isEnabled() && p.motion->isEnabled();
    const bool anyEditor = p.legacyEditor->isEnabled() || p.modernEditor->isEnabled() ||
                           p.name->isEnabled() || p.motion->isEnabled();
    s += editors ? "on" : anyEditor ? "mixed" : "off";
    s += " | ";
    // isHidden reads each widget's own hidden flag, so this works while the page has never been
    // shown on screen.
    if (!p.legacyEditor->isHidden() && !p.modernEditor->isHidden())
        s += "both";
    else if (!p.legacyEditor->isHidden())
        s += "legacy";
    else if (!p.modernEditor->isHidden())
        s += "modern";
    else
        s += "none";
    return s;
}

// The confirmation text that ModalAnswer matches in order to answer the box, e.g. Do you want to
// delete axis "gantry"?
std::string deleteText(const char* name) {
    return std::string("Do you want to delete axis \"") + name + "\"?";
}

} // namespace

// One page walked through the transitions; each step gives the state it
// reaches.
TEST_CASE("states: enabled controls and the visible editor") {
    struct Step {
        const char* state;
        std::function<void(AxisPage&)> transition;
        const char* want;
    };
    // "4 rows" is kEveryKind's three axes plus the adder. The adder row, row 3, turns Edit and
    // Cancel off while the list stays on.
    const Step steps[] = {
        {"empty", [](AxisPage&) {}, "0 rows: on off off on off off | legacy"},
        {"browsing a legacy axis", [](AxisPage& p) { p.open(kEveryKind); },
         "4 rows: on on off on off off | legacy"},
        {"browsing a modern axis", [](AxisPage& p) { p.tab.setCurrentListRow(2); },
         "4 rows: on on off on off off | modern"},
        {"browsing the adder", [](AxisPage& p) { p.tab.setCurrentListRow(3); },
         "4 rows: on off off off off off | modern"},
        {"browsing a legacy axis again", [](AxisPage& p) { p.tab.setCurrentListRow(1); },
         "4 rows: on on off on off off | legacy"},
        {"editing", [](AxisPage& p) { p.edit->click(); }, "4 rows: off off on on off on | legacy"},
        {"browsing after Apply", [](AxisPage& p) { p.apply->click(); },
         "4 rows: on on off on off off | legacy"},
        {"editing a modern axis",
         [](AxisPage& p) {
             // Showing the modern row first and then Edit edits table... common. The modern editor
             // stays the visible one after Cancel.
             p.tab.setCurrentListRow(2);
             p.edit->click();
         },
         "4 rows: off off on on off on | modern"},
        {"browsing after Cancel", [](AxisPage& p) { p.cancel->click(); },
         "4 rows: on on off on off off | modern"},
        {"a configuration without axes, the adder current",
         [](AxisPage& p) {
             // kNoAxes leaves only the adder, so row 0 is the adder and Edit and Cancel are off.
             p.open(kNoAxes);
             p.tab.setCurrentListRow(0);
         },
         "1 rows: on off off off off off | modern"},
    };
    // One page for all steps. Each step starts from the state the previous one reached, so the
    // order matters.
    AxisPage p;
    for (const Step& s : steps) {
        CAPTURE(std::string(s.state));
        s.transition(p);
        CHECK(std::to_string(p.list->count()) + " rows: " + controls(p) == s.want);
    }
    // Choosing the API of a new axis, seen from inside the local loop.
    std::string choosing;
    // The callback runs while the API choice waits. Apply and the API list are on, Edit and Cancel
    // are off, and no editor is visible.
    p.add([&] {
        choosing = controls(p);
        // API 0 followed by Apply creates "unnamed" in the configuration that had no axes.
        p.api->setCurrentIndex(0);
        p.apply->click();
    });
    CHECK(choosing == "on off on off on off | none");
    CHECK(p.writtenNames() == "unnamed");
}

TEST_CASE("adding an axis of each API") {
    struct Row {
        int api;
        const char* kind;
        const char* written; // after Edit and Apply on the new axis
    };
    // The Old API axis gets the legacy speed and acceleration defaults and no moveapi. The Modern
    // API axis is written as common_axis with moveapi.cnc_driver=cnc and no legacy speeds.
    const Row rows[] = {
        {0, "Old API",
         "name=unnamed type=simple motionType=linear servo=a_servo defaultSpeed_rpm=100 "
         "maxSpeed_rpm=1500 defaultAccel_ms=3000 minAccel_ms=1000 moveapi.cnc_driver=-"},
        {1, "Modern API",
         "name=unnamed type=common_axis motionType=linear servo=- defaultSpeed_rpm=- "
         "maxSpeed_rpm=- defaultAccel_ms=- minAccel_ms=- moveapi.cnc_driver=cnc"},
    };
    const QStringList keys = {"name",
                              "type",
                              "motionType",
                              "servo",
                              "defaultSpeed_rpm",
                              "maxSpeed_rpm",
                              "defaultAccel_ms",
                              "minAccel_ms",
                              "moveapi.cnc_driver"};
    for (const Row& r : rows) {
        CAPTURE(r.api);
        AxisPage p(kEveryKind);
        p.addWith(r.api);

        // rows gives the row names with the adder's "Name" last. The new axis goes in before it,
        // at row 3.
        CHECK(p.rows() == "simple_axis scan_axis common unnamed Name");
        CHECK(p.recordNames() == "simple_axis scan_axis common unnamed");
        CHECK(p.tab.currentListRow() == 3);
        CHECK(p.name->text() == "unnamed");
        CHECK(label(p.row(3), "l_Api_type") == r.kind);
        // The new axis is linked to the first servo device, and the editor
        // shows it.
        const auto added = p.stand.getAxisData(3);
        // The list holds weak references, so lock() would give null if the device had gone.
        REQUIRE(added->linked_devices().size() == 1);
        CHECK(added->linked_devices().front().lock()->name() == "a_servo");
        // Only the legacy editor has the primary-device list, so the check applies only to API 0.
        if (r.api == 0)
            CHECK(p.legacy.cb_axisDevicesAssign_2->currentText() == "a_servo");

        // Edit and Apply with no change show the defaults the new axis was created with.
        p.edit->click();
        p.apply->click();
        CHECK(pick(p.writtenAxis(3), keys) == r.written);
        CHECK(p.writtenNames() == "simple_axis scan_axis common unnamed");
    }
}

TEST_CASE("a new axis without a servo device in the project is left unlinked") {
    AxisPage p(kNoAxes);
    p.addWith(0);
    // With no servo device to link, the axis is written with servo=none.
    CHECK(pick(p.writtenAxis(0), {"name", "servo"}) == "name=unnamed servo=none");
}

TEST_CASE("choosing the API of a new axis: pressed while an axis row is current, Cancel is off and "
          "Apply creates the axis") {
    AxisPage p(kEveryKind);
    p.tab.setCurrentListRow(1);
    REQUIRE(p.cancel->isEnabled());
    // Starts true, so a callback that never runs also fails the check below.
    bool cancelOn = true;
    p.add([&] {
        cancelOn = p.cancel->isEnabled();
        // A click on a disabled button does nothing, so only Apply has an effect.
        p.cancel->click(); // disabled: ignored
        p.apply->click();
    });
    CHECK_FALSE(cancelOn);
    CHECK(p.writtenNames() == "simple_axis scan_axis common unnamed");
}

TEST_CASE("choosing the API of a new axis: selecting an axis during the choice, then Cancel, "
          "creates nothing") {
    AxisPage p(kEveryKind);
    std::string during;
    p.add([&] {
        p.api->setCurrentIndex(1);
        // Selecting an axis during the choice loads scan_axis into the legacy editor and enables
        // Edit and Cancel, while the API list stays on.
        p.tab.setCurrentListRow(1);
        during = controls(p) + " " + p.name->text().toStdString();
        // Cancel ends the choice, and no axis is added.
        p.cancel->click();
    });
    // The axis shown enables Edit and Cancel; the API list stays open.
    CHECK(during == "on on on on on off | legacy scan_axis");
    CHECK(p.rows() == "simple_axis scan_axis common Name");
    CHECK(p.writtenNames() == "simple_axis scan_axis common");
    // After the choice the page is back to browsing scan_axis.
    CHECK(controls(p) == "on on off on off off | legacy");
}

TEST_CASE("choosing the API of a new axis: a project replaced during the choice keeps rows and "
          "records matched") {
    AxisPage p(kEveryKind);
    p.add([&] {
        p.api->setCurrentIndex(0);
        // The project is replaced while the choice waits, so Apply appends to kModern's records.
        // Rows and records both end as gantry, table, unnamed.
        p.open(kModern);
        p.apply->click();
    });
    CHECK(p.recordNames() == "gantry table unnamed");
    CHECK(p.rows() == "gantry table unnamed Name");
    // The new axis at row 2 is current, so the Edit below works on it.
    CHECK(p.tab.currentListRow() == 2);

    // Editing the new row changes the new record and no other.
    p.edit->click();
    p.name->setText("added");
    p.apply->click();
    CHECK(p.writtenNames() == "gantry table added");
    CHECK(p.rows() == "gantry table added Name");

    // Deleting the first row deletes the first record.
    ModalAnswer yes(QString::fromStdString(deleteText("gantry")), "Yes");
    // A row's button deletes its axis once the box is answered Yes.
    p.row(0)->getButton()->click();
    CHECK_ANSWERED(yes);
    CHECK(p.writtenNames() == "table added");
    CHECK(p.rows() == "table added Name");
}

TEST_CASE("choosing the API of a new axis: the adder pressed again during the choice starts no "
          "second choice") {
    AxisPage p(kEveryKind);
    p.add([&] {
        // The last row is the adder. Clicking it again during the choice starts nothing, so Apply
        // yields one new axis.
        p.row(p.list->count() - 1)->getButton()->click();
        p.apply->click();
    });
    CHECK(p.writtenNames() == "simple_axis scan_axis common unnamed");
}

TEST_CASE("deleting an axis") {
    struct Row {
        int row;
        const char* name;
        const char* answer;
        const char* rows;
        int current;
        const char* shown; // the name field, "-" when the adder is current
    };
    // No keeps everything. After a Yes the current row keeps its index, now showing the next axis.
    // Deleting common at row 2 leaves the adder current there, with Edit off.
    const Row rows[] = {
        {1, "scan_axis", "No", "simple_axis scan_axis common Name", 1, "scan_axis"},
        {1, "scan_axis", "Yes", "simple_axis common Name", 1, "common"},
        {0, "simple_axis", "Yes", "scan_axis common Name", 0, "scan_axis"},
        {2, "common", "Yes", "simple_axis scan_axis Name", 2, "-"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.row);
        CAPTURE(std::string(r.answer));
        AxisPage p(kEveryKind);
        ModalAnswer box(QString::fromStdString(deleteText(r.name)), r.answer);
        p.row(r.row)->getButton()->click();
        CHECK_ANSWERED(box);

        CHECK(p.rows() == r.rows);
        CHECK(p.tab.currentListRow() == r.current);
        if (std::string(r.shown) == "-") {
            CHECK_FALSE(p.edit->isEnabled());
        } else {
            CHECK(p.name->text().toStdString() == r.shown);
            CHECK(p.edit->isEnabled());
        }
        // Rows and records stay matched; the groups keep the name.
        std::string written = r.rows;
        // Drops the trailing " Name" of the adder to get the names of the written records.
        written.resize(written.size() - std::string(" Name").size());
        CHECK(p.writtenNames() == written);
        const QJsonDocument doc = QJsonDocument::fromJson(p.stand.exportConfig());
        CHECK(doc.object()["intgroups"].toArray()[0].toObject()["axes"].toArray()[0].toString() ==
              "common");
    }
}

TEST_CASE("device lists") {
    AxisPage p(kEveryKind);
    // scan_axis: b_servo and sync_dev, "Scanning" on.
    p.tab.setCurrentListRow(1);
    CHECK(p.legacy.cb_axisDevicesAssign_2->currentText() == "b_servo");
    CHECK(p.legacy.cb_axisScanning_2->isChecked());

    SUBCASE("each kind of device in its lists, \"None\" last") {
        // Each list holds its own kind of device in the configuration's order, with "None" last.
        CHECK(entries(*p.legacy.cb_axisDevicesAssign_2) == "a_servo b_servo sim_servo kollm None");
        CHECK(entries(*p.legacy.cb_axisSyncDev_2) == "sync_dev sim_sync None");
        CHECK(entries(*p.modern.cb_scanApiDriver) == "sync_dev sim_sync None");
        CHECK(entries(*p.modern.cb_moveApiDriver) == "cnc None");
    }

    // After the refill every list sits on index 0 rather than on the axis' own device. Apply
    // therefore writes a_servo for scan_axis, which had b_servo.
    SUBCASE("a refill shows each list's first entry") {
        p.stand.addNewDevice(DeviceRecord(QString("cnc2"), DeviceType::MovrixCnc));
        p.devicesChanged();
        CHECK(entries(*p.modern.cb_moveApiDriver) == "cnc cnc2 None");
        for (QComboBox* list : {p.legacy.cb_axisDevicesAssign_2, p.legacy.cb_axisSyncDev_2,
                                p.modern.cb_scanApiDriver, p.modern.cb_moveApiDriver}) {
            CAPTURE(list->objectName().toStdString());
            CHECK(list->currentIndex() == 0);
        }
        p.edit->click();
        p.apply->click();
        CHECK(pick(p.writtenAxis(1), {"servo", "syncro"}) == "servo=a_servo syncro=sync_dev");
    }

    SUBCASE("without a scan device \"Scanning\" is off and cannot be turned on") {
        // sim_sync at index 4 goes first, so sync_dev keeps index 2 for the second delete.
        p.stand.deleteDevice(4); // sim_sync
        p.stand.deleteDevice(2); // sync_dev
        p.devicesChanged();
        CHECK(entries(*p.legacy.cb_axisSyncDev_2) == "None");
        CHECK_FALSE(p.legacy.cb_axisScanning_2->isChecked());
        CHECK_FALSE(p.legacy.cb_axisScanning_2->isEnabled());
        // The modern scan-driver list is also disabled once no scan device exists.
        CHECK_FALSE(p.modern.cb_scanApiDriver->isEnabled());
        // Shown again, the axis whose sync device is gone has "None".
        p.tab.setCurrentListRow(0);
        p.tab.setCurrentListRow(1);
        CHECK(p.legacy.cb_axisSyncDev_2->currentText() == "None");
        p.edit->click();
        p.apply->click();
        // With scanning off, the axis is written as simple with no syncro.
        CHECK(pick(p.writtenAxis(1), {"type", "syncro"}) == "type=simple syncro=-");
    }
}

TEST_CASE("rebuilding the list keeps the current row while it exists") {
    struct Row {
        const char* before;
        int current;
        const char* after;
        int want;
        const char* rows;
    };
    // kEveryKind's row 2 is common, but in kModern row 2 is the adder. kNoAxes has no row 2, so no
    // row is current (-1).
    const Row rows[] = {
        {kEveryKind, 1, kModern, 1, "gantry table Name"},
        {kEveryKind, 2, kModern, 2, "gantry table Name"}, // the adder now
        {kEveryKind, 2, kNoAxes, -1, "Name"},
        {kModern, 1, kEveryKind, 1, "simple_axis scan_axis common Name"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.before) + " row " + std::to_string(r.current) + " then " + r.after);
        AxisPage p(r.before);
        p.tab.setCurrentListRow(r.current);
        p.open(r.after);
        CHECK(p.tab.currentListRow() == r.want);
        CHECK(p.rows() == r.rows);
        const std::string records = p.recordNames();
        // The list must match the records in both count and order, with the adder "Name" at the
        // end.
        CHECK(p.rows() == (records.empty() ? "Name" : records + " Name"));
    }
}

// The header fields and a few fields of each editor, "name|motion|legacy
// device, max speed, scanning|modern driver, address, speed".
std::string editorFields(AxisPage& p) {
    // The cleared state is "|-1|-1,1,off|-1,,0": an empty name, no combo entry (-1), and number
    // boxes at their least.
    return (p.name->text() + "|" + QString::number(p.motion->currentIndex()) + "|" +
            QString::number(p.legacy.cb_axisDevicesAssign_2->currentIndex()) + "," +
            QString::number(p.legacy.sb_axisMaxSpeed_2->value()) + "," +
            (p.legacy.cb_axisScanning_2->isChecked() ? "on" : "off") + "|" +
            QString::number(p.modern.cb_moveApiDriver->currentIndex()) + "," +
            p.modern.le_scanApiAdress->text() + "," +
            QString::number(p.modern.sb_moveapi_def_speed->value()))
        .toStdString();
}

TEST_CASE("with no axis shown the editors are empty and disabled until an axis row is selected") {
    struct Row {
        const char* what;
        std::function<void(AxisPage&)> step;
        int current; // the row then current, -1 for none
    };
    const Row rows[] = {
        {"a configuration read that has no row where the current one was",
         [](AxisPage& p) {
             // Row 3 is the adder. kModern has only rows 0 to 2, so nothing stays current.
             p.tab.setCurrentListRow(3); // the adder
             p.open(kModern);            // three rows: row 3 is gone
         },
         -1},
        {"a configuration read while an axis is edited",
         [](AxisPage& p) {
             p.tab.setCurrentListRow(2);
             p.edit->click();
             p.name->setText("typed");
             // What the window does, but without making a row current.
             p.stand.configFileOpened(fixture(kModern));
             p.tab.config_file_parsing_finished(p.stand.axes());
             p.tab.setConfigEditControlsEnabled(true);
         },
         -1},
        {"the last axis deleted while it is current",
         [](AxisPage& p) {
             p.tab.setCurrentListRow(2);
             ModalAnswer yes(QString::fromStdString(deleteText("common")), "Yes");
             p.row(2)->getButton()->click();
             CHECK_ANSWERED(yes);
         },
         2},
        {"a new, empty configuration",
         [](AxisPage& p) {
             p.tab.setCurrentListRow(1);
             // A default ProjectState has no axes or devices. refresh rebuilds the list from it.
             p.stand.setProject(ProjectState());
             p.refresh(); // row 1 is gone
         },
         -1},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        AxisPage p(kEveryKind);
        r.step(p);
        // Only the delete row keeps a current row, the adder now at index 2. The other steps leave
        // none.
        CHECK(p.tab.currentListRow() == r.current);
        CHECK(editorFields(p) == "|-1|-1,1,off|-1,,0"); // max speed: its least, 1
        CHECK_FALSE(p.edit->isEnabled());
        CHECK_FALSE(p.apply->isEnabled());
        CHECK(p.list->isEnabled());
        for (QWidget* w :
             std::initializer_list<QWidget*>{p.name, p.motion, p.legacyEditor, p.modernEditor}) {
            CAPTURE(w->objectName().toStdString());
            CHECK_FALSE(w->isEnabled());
        }
        // Nothing typed before reached a record.
        CHECK(p.writtenNames().find("typed") == std::string::npos);

        // An axis row selected shows it, and Edit and Apply work on it.
        if (p.list->count() < 2)
            continue;
        // Row 0 is an axis whenever the list has an axis row besides the adder.
        p.tab.setCurrentListRow(0);
        // The shown name must be the start of recordNames, which is the first record's name.
        CHECK(p.name->text().toStdString() == p.recordNames().substr(0, p.name->text().size()));
        p.edit->click();
        p.name->setText("renamed");
        p.apply->click();
        // rfind at position 0 tests for the prefix "renamed ": the first record was renamed and
        // others follow it.
        CHECK(p.writtenNames().rfind("renamed ", 0) == 0);
    }
}

TEST_CASE("a language switch re-translates the page and its editors, the device lists stay") {
    AxisPage p(kEveryKind);
    ContextTranslator translator;
    // In the expected strings the translator returns each text as its context and source joined by
    // '|'.
    QCoreApplication::installTranslator(&translator);
    // Qt's notice of the switch reaches every widget; the window then asks
    // the page to refresh.
    QCoreApplication::sendPostedEvents();
    // The window's refresh, called by hand after the language change.
    p.tab.update_config();
    const std::string own = (field<QLabel>(&p.tab, "label_37")->text() + " " + p.api->itemText(1) +
                             " " + p.motion->itemText(1) + " " + p.edit->text())
                                .toStdString();
    const QString editor = field<QLabel>(p.legacyEditor, "label")->text();
    // Read before the refill, and listAfter after it, so both the current entry and a rebuilt list
    // show the translated None.
    const std::string listBefore = entries(*p.legacy.cb_axisDevicesAssign_2);
    p.devicesChanged();
    const std::string listAfter = entries(*p.legacy.cb_axisSyncDev_2);
    // Removed before the checks, so a failing check does not leave later tests translated.
    QCoreApplication::removeTranslator(&translator);

    CHECK(own == "AxisSettingsTab|Name: AxisSettingsTab|Modern AxisSettingsTab|Rotary "
                 "AxisSettingsTab|Edit");
    CHECK(editor == "OldApiAxisWidget|Primary device:");
    CHECK(listBefore == "a_servo b_servo sim_servo kollm AxisSettingsTab|None");
    CHECK(listAfter == "sync_dev sim_sync AxisSettingsTab|None");

    // "None" is known by its place, whatever its text.
    p.show(1);
    p.edit->click();
    // The last entry is chosen by index while its text is translated. servo is still written as
    // none, and scan_axis keeps sync_dev.
    p.legacy.cb_axisDevicesAssign_2->setCurrentIndex(p.legacy.cb_axisDevicesAssign_2->count() - 1);
    p.legacy.cb_axisSyncDev_2->setCurrentIndex(p.legacy.cb_axisSyncDev_2->count() - 1);
    p.apply->click();
    CHECK(pick(p.writtenAxis(1), {"type", "servo", "syncro"}) ==
          "type=sync_axis servo=none syncro=sync_dev");
}
