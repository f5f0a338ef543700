/*
 * Tests the load-encoder set-up dialog, LoadEncoderMaster, against StubTab, a stub of the
 * servo-parameter page that serves Value cells, records every write as "name=value" and throws
 * std::runtime_error when a parameter, the pairing or the axis record is missing. Each case builds
 * the dialog from a stub, then reads its three text views ("info", "without_zone", "with_zone"),
 * the set it derives, the console or the stub's writes. The cases cover the views of the worked
 * example, how PE05 and PE35 follow the axis gear, the partial views and console faults left by a
 * failed build, gains of zero or too small, the two set-up buttons, and deletion on close or with
 * the page.
 */
#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/PulseCalcSettings.h"
#include "gear_widgets.h"
#include "ui/tools/loadencodermaster.h"
#include "ui/tools/loadencodertab.h"
#include "support/console_capture.h"

namespace {

// The servo-parameter page as the dialog sees it: Value cells by row, the
// pairing and the gear of the paired axis, each of which may be missing.
class StubTab : public QObject, public LoadEncoderTab {
public:
    // The rows of the drive's catalogue with their Value cells.
    std::vector<std::pair<QString, QString>> rows = {
        {"PA01", "1000"}, {"PA06", "1"}, {"PC19", "0010"}, {"PE04", "1"},
        {"PE05", "1"},    {"PE34", "1"}, {"PE35", "1"},
    };
    // When false, get_paired_axis_name throws "axis not found", and get_gear_settings fails the
    // same way because it asks for the pairing first.
    bool paired = true;     // a live axis links the drive
    bool axisRecord = true; // the configuration holds that axis
    // Returned by get_gear_settings; cases vary value, the motor revolutions per unit, and the
    // sensor name.
    PulseCalcSettings gear;
    // Appended in call order by update_parameter, so a case can check the order of a set and that
    // a build writes nothing.
    std::vector<std::string> writes;

    StubTab() {
        // The worked example: a linear encoder of 200000 pulses per unit on
        // an axis of 0.5 motor revolutions per unit.
        gear.value = 0.5;
        gear.set_is_linear(true);
        // A sensor name the dialog resolves; the failure case expects "undefined
        // fully_closed_sensor" for an unknown name or an empty one.
        gear.fully_closed_sensor = "renishaw_20000000";
    }

    int current_device_no() const override { return 3; }
    // The write is recorded even when no row has that name, so a removed parameter still shows up
    // in writes but keeps no cell.
    void update_parameter(const QString& name, const QString& value) override {
        writes.push_back((name + "=" + value).toStdString());
        for (auto& row : rows)
            if (row.first == name)
                row.second = value;
    }
    // A name removed from rows throws here; the information view then shows that row as "0
    // (unresolved)".
    QString get_parameter_value(const QString& name) const override {
        for (const auto& row : rows)
            if (row.first == name)
                return row.second;
        throw std::runtime_error("undefined parameter name");
    }
    QString get_paired_axis_name() const override {
        if (!paired)
            throw std::runtime_error("axis not found");
        return "X";
    }
    PulseCalcSettings get_gear_settings() const override {
        (void)get_paired_axis_name();
        if (!axisRecord)
            throw std::runtime_error("axis not found");
        return gear;
    }
    RemoteStand* stand() const override { return nullptr; }

    // Erases only the first row with that name and does nothing for an absent one; it models a
    // drive catalogue that lacks a parameter.
    void remove(const QString& name) {
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (it->first == name) {
                rows.erase(it);
                return;
            }
    }
};

std::string text(const QTextEdit* view) {
    return view->toPlainText().toStdString();
}

// The dialog's three text views, found by object name, read after construction.
struct Views {
    QTextEdit* info;
    QTextEdit* without;
    QTextEdit* with;
    explicit Views(const LoadEncoderMaster& d)
        : info(field<QTextEdit>(&d, "info")), without(field<QTextEdit>(&d, "without_zone")),
          with(field<QTextEdit>(&d, "with_zone")) {}
};

// The internal-encoder set in name order with four-digit values; every failure case expects it
// unchanged, so it does not depend on the cells, the pairing or the gear.
const char kWithout[] = "PA01 : 1000\nPA06 : 1000\nPC19 : 0010\nPE04 : 0001\nPE05 : 0001\n"
                        "PE34 : 0001\nPE35 : 0001";

// The seven parameter lines of the information view for the stub's cells.
const std::string kCells = "PA01 : 1000\nPC19 : 0010\nPA06 : 1\nPE04 : 1\nPE05 : 1\nPE34 : 1\n"
                           "PE35 : 1";

// What the view adds for the worked example's axis, up to the gear lines.
std::string pairing(const std::string& sensor) {
    // Follows the seven cell lines: the paired axis from get_paired_axis_name, the device index 3
    // from current_device_no, the sensor name, and the gear lines, the second being gear.value
    // 0.5.
    return "\n\nИмя сопутствующей оси: X\nИндекс устройства: 3\nИмя внешнего датчика: " + sensor +
           "\nПередаточное1: 3\nПередаточное2: 0.5";
}

// Worked numbers: 4194304 × 0.5 = 2097152 input counts per unit, printed as 2.09715e+06, and
// 200000 / 2097152 = 0.0953674.
const char kGearLines[] = "\nОтношение выходного датчика ко входному: 0.0953674\n"
                          "Отсчётов входного датчика в юните: 2.09715e+06\n"
                          "Отсчётов выходного датчика в юните: 200000";

} // namespace

TEST_CASE("load-encoder set-up: the three views of the worked example") {
    StubTab tab;
    // An empty Value cell is shown as "0 (parameter not initialized)".
    tab.rows[1].second.clear(); // PA06 never read
    // A row whose read throws is shown as "0 (unresolved)", while the with view still lists PE35
    // as 1.
    tab.remove("PE35");         // a catalogue without it
    LoadEncoderMaster dlg(&tab);
    Views v(dlg);
    CHECK(dlg.windowTitle() == "Form");
    CHECK(dlg.parentWidget() == nullptr);
    CHECK(text(v.info) == std::string("PA01 : 1000\nPC19 : 0010\nPA06 : 0 (parameter not "
                                      "initialized)\nPE04 : 1\nPE05 : 1\nPE34 : 1\nPE35 : 0 "
                                      "(unresolved)") +
                              pairing("renishaw_20000000") + kGearLines);
    CHECK(text(v.without) == kWithout);
    // PE04 200 over PE05 2097 gives about 0.09537, the gear ratio of the worked example; PE35 is
    // 1, as for the rows of the next case with no halving.
    CHECK(text(v.with) == "PA01 : 1010\nPA06 : 0001\nPC19 : 0110\nPE04 : 200\nPE05 : 2097\n"
                          "PE34 : 0001\nPE35 : 1");
    // Construction only reads cells; values reach the drive only through the buttons.
    CHECK(tab.writes.empty()); // building it writes nothing
    CHECK(dlg.get_paired_axis_name() == "X");
}

TEST_CASE("load-encoder set-up: PE05 and PE35 from the axis gear") {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        double revolutionsPerUnit;
        const char* pe05;
        const char* pe35;
    };
    // 200000 load pulses per unit over 4194304 per revolution: 200 / gain
    // is 4194.304 times the revolutions per unit.
    const Row rows[] = {
        {"the worked example", 0.5, "2097", "1"},
        {"first denominator exactly 65536", 15.625, "65536", "1"},
        {"a little above 65536: one halving", 16.0, "33554", "2"},
        {"four halvings", 250.0, "65536", "16"},
        {"a NaN gear", nan, "nan", "1"},
    };
    // Traced: 15.625 gives 4194.304 × 15.625 = 65536 exactly, kept with PE35 1; 16 gives
    // 67108.864, above 65536, halved once to 33554 with PE35 2; 250 gives 1048576, halved four
    // times to 65536 with PE35 16; NaN is printed as "nan" rather than failing.
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        StubTab tab;
        tab.gear.value = r.revolutionsPerUnit;
        LoadEncoderMaster dlg(&tab);
        // at() throws if the set lacks a name, which fails the case instead of reading an empty
        // value.
        const LoadEncoderMaster::ParameterSet set = dlg.load_side_params_list();
        CHECK(set.at("PE05").toStdString() == r.pe05);
        CHECK(set.at("PE35").toStdString() == r.pe35);
        CHECK(text(Views(dlg).with).find(std::string("PE05 : ") + r.pe05) != std::string::npos);
    }
}

TEST_CASE("load-encoder set-up: failures while it is built leave partial views") {
    struct Row {
        const char* what;
        void (*setUp)(StubTab&);
        std::string info;
        const char* message; // of both faults, the information view's and the set's
    };
    const Row rows[] = {
        {"no live axis links the drive", [](StubTab& t) { t.paired = false; }, kCells,
         "axis not found"},
        {"no axis record of that name", [](StubTab& t) { t.axisRecord = false; }, kCells,
         "axis not found"},
        {"an unknown encoder", [](StubTab& t) { t.gear.fully_closed_sensor = "renishaw_1"; },
         kCells + pairing("renishaw_1"), "undefined fully_closed_sensor"},
        {"no encoder", [](StubTab& t) { t.gear.fully_closed_sensor.clear(); }, kCells + pairing(""),
         "undefined fully_closed_sensor"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        StubTab tab;
        // Each row breaks exactly one input of the stub before the dialog is built.
        r.setUp(tab);
        ConsoleCapture console;
        LoadEncoderMaster dlg(&tab);
        Views v(dlg);
        // Cell lines are always there; the pairing lines appear only when the pairing and record
        // resolve, and the gear lines never do.
        CHECK(text(v.info) == r.info);
        CHECK(text(v.with).empty());
        CHECK(text(v.without) == kWithout);
        // Both the information view and the with view report their own fault as "name fault",
        // CRLF, the message, CRLF.
        for (const char* view : {"update_info_widget", "update_with_widget"}) {
            CAPTURE(view);
            CHECK(console.text.find(std::string(view) + " fault\r\n" + r.message + "\r\n") !=
                  std::string::npos);
        }
    }
}

TEST_CASE("load-encoder set-up: a gain of zero or too small fails without hanging or writing") {
    struct Row {
        const char* what;
        double revolutionsPerUnit;
        const char* message;
    };
    const Row rows[] = {
        {"infinite revolutions per unit: gain 0", HUGE_VAL, "load_div_servo_gain is 0"},
        {"a gain near 1e-13", 1e12, "load_div_servo_gain too small"},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        StubTab tab;
        // HUGE_VAL makes the gain 200000 / infinity = 0; 1e12 makes it 200000 / (4194304 × 1e12),
        // about 4.8e-14.
        tab.gear.value = r.revolutionsPerUnit;
        ConsoleCapture console;
        LoadEncoderMaster dlg(&tab);
        CHECK(text(Views(dlg).with).empty());
        CHECK_MESSAGE(console.text.find(std::string("update_with_widget fault\r\n") + r.message) !=
                          std::string::npos,
                      console.text);
        // A copy taken before the click shows that pressing load_setup after a failed set changes
        // no cell.
        const auto cells = tab.rows;
        field<QPushButton>(&dlg, "load_setup")->click();
        CHECK(tab.writes.empty());
        CHECK(tab.rows == cells);
    }
}

TEST_CASE("load-encoder set-up: both buttons write their set in name order and refresh") {
    StubTab tab;
    // PE35 is written by both buttons, yet without its row it keeps no value and stays
    // "(unresolved)" in the refreshed view.
    tab.remove("PE35");
    LoadEncoderMaster dlg(&tab);
    Views v(dlg);
    const std::string with = text(v.with);

    // The internal set is written in name order with the values of the without view.
    field<QPushButton>(&dlg, "internal_setup")->click();
    CHECK(tab.writes == std::vector<std::string>{"PA01=1000", "PA06=1000", "PC19=0010", "PE04=0001",
                                                 "PE05=0001", "PE34=0001", "PE35=0001"});
    // rfind(text, 0) == 0 checks only the prefix; the refreshed view reads the new cells back in
    // its own order, PC19 before PA06.
    CHECK(text(v.info).rfind("PA01 : 1000\nPC19 : 0010\nPA06 : 1000\nPE04 : 0001\nPE05 : "
                             "0001\nPE34 : 0001\nPE35 : 0 (unresolved)\n",
                             0) == 0);

    tab.writes.clear();
    field<QPushButton>(&dlg, "load_setup")->click();
    CHECK(tab.writes == std::vector<std::string>{"PA01=1010", "PA06=0001", "PC19=0110", "PE04=200",
                                                 "PE05=2097", "PE34=0001", "PE35=1"});
    CHECK(text(v.info).rfind("PA01 : 1010\nPC19 : 0110\nPA06 : 0001\nPE04 : 200\nPE05 : "
                             "2097\nPE34 : 0001\nPE35 : 0 (unresolved)\n",
                             0) == 0);
    // Pressing a button refreshes only the information view; the two set views keep their text
    // from construction.
    CHECK(text(v.with) == with); // the set views stay as built
    CHECK(text(v.without) == kWithout);

    // A set written with the pairing gone: the cells change, the view's
    // refresh fails and is reported.
    tab.paired = false;
    tab.writes.clear();
    ConsoleCapture console;
    field<QPushButton>(&dlg, "internal_setup")->click();
    CHECK(tab.writes.size() == 7);
    CHECK(console.text.find("axis not found") != std::string::npos);
}

TEST_CASE("load-encoder set-up: deleted when closed, and when its page goes") {
    auto tab = std::make_unique<StubTab>();
    // QPointer turns null once the dialog is destroyed, so isNull shows the deletion.
    QPointer<LoadEncoderMaster> closed = new LoadEncoderMaster(tab.get());
    closed->show();
    closed->close();
    // Closing only schedules the deletion; it runs when the deferred-delete events are sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHECK(closed.isNull());

    QPointer<LoadEncoderMaster> open = new LoadEncoderMaster(tab.get());
    open->show();
    // Destroying the page deletes the open dialog at once, with no event processing.
    tab.reset();
    CHECK(open.isNull());
}
