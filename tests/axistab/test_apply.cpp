// Showing an axis in the editors and writing the edits back with Apply.
#include "axis_page.h"

#include <QDoubleSpinBox>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/DeviceRecord.h"
#include "model/ModernApiAxis.h"
#include "model/OldApiAxis.h"
#include "support/modal_answer.h"
#include "ui/editors/subaxessettings.h"

namespace {

// The trailing comments name the axes in row order, so row 0 of kEveryKind is simple_axis and row
// 1 is scan_axis.
const char kEveryKind[] = "config/every_kind.json"; // simple_axis, scan_axis, common
// Row 0 is gantry and row 1 is table, which is why secondDriver casts axis 1 and why the
// CNC-driver rows expect table to end on cnc2.
const char kModern[] = "config/modern_axes.json";   // gantry (scans on "scan"), table

// A second CNC driver after the first, driving "table" of modern_axes.
void secondDriver(AxisPage& p) {
    // Adding the device alone does not touch the page. The axis is pointed at it next, and
    // devicesChanged runs last so the refilled driver list finds table already linked to the new
    // device.
    p.stand.addNewDevice(DeviceRecord(QString("cnc2"), DeviceType::MovrixCnc));
    // There is no null check, so row 1 of kModern must hold a ModernApiAxis or the dereference
    // below fails.
    auto table = std::dynamic_pointer_cast<ModernApiAxis>(p.stand.getAxisData(1));
    // The move settings are copied out, changed and set back as a whole; the driver change reaches
    // the axis only through setMoveApi.
    MoveApi move = table->moveApi();
    // This relies on the device just added being the last one in devices().
    move.setCncDriver(p.stand.devices().last());
    table->setMoveApi(move);
    p.devicesChanged();
}

// Without the REQUIRE, a missing text would give -1, and setCurrentIndex(-1) would clear the box
// silently. With it, a row choosing "sim_sync" or "kollm" stops with that text as the message.
int indexOf(QComboBox* list, const char* text) {
    const int i = list->findText(text);
    REQUIRE_MESSAGE(i >= 0, text);
    return i;
}

// Each row fixes the configuration and row, a step before the row is shown, a step during editing,
// and the keys whose written values are compared.
struct ApplyRow {
    const char* what;
    const char* config;
    int row;
    // This runs after the configuration is read, so devices deleted or records changed here are
    // what the editors load.
    std::function<void(AxisPage&)> before; // before the row is shown
    std::function<void(AxisPage&)> edit;   // between Edit and Apply
    QStringList keys;
    // The keys and their values in the order of keys, e.g. "type=simple syncro=- servo=b_servo".
    const char* written; // the keys of the written axis
};

// Used by rows that need no step, so that Edit followed by Apply alone is what gets checked.
const std::function<void(AxisPage&)> nothing = [](AxisPage&) {};

// One page; each row reads its configuration afresh, shows the axis, edits
// it between Edit and Apply, and reads the written configuration.
void applyRows(const std::vector<ApplyRow>& rows) {
    // One page serves all rows. Each open replaces the configuration, so an earlier row's edits
    // and deleted devices do not reach the next row.
    AxisPage p;
    for (const ApplyRow& r : rows) {
        // Names the failing row in the doctest report.
        CAPTURE(std::string(r.what));
        // The configuration is read afresh here, before the before-step, because several
        // before-steps delete devices or rewrite records.
        p.open(r.config);
        r.before(p);
        // Showing the row comes after the before-step, so the editors fill from the altered
        // devices and values.
        p.show(r.row);
        p.edit->click();
        r.edit(p);
        p.apply->click();
        // The written axis is read from the configuration after Apply, not from the editors.
        CHECK(pick(p.writtenAxis(r.row), r.keys) == r.written);
        // The row shows what was written.
        CHECK(label(p.row(r.row), "l_Name") == p.writtenAxis(r.row)["name"].toString());
    }
}

} // namespace

TEST_CASE("Apply on a legacy axis: scanning on and off") {
    // type switches between simple and sync_axis, syncro names the scan device, and servo names
    // the primary device.
    const QStringList legacyScan = {"type", "syncro", "servo"};
    applyRows({
        {"legacy, Scanning off", kEveryKind, 1, nothing,
         [](AxisPage& p) { p.legacy.cb_axisScanning_2->setChecked(false); }, legacyScan,
         "type=simple syncro=- servo=b_servo"},
        {"legacy, Scanning on, one scan device", kEveryKind, 0,
         [](AxisPage& p) {
             // With sim_sync gone, sync_dev is the only scan device left, so turning scanning on
             // writes syncro=sync_dev.
             p.stand.deleteDevice(4); // sim_sync
             // Refills the device lists from the changed stand before row 0 is shown.
             p.devicesChanged();
         },
         [](AxisPage& p) { p.legacy.cb_axisScanning_2->setChecked(true); }, legacyScan,
         "type=sync_axis syncro=sync_dev servo=a_servo"},
        // The sync-device list opens once the axis scans; then the engineer
        // picks the device.
    });
}

TEST_CASE("Apply on a legacy axis: scanning, choices of scan device") {
    const QStringList legacyScan = {"type", "syncro", "servo"};
    applyRows({
        {"legacy, Scanning on, the second of two scan devices chosen", kEveryKind, 0, nothing,
         [](AxisPage& p) {
             // Apply and then Edit again. The sync-device list is usable only once the saved axis
             // scans, so the first Apply stores scanning and the second Edit reopens the editors
             // with the list enabled.
             p.legacy.cb_axisScanning_2->setChecked(true);
             p.apply->click();
             p.edit->click();
             // This stops the row if the list stays disabled, since setCurrentIndex would still
             // change a disabled box.
             REQUIRE(p.legacy.cb_axisSyncDev_2->isEnabled());
             p.legacy.cb_axisSyncDev_2->setCurrentIndex(
                 indexOf(p.legacy.cb_axisSyncDev_2, "sim_sync"));
         },
         legacyScan, "type=sync_axis syncro=sim_sync servo=a_servo"},
        {"legacy, Scanning on, the list on None", kEveryKind, 0, nothing,
         [](AxisPage& p) { p.legacy.cb_axisScanning_2->setChecked(true); }, legacyScan,
         "type=sync_axis syncro=sync_dev servo=a_servo"},
        {"legacy, the scanning axis moved to the other scan device", kEveryKind, 1, nothing,
         [](AxisPage& p) {
             // scan_axis already scans on sync_dev. Picking sim_sync moves it there while its
             // primary device stays b_servo.
             p.legacy.cb_axisSyncDev_2->setCurrentIndex(
                 indexOf(p.legacy.cb_axisSyncDev_2, "sim_sync"));
         },
         legacyScan, "type=sync_axis syncro=sim_sync servo=b_servo"},
    });
}

TEST_CASE("Apply on a legacy axis: primary device and no scan device") {
    const QStringList legacyScan = {"type", "syncro", "servo"};
    applyRows({
        // As the box cannot be turned on without a scan device, the axis
        // becomes a scanning axis without one.
        {"legacy, Scanning on, no scan device", kEveryKind, 0,
         [](AxisPage& p) {
             // sim_sync (index 4) is deleted before sync_dev (index 2), so the first delete does
             // not shift the index of the second.
             p.stand.deleteDevice(4);
             p.stand.deleteDevice(2);
             p.devicesChanged();
         },
         [](AxisPage& p) { p.legacy.cb_axisScanning_2->setChecked(true); }, legacyScan,
         "type=sync_axis syncro=- servo=a_servo"},
        {"legacy, None as the primary device", kEveryKind, 1, nothing,
         [](AxisPage& p) {
             // Index count()-1 is the "None" entry. servo is written as none, and scan_axis keeps
             // its scanning type and sync_dev.
             auto* list = p.legacy.cb_axisDevicesAssign_2;
             list->setCurrentIndex(list->count() - 1);
         },
         legacyScan, "type=sync_axis syncro=sync_dev servo=none"},
        {"legacy, another primary device", kEveryKind, 1, nothing,
         [](AxisPage& p) {
             // kollm is chosen by its text, wherever the refill put it in the list.
             p.legacy.cb_axisDevicesAssign_2->setCurrentIndex(
                 indexOf(p.legacy.cb_axisDevicesAssign_2, "kollm"));
         },
         legacyScan, "type=sync_axis syncro=sync_dev servo=kollm"},
    });
}

TEST_CASE("Apply on a legacy axis: fields") {
    applyRows({
        {"legacy, name, motion and reverse",
         kEveryKind,
         0,
         nothing,
         [](AxisPage& p) {
             // All four edits go through one Apply: motion index 1 is written as "round", and the
             // reverse box is written as 1.
             p.name->setText("x_1");
             p.motion->setCurrentIndex(1);
             p.legacy.cb_axisReversed_2->setChecked(true);
             p.legacy.sb_axisMaxSpeed_2->setValue(2000);
         },
         {"name", "motionType", "reverse", "maxSpeed_rpm"},
         "name=x_1 motionType=round reverse=1 maxSpeed_rpm=2000"},
        {"legacy, values clamped and rounded",
         kEveryKind,
         0,
         [](AxisPage& p) {
             // The record is changed before the row is shown, so the limits seen below come from
             // loading the values into the editors and writing them back.
             auto a = std::dynamic_pointer_cast<OldApiAxis>(p.stand.getAxisData(0));
             // FAIL inside the if keeps the null pointer from being dereferenced.
             if (!a)
                 FAIL("axis 0 is not a legacy axis");
             else {
                 // 123456 is over the speed box's range and is written as 99999. 12.346 is written
                 // with two decimals, as 12.35.
                 a->setMaxRpm(123456);
                 a->setDefaultRpm(12.346);
             }
         },
         nothing,
         {"maxSpeed_rpm", "defaultSpeed_rpm"},
         "maxSpeed_rpm=99999 defaultSpeed_rpm=12.35"},
    });
}

// The first two rows make no edit: Apply alone must keep each axis' own driver after the refill
// (table on cnc2, gantry on cnc). The third picks index 1, which is cnc2.
TEST_CASE("Apply on a modern axis: CNC drivers") {
    applyRows({
        {"modern among two CNC drivers keeps its own",
         kModern,
         1,
         secondDriver,
         nothing,
         {"name", "moveapi.cnc_driver"},
         "name=table moveapi.cnc_driver=cnc2"},
        {"modern among two CNC drivers, the first",
         kModern,
         0,
         secondDriver,
         nothing,
         {"name", "moveapi.cnc_driver"},
         "name=gantry moveapi.cnc_driver=cnc"},
        {"modern, another CNC driver chosen",
         kModern,
         0,
         secondDriver,
         [](AxisPage& p) { p.modern.cb_moveApiDriver->setCurrentIndex(1); },
         {"name", "moveapi.cnc_driver"},
         "name=gantry moveapi.cnc_driver=cnc2"},
    });
}

// A numeric address is written as the number 42 and leaves the driver "scan". "4x2" does not parse
// as a number and is written as 0.
TEST_CASE("Apply on a modern axis: scan address") {
    applyRows({
        {"modern, scan address as a number",
         kModern,
         0,
         nothing,
         [](AxisPage& p) { p.modern.le_scanApiAdress->setText("42"); },
         {"scanapi.address", "scanapi.driver"},
         "scanapi.address=42 scanapi.driver=scan"},
        {"modern, scan address as text",
         kModern,
         0,
         nothing,
         [](AxisPage& p) { p.modern.le_scanApiAdress->setText("4x2"); },
         {"scanapi.address"},
         "scanapi.address=0"},
    });
}

// Index 0 of the scan-API type list removes the whole scanapi object, shown as "scanapi=-".
TEST_CASE("Apply on a modern axis: None as the scan driver, move fields and ranges") {
    applyRows({
        // The scan driver keeps the text of the "None" entry.
        {"modern, None as the scan driver",
         kModern,
         0,
         nothing,
         [](AxisPage& p) {
             // count()-1 reaches the None entry whatever its text. scanapi.type stays sync, so
             // only the driver changes.
             auto* list = p.modern.cb_scanApiDriver;
             list->setCurrentIndex(list->count() - 1);
         },
         {"scanapi.type", "scanapi.driver"},
         "scanapi.type=sync scanapi.driver=None"},
        {"modern, scan API off",
         kModern,
         0,
         nothing,
         [](AxisPage& p) { p.modern.cb_scanApiType->setCurrentIndex(0); },
         {"scanapi"},
         "scanapi=-"},
        {"modern, move fields",
         kModern,
         1,
         nothing,
         [](AxisPage& p) {
             // Row 1 is table. The max-acceleration box is written as moveapi.minAccelTime_ms, and
             // both boxes are written as JSON true rather than the legacy 1.
             p.modern.sb_moveapi_def_speed->setValue(15);
             p.modern.sb_moveapi_max_acc->setValue(70);
             p.modern.chbx_moveapi_cnc_feedback->setChecked(true);
             p.modern.axis_reverse->setChecked(true);
         },
         {"reverse", "moveapi.defaultSpeed_rpm", "moveapi.minAccelTime_ms",
          "moveapi.use_cnc_feedback"},
         "reverse=true moveapi.defaultSpeed_rpm=15 moveapi.minAccelTime_ms=70 "
         "moveapi.use_cnc_feedback=true"},
        {"modern, values clamped and rounded",
         kModern,
         1,
         [](AxisPage& p) {
             // The limits come from loading into the editors: 150 is written as 99.99 and 10000.5
             // as 9999.
             auto a = std::dynamic_pointer_cast<ModernApiAxis>(p.stand.getAxisData(1));
             MoveApi move = a->moveApi();
             move.setTandemSyncLimit(150);
             move.setMaxSpeedRpm(10000.5);
             // Without setting the copy back, the record would keep its old move settings.
             a->setMoveApi(move);
         },
         nothing,
         {"moveapi.tandemSyncLimit", "moveapi.maxSpeed_rpm"},
         "moveapi.tandemSyncLimit=99.99 moveapi.maxSpeed_rpm=9999"},
    });
}

TEST_CASE("Cancel writes nothing, and the values typed stay until another row is shown") {
    AxisPage p(kEveryKind);
    // A snapshot of the whole exported configuration, compared after Cancel.
    const QByteArray before = p.stand.exportConfig();
    p.edit->click();
    p.name->setText("typed");
    p.legacy.sb_axisDefaultSpeed_2->setValue(77);
    // Cancel leaves the typed text in the editors while writing nothing to the stand.
    p.cancel->click();
    CHECK(p.stand.exportConfig() == before);
    CHECK(p.name->text() == "typed");

    // Edit reopens the editors without reloading the record, so Apply writes the values typed
    // before Cancel.
    SUBCASE("Edit again and Apply write them") {
        p.edit->click();
        p.apply->click();
        CHECK(pick(p.writtenAxis(0), {"name", "defaultSpeed_rpm"}) ==
              "name=typed defaultSpeed_rpm=77");
    }
    // Leaving row 0 and returning reloads it from its record. The typed values are gone, and Apply
    // writes back an unchanged configuration.
    SUBCASE("showing another row drops them") {
        p.tab.setCurrentListRow(1);
        p.tab.setCurrentListRow(0);
        CHECK(p.name->text() == "simple_axis");
        p.edit->click();
        p.apply->click();
        CHECK(p.stand.exportConfig() == before);
    }
}

TEST_CASE("sub-axes edited in their dialog") {
    // dialogButton closes the sub-axes dialog and pageButton then closes the page's edit. written
    // lists the sub-axes as symbol/servo, with /rev for a negative multiplier.
    struct Row {
        const char* dialogButton;
        const char* pageButton;
        const char* written;
    };
    // Only Ok followed by Apply keeps the added Z/s1. Cancel on either the dialog or the page
    // leaves the two sub-axes from kModern.
    const Row rows[] = {
        {"Ok", "Apply", "X/s1 X2/s2/rev Z/s1"},
        {"Cancel", "Apply", "X/s1 X2/s2/rev"},
        {"Ok", "Cancel", "X/s1 X2/s2/rev"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.dialogButton) + " then " + r.pageButton);
        // A fresh page for each row, so sub-axes added by one row never show up in the next.
        AxisPage p(kModern);
        p.edit->click();
        // The dialog offers the servo devices of the primary-device list.
        std::string offered;
        // The answer is set up before the button is clicked. Its callback records the servo list
        // offered and adds a sub-axis, then r.dialogButton closes the dialog.
        ModalAnswer dialog("Form", r.dialogButton, [&](QWidget* dlg) {
            auto* servo = dlg->findChild<QComboBox*>("cb_servo");
            REQUIRE(servo);
            offered = entries(*servo);
            // Calls the add slot directly. The new sub-axis gets symbol Z and servo s1, as the
            // Ok-and-Apply row expects.
            static_cast<SubAxesSettings*>(dlg)->on_pb_add_clicked();
        });
        p.modern.btn_subAxes_edit->click();
        CHECK_ANSWERED(dialog);
        // Only the servo devices s1, s2 and s3 of the modern fixture are offered.
        CHECK(offered == "s1 s2 s3");
        (std::string(r.pageButton) == "Apply" ? p.apply : p.cancel)->click();

        std::string written;
        // Joins each written sub-axis as symbol/servo, adding /rev when the multiplier is
        // negative, with spaces between them.
        for (const QJsonValue& v : p.writtenAxis(0)["moveapi"].toObject()["subaxes"].toArray()) {
            const QJsonObject s = v.toObject();
            if (!written.empty())
                written += ' ';
            written += (s["symbol"].toString() + "/" + s["servo_name"].toString()).toStdString() +
                       (s["multiplier"].toDouble() < 0 ? "/rev" : "");
        }
        CHECK(written == r.written);
    }
}

TEST_CASE("the gear calculator opens only while an axis is edited") {
    AxisPage p(kEveryKind);
    // Waits 300 ms for a window with the calculator's title and would close it with Cancel if one
    // opened.
    ModalAnswer none("Axis resolution calculator", "Cancel", {}, std::chrono::milliseconds(300));
    // Enabling the editor by hand lets the click reach the button without Edit, so only the page's
    // edit state can keep the calculator closed.
    p.legacyEditor->setEnabled(true); // a click that reaches the button
    p.legacy.pb_autoCalcPulses_2->click();
    // wait() returning false means no calculator appeared within the 300 ms.
    CHECK_FALSE(none.wait());
}

TEST_CASE("the gear calculator's OK hands its gear to the axis, Cancel keeps the axis' gear") {
    // These keys cover both gear modes: the two-stage fields and the sensor, and the type and
    // links of the chain.
    const QStringList keys = {"gear.twoLink",        "gear.gear2num", "gear.gear2den", "gear.beta",
                              "fully_closed_sensor", "gear.type",     "gear.links"};
    // The gear of kEveryKind's axis 0 as read. Both Cancel rows expect it unchanged after Apply.
    const char* const unchanged = "gear.twoLink=false gear.gear2num=1 gear.gear2den=1 "
                                  "gear.beta=19.5283 fully_closed_sensor=- gear.type=- "
                                  "gear.links=-";
    // A second stage of 2/5 and the linear encoder (the axis is linear).
    const auto classic = [](QWidget* dlg) {
        // With the second stage on, 2 over 5 is written as gear2num=2 and gear2den=5.
        field<QCheckBox>(dlg, "cb_twoLink")->setChecked(true);
        field<QDoubleSpinBox>(dlg, "sb_gear2")->setValue(2);
        field<QLineEdit>(dlg, "sb_gear2div")->setText("5");
        // Index 1 of the encoder list is written as fully_closed_sensor=renishaw_20000000 in the
        // OK row.
        field<QComboBox>(dlg, "loadEncoderType_cb")->setCurrentIndex(1);
    };
    // Links mode with one reducer stage of 4, added through the kind dialog.
    const auto chain = [](QWidget* dlg) {
        field<QCheckBox>(dlg, "cb_linksMode")->setChecked(true);
        // The kind dialog is answered by double-clicking its first kind, so its button text is
        // empty. The answer must be set up before pb_plus is clicked.
        ModalAnswer kinds("Добавить связь", "", [](QWidget* d) {
            auto* list = d->findChild<QListWidget*>();
            REQUIRE(list);
            list->setCurrentRow(0);
            emit list->itemDoubleClicked(list->item(0));
        });
        field<QPushButton>(dlg, "pb_plus")->click();
        CHECK_ANSWERED(kinds);
        // The argument 4 becomes the first link's mul, which the links-OK row checks through
        // firstLinkMul.
        field<QLineEdit>(dlg, "le_arg0")->setText("4");
    };
    struct Row {
        const char* what;
        std::function<void(QWidget*)> act;
        const char* button;
        const char* written;
        double firstLinkMul; // 0: no chain written
    };
    // Links with OK drops twoLink, gear2num, gear2den and beta, and writes gear.type=array with
    // one link.
    const Row rows[] = {
        {"classic, OK", classic, "OK",
         "gear.twoLink=true gear.gear2num=2 gear.gear2den=5 gear.beta=19.5283 "
         "fully_closed_sensor=renishaw_20000000 gear.type=- gear.links=-",
         0},
        {"classic, Cancel", classic, "Cancel", unchanged, 0},
        {"links, OK", chain, "OK",
         "gear.twoLink=- gear.gear2num=- gear.gear2den=- gear.beta=- fully_closed_sensor=- "
         "gear.type=array gear.links=1 items",
         4},
        {"links, Cancel", chain, "Cancel", unchanged, 0},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        AxisPage p(kEveryKind);
        p.edit->click();
        // r.act fills the calculator before r.button closes it.
        ModalAnswer calc("Axis resolution calculator", r.button, r.act);
        p.legacy.pb_autoCalcPulses_2->click();
        CHECK_ANSWERED(calc);
        // Apply follows the calculator, so the check shows what the calculator handed to the
        // editors.
        p.apply->click();
        CHECK(pick(p.writtenAxis(0), keys) == r.written);
        const QJsonObject axis = p.writtenAxis(0);
        // Rows with 0 write no chain, so the link check is skipped for them.
        if (r.firstLinkMul != 0)
            CHECK(axis["gear"]["links"][0]["mul"].toDouble() == r.firstLinkMul);
    }
}

TEST_CASE("the name field takes ASCII letters, digits and underscores, 31 at most") {
    AxisPage p(kEveryKind);
    p.edit->click();
    p.name->clear();
    // keyClicks types through the field's validator. Space, '-' and '.' are refused, which leaves
    // "abc_9".
    QTest::keyClicks(p.name, "a b-c_9.");
    CHECK(p.name->text() == "abc_9");
    p.name->clear();
    // Forty characters are typed and the field stops at 31. Apply writes those 31.
    QTest::keyClicks(p.name, QString(40, 'x'));
    CHECK(p.name->text() == QString(31, 'x'));
    p.apply->click();
    CHECK(p.writtenAxis(0)["name"].toString() == QString(31, 'x'));
}
