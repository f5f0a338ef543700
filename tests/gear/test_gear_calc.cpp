/*
 * Drives the axis resolution calculator dialog the way the axis editor does and checks the
 * settings it hands back. Each case builds a Calc from a PulseCalcSettings, runs the dialog
 * modally and lets a ModalAnswer callback work on the open dialog before a button is pressed; the
 * returned settings are then compared with expectations. Table-driven cases cover the encoder
 * entries offered for rotary and linear axes, the value-only multiplier mode, clamping and
 * rounding in the boxes, the second stage, and links mode against the classic editor. Preferences
 * are set through Settings::instance() before a dialog is built, because they decide which check
 * boxes are shown.
 */
#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gear_widgets.h"
#include "ui/tools/linksmechanicalgear.h"
#include "ui/tools/mechanicalgearcalc.h"
#include "model/settings.h"
#include "support/modal_answer.h"

namespace {

// Given to ModalAnswer together with the button to press, and compared with the dialog's window
// title in the first case.
const char kTitle[] = "Axis resolution calculator";

// The calculator as the axis editor runs it: loaded, run modally with `act`
// working on the open dialog, then `button` pressed; the result is read
// only when the dialog was accepted.
struct Calc {
    MechanicalGearCalc dlg{nullptr};
    bool accepted = false;

    // The second argument is the axis kind, true for rotary. The dialog is loaded here, before any
    // run, so a case can inspect its widgets right after construction.
    Calc(const PulseCalcSettings& in, bool round) { dlg.setSettings(in, round); }

    // The callback runs while exec() blocks, so act sees the dialog open. currentSettings() is
    // read even after Cancel; accepted tells the caller whether the result counts.
    PulseCalcSettings run(const std::function<void(Calc&)>& act = {}, const char* button = "OK") {
        ModalAnswer answer(kTitle, button, [&](QWidget*) {
            if (act)
                act(*this);
        });
        accepted = dlg.exec() == QDialog::Accepted;
        // Checks through ModalAnswer that the dialog was answered, so a run that never reached the
        // open dialog does not pass on its defaults.
        CHECK_ANSWERED(answer);
        return dlg.currentSettings();
    }

    // Looks the child up by object name on every call; field fails the case when no child has that
    // name.
    template <typename W> W* w(const char* name) { return field<W>(&dlg, name); }
    QDoubleSpinBox* spin(const char* name) { return w<QDoubleSpinBox>(name); }
    QComboBox* encoder() { return w<QComboBox>("loadEncoderType_cb"); }
    // The classic editor and the link-chain editor: the cases expect exactly one of the two shown,
    // following the links-mode box.
    QWidget* classic() { return field<QWidget>(&dlg, "LegacyMechanicalGear"); }
    QWidget* chain() { return field<QWidget>(&dlg, "LinksMechanicalGear"); }
};

// Joins the entries with " | ", the format of the offered column in the encoder rows; two entries
// A and B give "A | B".
std::string items(const QComboBox& c) {
    std::string out;
    for (int i = 0; i < c.count(); ++i)
        out += (i ? " | " : "") + c.itemText(i).toStdString();
    return out;
}

// The output row is expected shown only for linear axes, the second stage only with the two-link
// box, and the set-only list enabled exactly when value-only mode is off.
const char* const kOutputRow[] = {"l_gear_out", "sb_gearOut", "sb_gearOutMul", "l_mul"};
const char* const kSecondStage[] = {"l_gear2", "sb_gear2", "l_div", "sb_gear2div"};
const char* const kSetOnlyDisabled[] = {"cb_twoLink",  "sb_gear1",      "sb_gear2",
                                        "sb_gear2div", "sb_gearOutMul", "sb_gearOut"};

// True when every named widget's shown state equals expected; a single mismatch makes it false
// without naming the widget.
bool allShown(Calc& c, const char* const (&names)[4], bool expected) {
    bool same = true;
    for (const char* n : names)
        same = same && shown(c.w<QWidget>(n)) == expected;
    return same;
}

} // namespace

TEST_CASE("gear calculator: rotary and linear axes, their encoder entries and output row") {
    struct Row {
        const char* what;
        bool round;
        const char* sensorIn;
        int pick; // encoder row chosen in the dialog, -1: left as opened
        const char* offered;
        const char* current;
        const char* sensorOut;
    };
    // Each row gives the stored sensor and axis kind, then expects the entries offered for that
    // kind, the entry selected at opening and the sensor returned. A sensor of the other kind, or
    // an unknown one, opens on the first entry and comes back empty; picking row 1 returns that
    // kind's sensor, and picking row 0 clears it.
    const Row rows[] = {
        {"rotary axis, rotary encoder", true, "renishaw_8388608", -1,
         "отсутствует | Renishaw, кольцевой", "Renishaw, кольцевой", "renishaw_8388608"},
        {"linear axis, linear encoder", false, "renishaw_20000000", -1,
         "отсутствует | Renishaw, линейный", "Renishaw, линейный", "renishaw_20000000"},
        {"linear axis naming the rotary encoder", false, "renishaw_8388608", -1,
         "отсутствует | Renishaw, линейный", "отсутствует", ""},
        {"unknown encoder", true, "renishaw_1", -1, "отсутствует | Renishaw, кольцевой",
         "отсутствует", ""},
        {"encoder chosen in the dialog", false, "", 1, "отсутствует | Renishaw, линейный",
         "отсутствует", "renishaw_20000000"},
        {"encoder taken away in the dialog", true, "renishaw_8388608", 0,
         "отсутствует | Renishaw, кольцевой", "Renishaw, кольцевой", ""},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        PulseCalcSettings in;
        in.fully_closed_sensor = r.sensorIn;
        // Fixed so the last check can confirm that beta passes through the dialog unchanged.
        in.beta = 0.0;
        in.set_is_linear(r.round); // the axis kind decides, not the given flag
        Calc c(in, r.round);
        CHECK(c.dlg.windowTitle() == kTitle);
        CHECK(items(*c.encoder()) == r.offered);
        CHECK(c.encoder()->currentText().toStdString() == r.current);
        // Round is the rotary flag, so the output row is expected for linear axes only.
        CHECK(allShown(c, kOutputRow, !r.round));
        const PulseCalcSettings out = c.run([&](Calc& d) {
            if (r.pick >= 0)
                d.encoder()->setCurrentIndex(r.pick);
        });
        CHECK(c.accepted);
        CHECK(out.fully_closed_sensor == r.sensorOut);
        CHECK(out.is_linear() == !r.round);
        CHECK(out.beta == 0.0);
    }
}

TEST_CASE("gear calculator: the full multiplier alone, with its box shown or hidden") {
    struct Row {
        const char* what;
        double value;
        bool boxPreference;
        const char* typed; // into the multiplier box after checking the box; null: nothing
        bool checked;
        double valueOut;
        double mulOut;
    };
    // A non-zero value opens value-only mode whether the box is visible or not, and mul then comes
    // back equal to value, 12.5. With value 0 the mode stays off and mul keeps its own 2.0.
    // Checking the box and typing 7 returns 7 for both.
    const Row rows[] = {
        {"a value opens the mode", 12.5, true, nullptr, true, 12.5, 12.5},
        {"a value survives the hidden box", 12.5, false, nullptr, true, 12.5, 12.5},
        {"no value: the classic multiplier", 0.0, true, nullptr, false, 0.0, 2.0},
        {"the box checked in the dialog", 0.0, true, "7", true, 7.0, 7.0},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        // The preference is global and only decides whether the check box is shown, so each row
        // sets it before building the dialog.
        Settings::instance()->setManualMechanicalGear(r.boxPreference);
        PulseCalcSettings in;
        in.mul = 2.0;
        in.value = r.value;
        Calc c(in, true);
        auto* box = c.w<QCheckBox>("ch_set_value_only");
        CHECK(shown(box) == r.boxPreference);
        const PulseCalcSettings out = c.run([&](Calc& d) {
            if (r.typed) {
                box->setChecked(true);
                d.spin("dsb_gearMul")->clear();
                QTest::keyClicks(d.spin("dsb_gearMul"), r.typed);
            }
            // In value-only mode the multiplier box stays editable while the classic fields are
            // disabled; with the mode off, all of them are enabled.
            CHECK(box->isChecked() == r.checked);
            CHECK(d.dlg.isSetOnlyValue() == r.checked);
            CHECK(d.spin("dsb_gearMul")->isEnabled());
            for (const char* n : kSetOnlyDisabled) {
                CAPTURE(n);
                CHECK(d.w<QWidget>(n)->isEnabled() == !r.checked);
            }
        });
        CHECK(out.value == r.valueOut);
        CHECK(out.mul == r.mulOut);
    }
}

TEST_CASE("gear calculator: the boxes clamp and round, the denominator is read as text") {
    // Each value is outside a box's range or precision, so the run shows what the dialog makes of
    // it.
    PulseCalcSettings in;
    in.mul = 1.23456;
    in.gear1inputRatio = 123456;
    in.twoLink = true;
    in.gear2num = 7.777;
    in.gear2den = 3.14159265;
    in.outputDiam = 12.3456;
    in.outputMul = -4;
    Calc c(in, false);
    // The denominator is a line edit holding the value as text, rounded to six significant digits,
    // 3.14159; that text is what comes back later.
    CHECK(c.w<QLineEdit>("sb_gear2div")->text() == "3.14159");
    CHECK(allShown(c, kSecondStage, true));
    // Runs with no action and OK, so the returned values are exactly what the boxes made of the
    // input.
    PulseCalcSettings out = c.run();
    struct Row {
        const char* field;
        double shown;
        double returned;
    };
    // Pairs what each box displays with what came back, so both are checked against one expected
    // number.
    const Row rows[] = {
        {"dsb_gearMul", c.spin("dsb_gearMul")->value(), out.mul},
        {"sb_gear1", c.spin("sb_gear1")->value(), out.gear1inputRatio},
        {"sb_gear2", c.spin("sb_gear2")->value(), out.gear2num},
        {"sb_gearOut", c.spin("sb_gearOut")->value(), out.outputDiam},
        {"sb_gearOutMul", c.spin("sb_gearOutMul")->value(), out.outputMul},
    };
    // mul 1.23456 shows 1.235, ratio 123456 clamps to 99999, 7.777 rounds to 7.78, 12.3456 to
    // 12.35, and -4 clamps to 0.
    const double expected[] = {1.235, 99999, 7.78, 12.35, 0};
    for (size_t i = 0; i < std::size(rows); ++i) {
        CAPTURE(rows[i].field);
        CHECK(rows[i].shown == expected[i]);
        CHECK(rows[i].returned == expected[i]);
    }
    CHECK(out.gear2den == 3.14159);
    CHECK(out.twoLink);

    struct Typed {
        const char* text;
        double gear2den;
    };
    // Typed denominator text is parsed as a number: non-numeric or empty text gives 0, and 2.5
    // gives 2.5.
    for (const Typed& t : {Typed{"abc", 0.0}, Typed{"2.5", 2.5}, Typed{"", 0.0}}) {
        CAPTURE(t.text);
        // Each entry starts a new dialog from the same input settings.
        Calc typed(in, false);
        out = typed.run([&](Calc& d) {
            d.w<QLineEdit>("sb_gear2div")->clear();
            QTest::keyClicks(d.w<QLineEdit>("sb_gear2div"), t.text);
        });
        CHECK(out.gear2den == t.gear2den);
    }
}

TEST_CASE("gear calculator: the second stage shows with the two-link box") {
    Calc c(PulseCalcSettings(), true);
    // Default settings open without the two-link box checked, so the second stage starts hidden.
    CHECK(allShown(c, kSecondStage, false));
    const PulseCalcSettings out = c.run([](Calc& d) {
        d.w<QCheckBox>("cb_twoLink")->setChecked(true);
        CHECK(allShown(d, kSecondStage, true));
        d.spin("sb_gear2")->setValue(3);
        // The text is set directly rather than typed; either way the denominator text is read
        // back, 4 here.
        d.w<QLineEdit>("sb_gear2div")->setText("4");
    });
    CHECK(out.twoLink);
    CHECK(out.gear2num == 3.0);
    CHECK(out.gear2den == 4.0);
}

TEST_CASE("gear calculator: links mode shows the chain and hands back the chain as shown") {
    struct Row {
        const char* what;
        bool boxPreference;
        bool leaveLinksMode;
    };
    const Row rows[] = {
        {"the box shown", true, false},
        {"the box hidden by the preference", false, false},
        {"links mode left in the dialog", true, true},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        Settings::instance()->setLinksMechanicalGear(r.boxPreference);
        PulseCalcSettings in;
        // A classic field set alongside the chain; it must come back unchanged even though the
        // classic editor stays hidden.
        in.gear1inputRatio = 4;
        // A multiplier of 3 followed by a 2/5 ratio: product 3*2/5 = 1.2, shown in the full-gear
        // label.
        in.set_links({Link(*link_types[0], {3}), Link(*link_types[1], {2, 5})});
        Calc c(in, true);
        auto* mode = c.w<QCheckBox>("cb_linksMode");
        CHECK(shown(mode) == r.boxPreference);
        // Settings holding links open in links mode whether or not the mode box is visible.
        CHECK(mode->isChecked());
        CHECK(shown(c.chain()));
        CHECK_FALSE(shown(c.classic()));
        auto* list = c.w<QListWidget>("lw_links");
        CHECK(list->count() == 2);
        CHECK(c.w<QLabel>("lbl_fullgear")->text() == "1.2");

        const PulseCalcSettings out = c.run([&](Calc& d) {
            d.dlg.show(); // exec shows it; the list rows need their geometry
            // Selecting row 1 loads its numerator into le_arg0; typing 4 makes the link 4/5 and
            // the product 3*4/5 = 2.4.
            clickRow(*list, 1);
            auto* numerator = d.w<QLineEdit>("le_arg0");
            numerator->clear();
            QTest::keyClicks(numerator, "4");
            CHECK(d.w<QLabel>("lbl_fullgear")->text() == "2.4");
            if (r.leaveLinksMode) {
                mode->setChecked(false);
                CHECK(shown(d.classic()));
                CHECK_FALSE(shown(d.chain()));
            }
        });
        // Leaving links mode turns the flag off in the result, yet the chain still comes back with
        // the edited 4 and 5.
        CHECK(out.is_links_mode() == !r.leaveLinksMode);
        REQUIRE(out.links().size() == 2);
        CHECK(out.links()[0].args() == std::vector<double>{3});
        CHECK(out.links()[1].args() == std::vector<double>{4, 5});
        CHECK(out.gear1inputRatio == 4.0); // the hidden classic fields come back too
    }
}

TEST_CASE("gear calculator: classic settings open the classic editor") {
    PulseCalcSettings in;
    in.gear1inputRatio = 90;
    Calc c(in, true);
    CHECK_FALSE(c.w<QCheckBox>("cb_linksMode")->isChecked());
    CHECK(shown(c.classic()));
    CHECK_FALSE(shown(c.chain()));
    // Cancel still yields currentSettings, which for classic input holds no links.
    const PulseCalcSettings out = c.run({}, "Cancel");
    CHECK_FALSE(c.accepted);
    CHECK_FALSE(out.is_links_mode());
    CHECK(out.links().empty());
}
