// Filling the axis list, showing an axis, and what the page does when the
// server or the correction link fails.
#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

#include "ui/tools/oneaxiscorrectiontable.h"
#include "page_fixture.h"
#include "ui/control/plotcontroller.h"
#include "support/preference_store.h"
#include "ui/telemetry/telemetrywidget.h"
#include "support/time_scale.h"

namespace {

// Builds the queries one selection of `axis` is expected to send, in order: forward limit,
// backward limit, the default speed only when `speed` is set, then the position; axis_queries(2,
// false) gives AXIS2:SETTINGS:UFORWLIM?, AXIS2:SETTINGS:UBACKLIM?, AXIS2:UPOS?.
QStringList axis_queries(int axis, bool speed) {
    QStringList q = {QString("AXIS%1:SETTINGS:UFORWLIM?").arg(axis),
                     QString("AXIS%1:SETTINGS:UBACKLIM?").arg(axis)};
    if (speed)
        q << QString("AXIS%1:SETTINGS:DEFSPE?").arg(axis);
    q << QString("AXIS%1:UPOS?").arg(axis);
    return q;
}

// The combo box's item texts in list order, so a whole list can be compared in one check.
QStringList names(QComboBox* box) {
    QStringList n;
    for (int i = 0; i < box->count(); ++i)
        n << box->itemText(i);
    return n;
}

// Delivers the pending deferred deletions at once, so widgets dropped with deleteLater are really
// gone before tiles or child widgets are counted.
void delete_scheduled() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Before a connection the move button is off; connecting fills the list and shows axis 0, which
// asks for its default speed, while an axis shown in ups asks for none.
TEST_CASE("selection: a refill shows axis 0 once, a selection asks once, UPS asks no speed") {
    PageFixture p;
    p.tab.update_config();
    CHECK_FALSE(p.w("pb_moveTo")->isEnabled());
    REQUIRE(p.connect());
    CHECK(p.w("pb_moveTo")->isEnabled());
    CHECK(names(p.w<QComboBox>("cb_axesList")) == QStringList{"X", "Y", "Z", "W", "S"});
    CHECK(p.queries() == axis_queries(0, true));
    CHECK(p.tab.shown_axis() == 0);

    // A unit change keeps the target and gives the new unit's default speed.
    const QString target = p.text("le_moveToPos");
    p.set_unit("ups");
    CHECK(p.text("lbl_velocity") == "Speed [ups]:");
    CHECK(p.text("le_moveToSpeed") == "0.1");
    CHECK(p.text("le_moveToPos") == target);
    // The count taken here lets mid(before) hold only what the next selection sends.
    const int before = p.queries().size();
    p.select(2);
    CHECK(p.queries().mid(before) == axis_queries(2, false));
    CHECK(p.text("le_moveToSpeed") == "0.1");
    CHECK(p.tab.shown_axis() == 2);
}

TEST_CASE("selection: what the replies show") {
    struct Row {
        const char* name;
        const char* position;
        const char* forward;
        const char* backward;
        const char* speed;
        const char* moveTo;
        const char* maxLabel;
        const char* minLabel;
        const char* speedField;
    };
    // Each row gives the replies for axis Y and the texts expected from them: a position of
    // "12.345" becomes "12.35" in the move-to field, limits get two decimals, and a speed of " 7.5
    // " is shown trimmed as "7.5".
    const Row rows[] = {
        {"two decimals", "12.345", "100", "-100", "250", "12.35", "100.00", "-100.00", "250"},
        {"no cut to six digits", "12345.678", "1000", "-0.5", " 7.5 ", "12345.68", "1000.00",
         "-0.50", "7.5"},
        // Longer than the field's typing limit: written whole.
        {"long value", "-1234567.891", "1e3", "0", "100", "-1234567.89", "1000.00", "0.00", "100"},
        // Not numbers: nothing stale is shown, not even the last axis' speed.
        {"not numbers", "abc", "", "x", "fast", "", "---", "---", ""},
    };
    PageFixture p;
    p.tab.update_config();
    REQUIRE(p.connect());
    for (const Row& r : rows) {
        CAPTURE(r.name);
        p.f.sim.model().setReply("AXIS1:UPOS?", r.position);
        p.f.sim.model().setReply("AXIS1:SETTINGS:UFORWLIM?", r.forward);
        p.f.sim.model().setReply("AXIS1:SETTINGS:UBACKLIM?", r.backward);
        p.f.sim.model().setReply("AXIS1:SETTINGS:DEFSPE?", r.speed);
        // Selecting W and then Y again makes Y a new selection for every row, so each row's
        // replies are read afresh, and W's speed is the stale value the last row must not show.
        p.select(3); // W: default speed 30
        p.select(1);
        CHECK(p.text("le_moveToPos") == r.moveTo);
        CHECK(p.text("l_curAxisMaxLimVal") == r.maxLabel);
        CHECK(p.text("l_curAxisMinLimVal") == r.minLabel);
        CHECK(p.text("le_moveToSpeed") == r.speedField);
        CHECK(p.text("le_moveInc") == "0");
    }
    // Live position, five decimals.
    p.f.client().axis(1)->update_position(1.5);
    // Shown with the next frame.
    REQUIRE(
        QTest::qWaitFor([&] { return p.text("l_curAxisPosVal") == "1.50000"; }, scaledMs(20000)));
    // The position the page reports is the live value, not the one read at selection.
    CHECK(p.tab.get_current_position() == 1.5);
}

TEST_CASE("selection: a tile per linked device, servo names only, and the expander") {
    PageFixture p;
    // Set before update_config, so the configuration the page reads already gives Z this device
    // list.
    p.f.sim.model().setField(sim::Kind::Axis, 2, "devices", "6"); // Z: only a sync device
    p.tab.update_config();
    REQUIRE(p.connect());
    // Connecting replaces the tiles; the old ones must be deleted before they are counted.
    delete_scheduled();

    // X: two type-A servos and a sync device.
    CHECK(p.text("l_curAxisDeviceVal") == "X1, X2");
    REQUIRE(p.tab.device_tiles().size() == 3);
    // The third tile is the sync device itself, while only the two servos get graphs in the plot.
    CHECK(p.tab.device_tiles()[2]->dev() == &p.f.client().devices()[6]);
    CHECK(p.tab.plot()->enabled_graphs() == std::vector<std::string>{"X1", "X2"});

    p.select(3); // W: a type-B servo and a sync device
    delete_scheduled();
    CHECK(p.text("l_curAxisDeviceVal") == "Y2");
    CHECK(p.tab.device_tiles().size() == 2);
    // Counting the monitor's children as well shows that X's extra tile was deleted, not only
    // removed from the page's list.
    CHECK(p.w("axis_monitor")->findChildren<TelemetryDeviceWidget*>().size() == 2);
    CHECK(p.tab.plot()->enabled_graphs().empty());

    p.select(2);
    delete_scheduled();
    CHECK(p.text("l_curAxisDeviceVal") == "");
    CHECK(p.tab.device_tiles().size() == 1);

    // No table for Z: the panel is closed; the expander opens and closes it.
    QWidget* panel = p.w("one_axis_correction");
    // isVisibleTo is used because the tab is never shown, so isVisible would be false whether the
    // panel is open or not.
    CHECK_FALSE(panel->isVisibleTo(&p.tab));
    CHECK(p.text("pb_expander") == "<<");
    p.click("pb_expander");
    CHECK(panel->isVisibleTo(&p.tab));
    CHECK(p.text("pb_expander") == ">>");
    p.click("pb_expander");
    CHECK_FALSE(panel->isVisibleTo(&p.tab));
    CHECK(p.text("pb_expander") == "<<");
}

namespace {

// The order matters: every kind from CorrectionTimeout on is a failure of the correction request,
// tested with `>=` below.
enum Kind { SilentServer, NotANumber, CorrectionTimeout, CorrectionFailed, CorrectionNotJson };
struct FailureRow {
    const char* name;
    Kind kind;
};

// Each row fails one selection of axis Y, then checks that the page carries
// on and is usable once the server answers again.
void check_failures(const std::vector<FailureRow>& rows) {
    for (const FailureRow& r : rows) {
        CAPTURE(r.name);
        // A fresh page and server per row, so faults set for one row cannot reach the next.
        PageFixture p;
        p.tab.update_config();
        // Two points give Y a correction table, which opens the panel when Y is shown.
        QJsonObject table{
            {"points", QJsonArray{0, 10}}, {"deltas", QJsonArray{0.1, 0.2}}, {"enabled", true}};
        p.f.sim.jsonApi().setOneAxisTable("Y", table);
        REQUIRE(p.connect());
        p.select(1);
        REQUIRE(p.w("one_axis_correction")->isVisibleTo(&p.tab)); // Y's table is on
        CHECK(p.tab.one_axis_correction().get_table_as_vector_relative().size() == 2);
        // Going to X first makes the later select(1) a real change, so Y is queried again under
        // the row's fault.
        p.select(0);

        switch (r.kind) {
        case SilentServer:
            // Every command for axis 1 goes unanswered, and the reply waits are cut so the
            // time-out comes quickly.
            p.f.sim.command().changeFaults(
                [](sim::Faults& f) { f.silent = QRegularExpression("^AXIS1:"); });
            p.f.setReplyWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
            break;
        case NotANumber:
            p.f.sim.model().setReply("AXIS1:SETTINGS:UFORWLIM?", "");
            break;
        case CorrectionTimeout:
            p.f.sim.jsonApi().changeFaults(
                [](sim::Faults& f) { f.silent = QRegularExpression("get_oneaxis"); });
            // The reply never comes: a short wait is as good as the product's.
            p.f.setReplyWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
            break;
        case CorrectionFailed:
            p.f.sim.jsonApi().setReply("get_oneaxis_correction", R"({"success": false})");
            break;
        case CorrectionNotJson:
            p.f.sim.jsonApi().setReply("get_oneaxis_correction", "not json");
            break;
        }
        const int before = p.queries().size();
        p.select(1);
        if (r.kind == SilentServer) {
            // One time-out, not four.
            CHECK(p.queries().mid(before) == QStringList{"AXIS1:SETTINGS:UFORWLIM?"});
            CHECK(p.text("l_curAxisMaxLimVal") == "---");
            CHECK(p.text("l_curAxisMinLimVal") == "---");
            CHECK(p.text("le_moveToPos") == "");
            CHECK(p.text("le_moveToSpeed") == "");
        } else {
            // A bad reply or a failing correction request does not stop the four queries of axis
            // Y.
            CHECK(p.queries().mid(before) == axis_queries(1, true));
        }
        if (r.kind == NotANumber) {
            CHECK(p.text("l_curAxisMaxLimVal") == "---");
            // Only the forward limit's reply is empty; the backward limit still shows its value.
            CHECK(p.text("l_curAxisMinLimVal") == "-500.00");
        }
        // The correction table is dropped and the correction marked disabled in all three
        // correction failures.
        if (r.kind >= CorrectionTimeout) {
            OneAxisCorrectionTable& panel = p.tab.one_axis_correction();
            CHECK(panel.correction_is_disabled());
            CHECK(panel.get_table_as_vector_relative().empty());
            if (r.kind == CorrectionFailed) {
                // The server has no table for the axis: an empty one, closed.
                CHECK_FALSE(p.w("one_axis_correction")->isVisibleTo(&p.tab));
                CHECK(panel.note().isEmpty());
            } else {
                // Not read: the panel opens to say so, and nothing in it can
                // be sent for the controller's table.
                CHECK(p.w("one_axis_correction")->isVisibleTo(&p.tab));
                CHECK_FALSE(panel.isEnabled());
                CHECK(panel.note().startsWith("The table of axis Y was not read ("));
            }
        }

        // Usable again once the server answers.
        p.f.sim.command().changeFaults([](sim::Faults& f) { f = sim::Faults(); });
        p.f.sim.jsonApi().changeFaults([](sim::Faults& f) { f = sim::Faults(); });
        p.f.sim.jsonApi().clearReplies();
        // Showing Z and then Y again checks values from the default replies and that Y's table
        // reopens the panel.
        p.select(2);
        CHECK(p.text("l_curAxisMaxLimVal") == "200.00");
        CHECK(p.text("le_moveToPos") == "0");
        p.select(1);
        CHECK(p.w("one_axis_correction")->isVisibleTo(&p.tab));
        // The stop button sends exactly one stop to axis 1, so the page is working on Y and
        // commands reach the server.
        CHECK(p.lines_of([&] { p.click("pb_moveStop"); }) == QStringList{"AXIS1:STOP"});
    }
}

} // namespace

TEST_CASE("failures: a silent or unreadable query reply") {
    // Failures of the query link: no answer at all, or an answer that is not a number.
    check_failures({{"silent server", SilentServer}, {"non-numeric reply", NotANumber}});
}

TEST_CASE("failures: the correction request") {
    // Failures of the correction request: no reply, an unsuccessful reply, a reply that is not
    // JSON.
    check_failures({{"correction request times out", CorrectionTimeout},
                    {"unsuccessful correction reply", CorrectionFailed},
                    {"correction reply is not JSON", CorrectionNotJson}});
}

TEST_CASE("disconnect: no tile remains and later positions change nothing") {
    PageFixture p;
    p.tab.update_config();
    REQUIRE(p.connect());
    REQUIRE(p.tab.device_tiles().size() == 3);
    p.f.client().axis(0)->update_position(2.25);
    // Shown with the next frame.
    REQUIRE(
        QTest::qWaitFor([&] { return p.text("l_curAxisPosVal") == "2.25000"; }, scaledMs(20000)));

    // A position pushed as a notification reaches the label just as one set on the client does.
    p.f.sim.notification().pushValue("NOT:AXIS0:UPOS", "3.5");
    REQUIRE(
        QTest::qWaitFor([&] { return p.text("l_curAxisPosVal") == "3.50000"; }, scaledMs(20000)));

    // Closing the connection; the test waits until it is reported lost and the page has settled.
    p.f.w.close();
    REQUIRE(p.f.w.ev.waitFor("lost"));
    LiveFixture::settle();
    delete_scheduled();
    CHECK(p.tab.device_tiles().empty());
    CHECK(p.w("axis_monitor")->findChildren<TelemetryDeviceWidget*>().empty());
    // After the loss no axis is shown.
    CHECK(p.tab.shown_axis() == -1);

    p.f.sim.notification().pushValue("NOT:AXIS0:UPOS", "9");
    // A fixed wait, since nothing should change: the position pushed after the loss must leave the
    // label at 3.50000.
    QTest::qWait(200);
    CHECK(p.text("l_curAxisPosVal") == "3.50000");

    // A new connection shows axis 0 again with fresh tiles.
    REQUIRE(p.connect());
    delete_scheduled();
    // The new connection builds three tiles again for axis 0.
    CHECK(p.tab.device_tiles().size() == 3);
    CHECK(p.tab.shown_axis() == 0);
}

TEST_CASE("selection: nothing of the last axis stays while the new one's readouts are on their "
          "way, and the wait ends however the link's session ends") {
    // Every way a session can end is tried with the same held reply.
    for (const SessionEndRow& r : kSessionEnds) {
        CAPTURE(r.name);
        PageFixture p;
        p.tab.update_config();
        REQUIRE(p.connect());
        p.select(1);
        REQUIRE(p.text("le_moveToSpeed") != "");
        p.f.sim.command().changeFaults(
            [](sim::Faults& f) { f.holdOnly = QRegularExpression("^AXIS2:"); });
        // The index is set on the combo box directly, and the test goes on as soon as one reply is
        // held.
        p.w<QComboBox>("cb_axesList")->setCurrentIndex(2);
        REQUIRE(QTest::qWaitFor([&] { return p.f.sim.command().heldReplies() == 1; }, hangMs()));
        CHECK(p.tab.answers_pending());
        for (const char* field :
             {"le_moveToSpeed", "le_moveToPos", "l_curAxisMaxLimVal", "l_curAxisMinLimVal"}) {
            CAPTURE(field);
            // While the answers are pending, the speed, target and limit fields are blank, never
            // values of axis Y.
            CHECK(p.text(field) == "");
        }

        // The table build of a new connect asks of axis 2 as well: only the
        // held reply waits.
        if (r.end == SessionEnd::NewConnect)
            p.f.sim.command().changeFaults([](sim::Faults& f) { f = sim::Faults(); });
        REQUIRE(p.f.endSession(r.end));
        p.settle();
        // Ending the session releases nothing: the one reply is still held, yet settle returned,
        // so the page's wait did not depend on it.
        CHECK(p.f.sim.command().heldReplies() == 1);
    }
}
