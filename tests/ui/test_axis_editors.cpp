/*
 * Checks the two axis editors field by field. Each table row changes one value on a fresh record,
 * loads the record into a new editor with setWidgetValues, and compares the text that shown()
 * reads back from the named field. Rows cover defaults, clamping above a maximum and below a
 * minimum, rounding, check boxes and combo texts. The last test reads the editors' start values
 * before any record is loaded.
 */
#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <functional>
#include <string>

#include "model/ModernApiAxis.h"
#include "model/OldApiAxis.h"
#include "ui/editors/modernapiaxiswidget.h"
#include "ui/editors/oldapiaxiswidget.h"

namespace {

// What the field of this name shows: a number with three decimals, "on" or
// "off" for a check box, the current text of a combo box or line edit.
std::string shown(const QWidget& editor, const char* name) {
    // Looks the field up as a QObject so one lookup serves every kind of field. Each qobject_cast
    // gives null for the wrong kind, so only the matching branch returns.
    const QObject* field = editor.findChild<QObject*>(name);
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(field))
        return QString::number(spin->value(), 'f', 3).toStdString();
    if (const auto* check = qobject_cast<const QCheckBox*>(field))
        return check->isChecked() ? "on" : "off";
    if (const auto* combo = qobject_cast<const QComboBox*>(field))
        return combo->currentText().toStdString();
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text().toStdString();
    // A missing name gives a text that no expected value matches, so the check fails with the name
    // shown.
    return std::string("<no field ") + name + ">";
}

} // namespace

TEST_CASE("legacy axis editor: record values against the values shown") {
    struct Row {
        const char* what;
        std::function<void(OldApiAxis&)> set;
        const char* field;
        const char* shown;
    };
    // Legacy maximum speed clamps at 99999, values below 1 (negative, zero, 0.4) rise to 1, and
    // 123.456 shows as 123.460.
    const Row rows[] = {
        {"default", [](OldApiAxis&) {}, "sb_axisMaxSpeed_2", "1500.000"},
        {"default", [](OldApiAxis&) {}, "sb_axisDefaultSpeed_2", "100.000"},
        {"default", [](OldApiAxis&) {}, "sb_axisAccConstant_2", "3000.000"},
        {"default", [](OldApiAxis&) {}, "sb_axisMinAccConstant_2", "1000.000"},
        {"default", [](OldApiAxis&) {}, "cb_axisReversed_2", "off"},
        {"above the maximum", [](OldApiAxis& a) { a.setMaxRpm(100000); }, "sb_axisMaxSpeed_2",
         "99999.000"},
        {"three decimals", [](OldApiAxis& a) { a.setDefaultRpm(123.456); }, "sb_axisDefaultSpeed_2",
         "123.460"},
        {"negative", [](OldApiAxis& a) { a.setDefaultAcc(-20); }, "sb_axisAccConstant_2", "1.000"},
        // The configuration reader drops an axis with a value below 1.
        {"zero", [](OldApiAxis& a) { a.setMinAcc(0); }, "sb_axisMinAccConstant_2", "1.000"},
        {"below the legacy minimum", [](OldApiAxis& a) { a.setMaxRpm(0.4); }, "sb_axisMaxSpeed_2",
         "1.000"},
        {"reversed", [](OldApiAxis& a) { a.setReversed(true); }, "cb_axisReversed_2", "on"},
        // The tab's fields stay as they are.
        {"scanning", [](OldApiAxis& a) { a.setType(AxisType::Sync); }, "cb_axisScanning_2", "off"},
        {"device list", [](OldApiAxis&) {}, "cb_axisDevicesAssign_2", "None"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        CAPTURE(std::string(r.field));
        // Each row gets a fresh axis and editor, so no row sees another row's change.
        OldApiAxis axis("x", AxisType::Simple, AxisMotion::Linear);
        r.set(axis);
        OldApiAxisWidget editor(nullptr);
        editor.setWidgetValues(axis);
        CHECK(shown(editor, r.field) == r.shown);
    }
}

TEST_CASE("modern axis editor: record values against the values shown") {
    struct Row {
        const char* what;
        std::function<void(MoveApi&, ScanApi&)> set;
        const char* field;
        const char* shown;
    };
    auto none = [](MoveApi&, ScanApi&) {};
    // The modern minimum is 0, so negative acceleration shows 0. Default speed clamps at 9999 and
    // the tandem limit at 99.99, and 0.016 rounds to 0.020. Move reverse sets only axis_reverse,
    // and scan reverse sets only chbx_isReversed.
    const Row rows[] = {
        {"default", none, "cb_moveapi_type", "cnc_tandem"},
        {"default", none, "sb_moveapi_def_speed", "100.000"},
        {"default", none, "sb_moveapi_def_acc", "3000.000"},
        {"default", none, "sb_moveapi_max_speed", "1500.000"},
        {"default", none, "sb_moveapi_max_acc", "1000.000"},
        {"default", none, "tandem_sync_lim", "0.100"},
        {"default", none, "cb_scanApiType", "none"},
        {"default", none, "le_scanApiAdress", "0"},
        {"speed above the maximum", [](MoveApi& m, ScanApi&) { m.setDefaultSpeedRpm(10000); },
         "sb_moveapi_def_speed", "9999.000"},
        {"negative", [](MoveApi& m, ScanApi&) { m.setDefaultAccelTimeMs(-1); },
         "sb_moveapi_def_acc", "0.000"},
        {"three decimals", [](MoveApi& m, ScanApi&) { m.setMaxSpeedRpm(1234.567); },
         "sb_moveapi_max_speed", "1234.570"},
        // The modern reader takes 0, so the field does too.
        {"zero", [](MoveApi& m, ScanApi&) { m.setMinAccelTimeMs(0); }, "sb_moveapi_max_acc",
         "0.000"},
        {"limit above its maximum", [](MoveApi& m, ScanApi&) { m.setTandemSyncLimit(150); },
         "tandem_sync_lim", "99.990"},
        {"limit with three decimals", [](MoveApi& m, ScanApi&) { m.setTandemSyncLimit(0.016); },
         "tandem_sync_lim", "0.020"},
        {"scan address", [](MoveApi&, ScanApi& s) { s.setAddress(42); }, "le_scanApiAdress", "42"},
        {"negative scan address", [](MoveApi&, ScanApi& s) { s.setAddress(-7); },
         "le_scanApiAdress", "-7"},
        {"scan kind", [](MoveApi&, ScanApi& s) { s.setScanApiType(ScanApiType::Sync); },
         "cb_scanApiType", "sync"},
        {"cnc feedback", [](MoveApi& m, ScanApi&) { m.setUseCncFeedback(true); },
         "chbx_moveapi_cnc_feedback", "on"},
        {"move reverse", [](MoveApi& m, ScanApi&) { m.setReverse(true); }, "axis_reverse", "on"},
        {"move reverse", [](MoveApi& m, ScanApi&) { m.setReverse(true); }, "chbx_isReversed",
         "off"},
        {"scan reverse", [](MoveApi&, ScanApi& s) { s.setReverse(true); }, "chbx_isReversed", "on"},
        {"scan reverse", [](MoveApi&, ScanApi& s) { s.setReverse(true); }, "axis_reverse", "off"},
        // The tab's fields stay as they are.
        {"driver list", none, "cb_moveApiDriver", "None"},
        {"scan driver list", [](MoveApi&, ScanApi& s) { s.setDriver("sync1"); }, "cb_scanApiDriver",
         ""},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        CAPTURE(std::string(r.field));
        ModernApiAxis axis("t", AxisType::Common, AxisMotion::Linear);
        // The row's setter changes local MoveApi and ScanApi values, which are set back on the
        // axis before it is loaded.
        MoveApi move = axis.moveApi();
        ScanApi scan = axis.scanApi();
        r.set(move, scan);
        axis.setMoveApi(move);
        axis.setScanApi(scan);
        ModernApiAxisWidget editor(nullptr);
        // "stale" is put into the address field first, so the rows expecting "0" prove that
        // setWidgetValues overwrites it.
        editor.findChild<QLineEdit*>("le_scanApiAdress")->setText("stale");
        editor.setWidgetValues(axis);
        CHECK(shown(editor, r.field) == r.shown);
    }
}

TEST_CASE("axis editors: the fields' start values before a record is shown") {
    OldApiAxisWidget legacy(nullptr);
    ModernApiAxisWidget modern(nullptr);
    // Before a record is loaded, legacy maximum speed shows its minimum of 1, and modern default
    // speed shows 0.
    CHECK(shown(legacy, "sb_axisMaxSpeed_2") == "1.000");
    CHECK(shown(modern, "sb_moveapi_def_speed") == "0.000");
    CHECK(shown(modern, "tandem_sync_lim") == "0.100");
    CHECK(shown(modern, "le_scanApiAdress") == "0");
}
