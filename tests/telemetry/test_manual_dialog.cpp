// The manual servo dialog and the tile button that opens it, against a
// client connected to the simulator: the lines it sends, the values it
// refuses, and a device that the client has discarded.
#include <doctest/doctest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "ui/telemetry/manualservocontrol.h"
#include "support/locked_console.h"
#include "support/modal_answer.h"
#include "ui/telemetry/telemetrymonitortab.h"
#include "ui/telemetry/telemetrywidget.h"
#include "telemetry_fixture.h"

namespace {

const char* const kServos = R"M({"devices": [
    {"name": "D0", "type": "mitsuservo_type_A", "status": "0"},
    {"name": "S1", "type": "sync", "status": "0"},
    {"name": "S2", "type": "sync", "status": "0"},
    {"name": "D3", "type": "mitsuservo_type_B", "status": "0"}],
  "axes": [], "groups": []})M";

QPushButton* button(QWidget* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(name);
}

void fill(QWidget* dialog, bool units, const char* abs, const char* inc) {
    dialog->findChild<QCheckBox*>("units")->setChecked(units);
    dialog->findChild<QLineEdit*>("absdist")->setText(abs);
    dialog->findChild<QLineEdit*>("incdist")->setText(inc);
}

std::vector<std::string> sent(LiveFixture& f) {
    // A last line marks the end of what the test sent.
    f.client().scpi_send("SYST:STOP");
    REQUIRE(f.sim.command().transcript().waitForLine("SYST:STOP"));
    std::vector<std::string> lines;
    for (const QByteArray& l : f.commandLines(0))
        lines.push_back(l.toStdString());
    return lines;
}

const char* const kNotFinite = "The distance is not a finite number";
const char* const kOutOfRange = "The distance is outside the range of pulse counts";

} // namespace

TEST_CASE("manual dialog: the buttons' lines, their answers and the values refused") {
    LockedConsole quiet;
    LiveFixture f(kServos);
    REQUIRE(f.connect());
    // Device 3 is D3, so every line this test expects starts with DEV3.
    ManualServoControl dialog(&f.client().devices()[3], nullptr);
    CHECK(dialog.findChild<QCheckBox*>("units")->isChecked());
    CHECK(dialog.dev() == &f.client().devices()[3]);

    struct Row {
        bool units;
        const char* abs;
        const char* inc;
        const char* button;
        const char* box;    // the modal box expected, if any
        const char* answer; // its button
        const char* line;   // the line sent, if any
    };
    // The rows run in order on one dialog and one connection. Without units, a distance is cut
    // toward zero to a pulse count: 2.9 gives 2, and -2.9 on forw gives -2. With units, it is sent
    // with six decimals. The text "two", an empty field and 1e-999 all send 0. inf, nan and
    // overflowing exponents are refused as not finite. 1e19, 9.3e18 and 9223372036854775807 are
    // refused as out of range, while -9223372036854775808 is sent whole.
    const Row rows[] = {
        {true, "0", "2.5", "forw", nullptr, nullptr, "DEV3:UMOVE 2.500000"},
        {true, "0", "2.5", "back", nullptr, nullptr, "DEV3:UMOVE -2.500000"},
        {false, "0", "2.9", "forw", nullptr, nullptr, "DEV3:MOVE 2"},
        {false, "0", "2.9", "back", nullptr, nullptr, "DEV3:MOVE -2"},
        {false, "0", "-2.9", "forw", nullptr, nullptr, "DEV3:MOVE -2"},
        {false, "1000", "0", "move", nullptr, nullptr, "DEV3:MOVE:ABS 1000"},
        {true, "-0.5", "0", "move", nullptr, nullptr, "DEV3:UMOVE:ABS -0.500000"},
        {true, "0", "two", "forw", nullptr, nullptr, "DEV3:UMOVE 0.000000"},
        {false, "", "0", "move", nullptr, nullptr, "DEV3:MOVE:ABS 0"},
        {true, "0", "0", "stop", nullptr, nullptr, "DEV3:STOP"},
        {true, "0", "0", "setzer", "Are you sure you want to set zero?", "No", nullptr},
        {true, "0", "0", "setzer", "Are you sure you want to set zero?", "Yes", "DEV3:SETZER"},
        {true, "0", "inf", "forw", kNotFinite, "OK", nullptr},
        {true, "0", "nan", "back", kNotFinite, "OK", nullptr},
        {true, "-inf", "0", "move", kNotFinite, "OK", nullptr},
        {false, "0", "1e999", "forw", kNotFinite, "OK", nullptr},
        {false, "0", "-1.5e999", "back", kNotFinite, "OK", nullptr},
        {false, "1e19", "0", "move", kOutOfRange, "OK", nullptr},
        {false, "0", "9.3e18", "back", kOutOfRange, "OK", nullptr},
        {false, "0", "9223372036854775807", "forw", kOutOfRange, "OK", nullptr},
        {false, "-9223372036854775808", "0", "move", nullptr, nullptr,
         "DEV3:MOVE:ABS -9223372036854775808"},
        {false, "0", "1e-999", "forw", nullptr, nullptr, "DEV3:MOVE 0"},
    };
    // Only rows with a line add to this list, so a refusal or a No answer must leave no line among
    // those sent.
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        CAPTURE(r.button);
        CAPTURE(r.abs);
        CAPTURE(r.inc);
        fill(&dialog, r.units, r.abs, r.inc);
        if (r.box) {
            // The box is armed before the click, because the click is what opens it.
            ModalAnswer box(r.box, r.answer);
            button(&dialog, r.button)->click();
            CHECK_ANSWERED(box);
        } else {
            button(&dialog, r.button)->click();
        }
        if (r.line)
            expected.push_back(r.line);
    }
    // sent() adds its own marker, so the marker closes the expected list.
    expected.push_back("SYST:STOP");
    CHECK(sent(f) == expected);
}

TEST_CASE("manual dialog: a server at API version 508 refuses every button, and nothing is sent") {
    LockedConsole quiet;
    LiveFixture f(kServos);
    // The identity's last field, 5-08, gives the API version 508 named in the title.
    f.sim.model().setIdn("K,Sim,1,5-08");
    REQUIRE(f.connect());
    // Device 0 is D0; under this version the device index plays no part, because nothing is sent.
    ManualServoControl dialog(&f.client().devices()[0], nullptr);
    const char* const refused =
        "Servo commands are not supported by this version of the server's API";
    // Each of these buttons shows only the refusal box.
    for (const char* name : {"forw", "back", "move", "stop"}) {
        CAPTURE(name);
        ModalAnswer box(refused, "OK");
        button(&dialog, name)->click();
        CHECK_ANSWERED(box);
    }
    // setzer asks its question first. Both boxes are armed before the one click, and the question
    // is answered Yes so that the refusal is reached.
    ModalAnswer question("Are you sure you want to set zero?", "Yes");
    ModalAnswer box(refused, "OK");
    button(&dialog, "setzer")->click();
    CHECK_ANSWERED(question);
    CHECK_ANSWERED(box);
    // Only the marker arrives, so no refused button reached the server.
    CHECK(sent(f) == std::vector<std::string>{"SYST:STOP"});
}

TEST_CASE("manual dialog: a disconnect closes it, and its buttons then send nothing") {
    LockedConsole quiet;
    LiveFixture f(kServos);
    REQUIRE(f.connect());
    ManualServoControl dialog(&f.client().devices()[0], nullptr);
    // Set only if the bound below fires, which marks a run where the dialog was not closed by the
    // disconnect.
    bool stuck = false;
    // Runs once exec has started the dialog's event loop, so f.w.close() happens while the dialog
    // is open.
    QTimer::singleShot(0, &dialog, [&] { f.w.close(); });
    // Only a bound on a failing run.
    QTimer::singleShot(20000, &dialog, [&] {
        stuck = true;
        // done(2) makes exec return 2, not Rejected, so a timeout also fails the exec check.
        dialog.done(2);
    });
    CHECK(dialog.exec() == QDialog::Rejected);
    CHECK_FALSE(stuck);
    // The dialog has dropped its device, so a later click cannot reach it.
    CHECK(dialog.dev() == nullptr);

    ModalAnswer box("Device is no longer connected", "OK");
    button(&dialog, "stop")->click();
    CHECK_ANSWERED(box);
    // The refused click leaves f.commandLines(0) empty.
    CHECK(f.commandLines(0).isEmpty());
}

TEST_CASE("device tile: Manual control drives its servo, and refuses a device the client has "
          "discarded") {
    LockedConsole quiet;
    LiveFixture f(kServos);
    REQUIRE(f.connect());
    // The tile of D3. A servo tile has exactly one button, Manual control, so the untyped
    // findChild finds it.
    TelemetryDeviceWidget tile(&f.client().devices()[3], nullptr);
    QPushButton* manual = tile.findChild<QPushButton*>();
    REQUIRE(manual);

    // The empty answer means the callback handles the dialog itself: it moves 12 pulses forward
    // and then rejects the dialog.
    ModalAnswer opened("Manual control", "", [](QWidget* dialog) {
        // The dialog's own tile offers no second dialog.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            CHECK_FALSE((b->isVisibleTo(dialog) && b->text() == "Manual control"));
        fill(dialog, false, "0", "12");
        button(dialog, "forw")->click();
        static_cast<QDialog*>(dialog)->reject();
    });
    manual->click();
    CHECK_ANSWERED(opened);
    // The forw click made inside the dialog arrives as a pulse move of 12, since units were off.
    CHECK(f.sim.command().transcript().waitForLine("DEV3:MOVE 12"));

    f.w.close();
    REQUIRE(f.w.ev.waitFor("lost"));
    LiveFixture::settle();
    // Once the loss has been handled, the tile forgets its device, and a second click opens no
    // dialog, only the refusal box.
    CHECK(tile.dev() == nullptr);
    ModalAnswer refused("Device is no longer connected", "OK");
    manual->click();
    CHECK_ANSWERED(refused);
}

TEST_CASE("a device counts as live only in the tables it was taken from") {
    LockedConsole quiet;
    LiveFixture f(kServos);
    REQUIRE(f.connect());
    // A device pointer is checked against the tables of this generation.
    const uint64_t first = f.client().live_tables().generation();
    Device* old = &f.client().devices()[0];
    // A pointer is live only if it lies in the client's tables of the given generation; null and a
    // Device outside the tables are refused.
    CHECK(is_live_device(&f.client(), old, first));
    CHECK_FALSE(is_live_device(&f.client(), nullptr, first));
    Device elsewhere;
    CHECK_FALSE(is_live_device(&f.client(), &elsewhere, first));

    f.w.close();
    REQUIRE(f.connect());
    // A rebuilt table may hold a new device at the old address: the
    // generation tells them apart.
    Device* fresh = &f.client().devices()[0];
    CHECK_FALSE(is_live_device(&f.client(), fresh, first));
    CHECK(is_live_device(&f.client(), fresh, f.client().live_tables().generation()));
}

TEST_CASE("page: the tile that opened the dialog may be deleted while the dialog runs") {
    LockedConsole quiet;
    LiveFixture f(kServos);
    // The page is given the client before connecting.
    TelemetryMonitorTab page(nullptr, &f.client());
    REQUIRE(f.connect());
    LiveFixture::settle();
    // Watched through a QPointer, which becomes null once the tile is deleted.
    QPointer<TelemetryDeviceWidget> opener = page.device_tiles()[0];
    ModalAnswer opened("Manual control", "", [&](QWidget* dialog) {
        // Selecting the page replaces its tiles and schedules the old ones for deletion; sending
        // DeferredDelete runs that deletion now, while the dialog is still open.
        page.tab_selected_event();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CHECK(opener.isNull());
        // Stop still reaches DEV0 after the opening tile is gone.
        button(dialog, "stop")->click();
        static_cast<QDialog*>(dialog)->reject();
    });
    opener->findChild<QPushButton*>()->click();
    CHECK_ANSWERED(opened);
    CHECK(f.sim.command().transcript().waitForLine("DEV0:STOP"));
}
