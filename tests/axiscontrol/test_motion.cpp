// The page's motion buttons and the lines they send.
#include <doctest/doctest.h>

#include <memory>
#include <string>

#include <QMessageBox>

#include "support/modal_answer.h"
#include "page_fixture.h"

namespace {

// The three edit texts a row types before its click (speed, increment, target), kept as raw
// strings so that empty text, words, "inf" and "1e999" reach the page exactly as typed.
struct Fields {
    const char* speed;
    const char* increment;
    const char* target;
};

// Every field is overwritten, empty ones included, so no text carries over from the previous row.
void fill(PageFixture& p, const Fields& v) {
    p.edit("le_moveToSpeed")->setText(v.speed);
    p.edit("le_moveInc")->setText(v.increment);
    p.edit("le_moveToPos")->setText(v.target);
}

} // namespace

// Each row sets the unit and axis, fills the fields, clicks, and expects the speed line before the
// move. In rpm the speed goes out as SPE and in ups as USPE, with six decimals. Go Forw on target
// 1000.5 with increment 0.001 sends UMOV:ABS 1000.501; Go Back from 10 by 2.5 sends 7.5.
TEST_CASE("motion: the speed line, then the move") {
    struct Row {
        const char* unit;
        int axis;
        Fields fields;
        const char* button;
        QStringList lines;
        const char* targetAfter;
    };
    const Row rows[] = {
        {"rpm", 2, {"300", "5", "0"}, "pb_moveInc", {"AXIS2:SPE 300.000000", "AXIS2:UMOV 5"}, "0"},
        {"rpm", 2, {"300", "5", "0"}, "pb_moveDec", {"AXIS2:SPE 300.000000", "AXIS2:UMOV -5"}, "0"},
        {"ups",
         0,
         {"0.1", "0", "12.5"},
         "pb_moveTo",
         {"AXIS0:USPE 0.100000", "AXIS0:UMOV:ABS 12.5"},
         "12.5"},
        {"rpm",
         0,
         {"100", "0", "12345.678"},
         "pb_moveTo",
         {"AXIS0:SPE 100.000000", "AXIS0:UMOV:ABS 12345.678"},
         "12345.678"},
        // Empty speed and increment count as 0; so does a word in the increment.
        {"rpm", 1, {"", "", "0"}, "pb_moveInc", {"AXIS1:SPE 0.000000", "AXIS1:UMOV 0"}, "0"},
        {"ups", 1, {"", "abc", "0"}, "pb_moveInc", {"AXIS1:USPE 0.000000", "AXIS1:UMOV 0"}, "0"},
        // Go Forw / Go Back write the new target whole, then go there.
        {"rpm",
         0,
         {"100", "0.001", "1000.5"},
         "pb_moveToWithInc",
         {"AXIS0:SPE 100.000000", "AXIS0:UMOV:ABS 1000.501"},
         "1000.501"},
        {"ups",
         3,
         {"2", "2.5", "10"},
         "pb_moveToWithDec",
         {"AXIS3:USPE 2.000000", "AXIS3:UMOV:ABS 7.5"},
         "7.5"},
        {"rpm",
         0,
         {"100", "0.004", "12345.67"},
         "pb_moveToWithInc",
         {"AXIS0:SPE 100.000000", "AXIS0:UMOV:ABS 12345.674"},
         "12345.674"},
    };
    // One connection serves every row; set_unit and select both settle, so the readouts a unit or
    // axis change asks for are answered before the click.
    PageFixture p;
    REQUIRE(p.connect());
    for (const Row& r : rows) {
        CAPTURE(r.button);
        CAPTURE(r.fields.target);
        p.set_unit(r.unit);
        p.select(r.axis);
        fill(p, r.fields);
        // lines_of keeps only the motion and setting lines after the count taken before the click,
        // so comparing whole lists checks both the order and that nothing else went out.
        CHECK(p.lines_of([&] { p.click(r.button); }) == r.lines);
        // Inc, Dec and Move To leave the target as typed; only Go Forw and Go Back write the
        // target they compute back into it.
        CHECK(p.text("le_moveToPos") == r.targetAfter);
    }
}

TEST_CASE("motion: stop, stop all and set zero") {
    PageFixture p;
    p.tab.update_config();
    REQUIRE(p.connect());
    p.select(3);
    // Axis 3 is shown, so Stop names it; Stop all names no axis.
    CHECK(p.lines_of([&] { p.click("pb_moveStop"); }) == QStringList{"AXIS3:STOP"});
    CHECK(p.lines_of([&] { p.click("pb_stopAll"); }) == QStringList{"SYST:STOP"});

    const QString question = "Вы действительно хотите считать текущее положение нулём для оси W?";
    struct Row {
        const char* answer;
        QStringList lines;
    };
    // Only Yes sends SETZER; No and Escape must send nothing.
    const Row rows[] = {{"Yes", {"AXIS3:SETZER"}}, {"No", {}}, {"Escape", {}}};
    for (const Row& r : rows) {
        CAPTURE(r.answer);
        // For Escape no button name is passed, and the callback closes the box with the Escape key
        // instead.
        const bool escape = QString(r.answer) == "Escape";
        ModalAnswer box(question, escape ? "" : r.answer, [escape](QWidget* d) {
            CHECK(d->windowTitle() == "Обнуление координаты");
            auto* m = qobject_cast<QMessageBox*>(d);
            // Index 3 appears as W in the question; the default button must be No, so Enter alone
            // cannot zero the axis.
            CHECK((m && m->defaultButton() == m->button(QMessageBox::No)));
            if (escape)
                QTest::keyClick(d, Qt::Key_Escape);
        });
        CHECK(p.lines_of([&] { p.click("pb_zeroAxis"); }) == r.lines);
        CHECK_ANSWERED(box);
    }
}

// Setting either limit is followed by both queries, forward first, even when only the back limit
// was set.
TEST_CASE("motion: each limit line is followed by both limits read back") {
    PageFixture p;
    p.tab.update_config();
    REQUIRE(p.connect());
    p.select(1);
    struct Row {
        const char* spin;
        const char* button;
        double value;
        const char* line;
        const char* label;
        const char* shown;
    };
    const Row rows[] = {
        {"sb_setMinLimit", "pb_setMinLimit", -10, "AXIS1:SETTINGS:UBACKLIM -10.000000",
         "l_curAxisMinLimVal", "-10.00"},
        {"sb_setMaxLimit", "pb_setMaxLimit", 250.5, "AXIS1:SETTINGS:UFORWLIM 250.500000",
         "l_curAxisMaxLimVal", "250.50"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.line);
        p.w<QDoubleSpinBox>(r.spin)->setValue(r.value);
        // Counts are taken before the click so that mid() isolates what this click caused;
        // queries() spans every connection of the command port.
        const int before = p.queries().size();
        const int commands = p.commands().size();
        p.click(r.button);
        // settle waits for the read-back answers, so the label already shows the value the server
        // returned.
        p.settle();
        CHECK(p.commands().mid(commands) == QStringList{r.line});
        CHECK(p.queries().mid(before) ==
              QStringList{"AXIS1:SETTINGS:UFORWLIM?", "AXIS1:SETTINGS:UBACKLIM?"});
        // Read back behind the line: the limit shown is the one set.
        CHECK(p.text(r.label) == r.shown);
    }
}

TEST_CASE("motion: a limit is read back only after the server has taken it") {
    // The server takes the limit line late; the read-back must not overtake
    // it, as it would on another connection.
    PageFixture p;
    p.tab.update_config();
    REQUIRE(p.connect());
    p.select(1);
    const QString before = p.text("l_curAxisMaxLimVal");
    REQUIRE(before != "250.50");
    // From the limit line on, the server takes no more input, so a read-back sent behind it on the
    // same connection cannot be answered first.
    p.f.sim.command().holdInputFrom(QRegularExpression("^AXIS1:SETTINGS:UFORWLIM "));
    p.w<QDoubleSpinBox>("sb_setMaxLimit")->setValue(250.5);
    // Counted before the click, so a larger count later proves the read-back itself reached the
    // server.
    const int asked = p.queries().count("AXIS1:SETTINGS:UFORWLIM?");
    p.click("pb_setMaxLimit");
    // The line is in, not taken; the read-back has reached the server too.
    REQUIRE(p.f.sim.command().transcript().waitForLine("AXIS1:SETTINGS:UFORWLIM 250.500000"));
    REQUIRE(p.f.sim.command().transcript().waitFor(
        [&] { return p.queries().count("AXIS1:SETTINGS:UFORWLIM?") > asked; }));
    // Once input flows again the limit is applied before the queued read-back is answered, so the
    // label shows 250.50.
    p.f.sim.command().releaseInput();
    p.settle();
    CHECK(p.text("l_curAxisMaxLimVal") == "250.50");
}

TEST_CASE("motion: a limit set while the job thread is held goes out, or a box says why not") {
    // The readouts of axis 2 are held by the server: the limit set for it
    // waits behind them on the job thread, and then the engineer moves on or
    // the link closes.
    enum class Then { PickAnotherAxis, CloseBeforeItRuns, CloseDuringReadBack };
    struct Row {
        const char* name;
        Then then;
        const char* box; // the box's text begins with it; none when empty
        int lines;       // limit lines the server got
    };
    // Picking another axis lets the queued limit go out without a box; a close before its turn
    // sends no line and says it was not set; a close during the read-back sends the line but
    // cannot confirm it.
    const Row rows[] = {
        {"another axis is picked", Then::PickAnotherAxis, "", 1},
        {"the link closes before the limit's turn", Then::CloseBeforeItRuns,
         "The limit was not set: ", 0},
        {"the link closes while the limit is read back", Then::CloseDuringReadBack,
         "The limit may not have been set: the link to the motion server closed while it was on "
         "its way (",
         1},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        PageFixture p;
        p.tab.update_config();
        REQUIRE(p.connect());
        p.select(1);
        const QString axis1_max = p.text("l_curAxisMaxLimVal");
        // Axis 1's shown maximum must be known and differ from 250.50, so any leak of axis 2's
        // read-back into the labels would show.
        REQUIRE(axis1_max != "");
        REQUIRE(axis1_max != "250.50");
        // Every axis 2 line is held, so the readouts that selecting it asks for block the job
        // thread and the limit set queues behind them.
        p.f.sim.command().changeFaults(
            [](sim::Faults& f) { f.holdOnly = QRegularExpression("^AXIS2:"); });
        p.w<QComboBox>("cb_axesList")->setCurrentIndex(2);
        REQUIRE(p.f.sim.command().waitForHeld(1));
        p.w<QDoubleSpinBox>("sb_setMaxLimit")->setValue(250.5);
        p.click("pb_setMaxLimit");
        const QString line = "AXIS2:SETTINGS:UFORWLIM 250.500000";

        QString shown;
        // A box is expected only when the row names a prefix; an empty expected text accepts any
        // box and records its text for the prefix check.
        std::unique_ptr<ModalAnswer> box;
        if (*r.box)
            box = std::make_unique<ModalAnswer>(QString(), "OK", [&](QWidget* d) {
                if (auto* m = qobject_cast<QMessageBox*>(d))
                    shown = m->text();
            });
        switch (r.then) {
        case Then::PickAnotherAxis:
            p.w<QComboBox>("cb_axesList")->setCurrentIndex(1);
            // Faults are cleared before the release, so neither the queued limit line nor its
            // read-back is held in turn.
            p.f.sim.command().changeFaults([](sim::Faults& f) { f = sim::Faults(); });
            CHECK(p.f.sim.command().releaseHeld() == 1);
            break;
        case Then::CloseBeforeItRuns:
            REQUIRE(p.f.endSession(SessionEnd::Close));
            break;
        case Then::CloseDuringReadBack:
            // The readouts go on; the limit's read-back is held in turn.
            p.f.sim.command().changeFaults([](sim::Faults& f) {
                f.holdOnly = QRegularExpression("^AXIS2:SETTINGS:UFORWLIM\\?");
            });
            CHECK(p.f.sim.command().releaseHeld() == 1);
            // The limit line has reached the server before its read-back is held and the link
            // closed, so the line went out but its answer is lost.
            REQUIRE(p.f.sim.command().transcript().waitForLine(line.toUtf8()));
            REQUIRE(p.f.sim.command().waitForHeld(1));
            REQUIRE(p.f.endSession(SessionEnd::Close));
            break;
        }
        p.settle();
        if (box) {
            (void)box->wait(); // the text is checked below
            CHECK_MESSAGE(shown.startsWith(r.box), shown.toStdString());
        }
        // The limit line may arrive after settle returns, so rows that expect it wait for it
        // before counting.
        if (r.lines)
            REQUIRE(p.f.sim.command().transcript().waitForLine(line.toUtf8()));
        CHECK(p.commands().count(line) == r.lines);
        if (r.then == Then::PickAnotherAxis) {
            // Axis 1 is shown: the read-back of axis 2's limits stays out of
            // its labels.
            CHECK(p.tab.shown_axis() == 1);
            CHECK(p.text("l_curAxisMaxLimVal") == axis1_max);
        }
    }
}

// Each row must be refused with a box whose text starts with the field's name and a colon. 1e999
// parses to infinity; Go Forw on 1.7e308 plus 1e308 gives 2.7e308, above the largest double, so
// the computed target is infinite too. An empty target is refused even though an empty increment
// counts as 0.
TEST_CASE("motion: refused inputs send nothing") {
    struct Row {
        Fields fields;
        const char* button;
        const char* field;
    };
    const Row rows[] = {
        {{"inf", "1", "0"}, "pb_moveInc", "Speed"},
        {{"nan", "1", "5"}, "pb_moveTo", "Speed"},
        {{"100", "nan", "0"}, "pb_moveInc", "Move inc"},
        {{"100", "1e999", "0"}, "pb_moveDec", "Move inc"},
        {{"100", "-inf", "3"}, "pb_moveToWithInc", "Move inc"},
        {{"100", "1", ""}, "pb_moveTo", "Move to"},
        {{"100", "1", "abc"}, "pb_moveTo", "Move to"},
        {{"100", "1", ""}, "pb_moveToWithInc", "Move to"},
        {{"100", "1", "1e999"}, "pb_moveToWithDec", "Move to"},
        {{"100", "1e308", "1.7e308"}, "pb_moveToWithInc", "Move to"},
        {{"1e999", "1", "3"}, "pb_moveToWithDec", "Speed"},
    };
    PageFixture p;
    p.tab.update_config();
    REQUIRE(p.connect());
    p.select(1);
    for (const Row& r : rows) {
        CAPTURE(r.button);
        CAPTURE(r.fields.speed);
        CAPTURE(r.fields.increment);
        CAPTURE(r.fields.target);
        fill(p, r.fields);
        QString shown;
        ModalAnswer box(QString(), "OK", [&](QWidget* d) {
            if (auto* m = qobject_cast<QMessageBox*>(d))
                shown = m->text();
        });
        // The box is waited for before its text is checked, so a missing box leaves shown empty
        // and the prefix check fails.
        CHECK(p.lines_of([&] { p.click(r.button); }).isEmpty());
        (void)box.wait(); // the text is checked below
        CHECK(shown.startsWith(QString(r.field) + ":"));
        // The target field is left as the engineer typed it.
        CHECK(p.text("le_moveToPos") == r.fields.target);
    }
}

TEST_CASE("motion: an empty axis list") {
    // A model with no devices, axes or groups, so the axis list is empty.
    PageFixture p(R"({"idn": "Kestrum,Sim,1,5-16", "devices": [], "axes": [], "groups": []})");
    p.tab.update_config();
    REQUIRE(p.connect());
    CHECK(p.w<QComboBox>("cb_axesList")->count() == 0);
    // The buttons stay enabled with no axis to act on.
    CHECK(p.w("pb_moveTo")->isEnabled());
    fill(p, {"100", "2", "5"});
    CHECK(p.lines_of([&] {
               p.click("pb_moveInc");
               p.click("pb_moveTo");
               p.click("pb_setMinLimit");
           }).isEmpty());
    // Go Forw still writes the new target.
    CHECK(p.lines_of([&] { p.click("pb_moveToWithInc"); }).isEmpty());
    // Go Forw computes 5 plus 2 and writes 7 into the target although nothing is sent.
    CHECK(p.text("le_moveToPos") == "7");
    // Stop and set zero still go out, for axis index -1, and the question names no axis.
    CHECK(p.lines_of([&] { p.click("pb_moveStop"); }) == QStringList{"AXIS-1:STOP"});
    ModalAnswer box("Вы действительно хотите считать текущее положение нулём для оси ?", "Yes");
    CHECK(p.lines_of([&] { p.click("pb_zeroAxis"); }) == QStringList{"AXIS-1:SETZER"});
    CHECK_ANSWERED(box);
}
