// The page's one-axis correction panel against the simulator's JSON API: the
// table fetched for the shown axis, edited, and sent back.
#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "ui/tools/oneaxiscorrectiontable.h"
#include "model/settings.h"
#include "page_fixture.h"
#include "support/file_bytes.h"
#include "support/file_dialog_answers.h"
#include "support/modal_answer.h"
#include "support/time_scale.h"

namespace {

// Connects and waits until the JSON API link is up, so that every later
// selection fetches its table.
void connect_with_json_link(PageFixture& p) {
    REQUIRE(p.connect());
    REQUIRE(QTest::qWaitFor(
        [&] { return p.console.count("Jsonapi client connection established") >= 1; },
        scaledMs(20000)));
}

QJsonObject table(QJsonArray points, QJsonArray deltas, bool enabled) {
    return {{"points", points}, {"deltas", deltas}, {"enabled", enabled}};
}

// Axis Y holds the table 0 -> -0.5, 10 -> 10.25 (enabled); the page is
// connected and shows Y, whose table the panel has fetched.
OneAxisCorrectionTable& show_axis_y_with_its_table(PageFixture& p) {
    p.tab.update_config();
    p.f.sim.jsonApi().setOneAxisTable("Y", table({0, 10}, {0.5, -0.25}, true));
    connect_with_json_link(p);
    OneAxisCorrectionTable& panel = p.tab.one_axis_correction();
    p.select(1);
    REQUIRE(panel.export_csv() == "0,-0.5\n10,10.25\n");
    return panel;
}

void type(OneAxisCorrectionTable& panel, int row, int column, const QString& text) {
    QAbstractItemModel* model = panel.findChild<QTableWidget*>()->model();
    REQUIRE(model->setData(model->index(row, column), text));
}

} // namespace

TEST_CASE("correction: fetched for the shown axis, edited, sent and read back") {
    PageFixture p;
    OneAxisCorrectionTable& panel = show_axis_y_with_its_table(p);
    CHECK(panel.correction_is_enabled());
    CHECK(p.w("one_axis_correction")->isVisibleTo(&p.tab));

    // A new point typed into the trailing row, then Send.
    type(panel, 2, 0, "20");
    type(panel, 2, 1, "19.5");
    panel.get_send_button()->click();
    const QByteArray sent = R"({"cmd":"set_oneaxis_correction","answer":false,"points":[0,10,20],)"
                            R"("deltas":[0.5,-0.25,0.5],"axis_name":"Y","enabled":true})";
    REQUIRE(p.f.sim.jsonApi().transcript().waitForLine(sent));

    // What the server now holds comes back on the next selection.
    p.select(2);
    CHECK(panel.get_table_as_vector_relative().empty());
    CHECK_FALSE(p.w("one_axis_correction")->isVisibleTo(&p.tab));
    p.select(1);
    CHECK(panel.export_csv() == "0,-0.5\n10,10.25\n20,19.5\n");

    // Switched off: sent as such, and the page closes the panel on the next fetch.
    panel.findChild<QCheckBox*>()->setChecked(false);
    panel.get_send_button()->click();
    REQUIRE(p.f.sim.jsonApi().transcript().waitFor(
        [&] { return p.f.sim.jsonApi().oneAxisTable("Y").value("enabled") == false; }));
    p.select(0);
    p.select(1);
    CHECK(panel.correction_is_disabled());
    CHECK_FALSE(p.w("one_axis_correction")->isVisibleTo(&p.tab));
    CHECK(panel.get_table_as_vector_relative().size() == 3);
}

TEST_CASE("correction: an imported table of some kilobytes goes out and comes back whole") {
    PageFixture p;
    p.tab.update_config();
    connect_with_json_link(p);
    OneAxisCorrectionTable& panel = p.tab.one_axis_correction();

    QString csv;
    QJsonArray points;
    QJsonArray deltas;
    for (int i = 0; i < 300; ++i) {
        csv += QString("%1,%2\n").arg(i * 1.5).arg(i * 1.5 - 0.001 * (i % 7));
        points.append(i * 1.5);
        deltas.append(0.001 * (i % 7));
    }
    p.select(1); // no table yet: the panel is closed, and opened by hand
    CHECK_FALSE(p.w("one_axis_correction")->isVisibleTo(&p.tab));
    p.click("pb_expander");
    panel.import_csv(csv);
    panel.findChild<QCheckBox*>()->setChecked(true);
    panel.get_send_button()->click();
    REQUIRE(p.f.sim.jsonApi().transcript().waitFor(
        [&] { return !p.f.sim.jsonApi().oneAxisTable("Y").isEmpty(); }));
    const QJsonObject stored = p.f.sim.jsonApi().oneAxisTable("Y");
    CHECK(stored.value("points").toArray() == points);
    CHECK(stored.value("enabled") == true);
    const QJsonArray got = stored.value("deltas").toArray();
    REQUIRE(got.size() == deltas.size());
    // Point minus value, so equal up to the last bits only.
    double worst = 0;
    for (int i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i].toDouble() - deltas[i].toDouble()));
    CHECK(worst < 1e-9);

    p.select(0);
    p.select(1);
    CHECK(panel.get_table_as_vector_relative().size() == 300);
    CHECK(p.w("one_axis_correction")->isVisibleTo(&p.tab));
}

TEST_CASE("correction: a hand-edited bad CSV or a bad cell never reaches the controller") {
    PageFixture p;
    OneAxisCorrectionTable& panel = show_axis_y_with_its_table(p);

    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    const QString bad = dir.filePath("bad.csv");
    write_bytes(bad, "0,0\n100,abc\nfoo\n");
    {
        FileDialogAnswers answers({bad});
        ModalAnswer box("The table was not imported and stays as it was: line 2 is not two "
                        "numbers: \"100,abc\".",
                        "OK");
        for (QPushButton* b : panel.findChildren<QPushButton*>())
            if (b->text() == "Import")
                b->click();
        CHECK_ANSWERED(box);
    }
    CHECK(panel.export_csv() == "0,-0.5\n10,10.25\n");

    // A new row with its Value left empty: Send names it and sends nothing.
    type(panel, 2, 0, "100");
    {
        ModalAnswer box("The table was not sent: row 3: the Value cell is empty.", "OK");
        panel.get_send_button()->click();
        CHECK_ANSWERED(box);
    }
    // The next good Send is the first table the server sees.
    type(panel, 2, 1, "100");
    panel.get_send_button()->click();
    const QByteArray sent = R"({"cmd":"set_oneaxis_correction","answer":false,"points":[0,10,100],)"
                            R"("deltas":[0.5,-0.25,0],"axis_name":"Y","enabled":true})";
    REQUIRE(p.f.sim.jsonApi().transcript().waitForLine(sent));
    int sets = 0;
    for (const QByteArray& line : p.f.sim.jsonApi().transcript().allLines())
        sets += line.contains("set_oneaxis_correction") ? 1 : 0;
    CHECK(sets == 1);
}

namespace {

int one_axis_sets(PageFixture& p) {
    int sets = 0;
    for (const QByteArray& line : p.f.sim.jsonApi().transcript().allLines())
        sets += line.contains("set_oneaxis_correction") ? 1 : 0;
    return sets;
}

} // namespace

TEST_CASE("correction: a table that was not read is never sent for the controller's") {
    enum Fault { LateReply, ClosedMidReply };
    struct Row {
        const char* name;
        Fault fault;
    };
    const Row rows[] = {{"the reply comes after the link's wait", LateReply},
                        {"the link closes in the middle of the reply", ClosedMidReply}};
    for (const Row& r : rows) {
        CAPTURE(r.name);
        PageFixture p;
        p.tab.update_config();
        const QJsonObject held = table({0, 10, 20}, {0.5, -0.25, 0.1}, true);
        p.f.sim.jsonApi().setOneAxisTable("Y", held);
        connect_with_json_link(p);
        OneAxisCorrectionTable& panel = p.tab.one_axis_correction();
        p.select(1);
        REQUIRE(panel.get_table_as_vector_relative().size() == 3);
        p.select(0);

        if (r.fault == LateReply) {
            // The reply never comes: a short wait is as good as the product's.
            p.f.setReplyWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
            p.f.sim.jsonApi().changeFaults(
                [](sim::Faults& f) { f.silent = QRegularExpression("get_oneaxis"); });
        } else {
            p.f.sim.jsonApi().changeFaults(
                [](sim::Faults& f) { f.closeMidReply = QRegularExpression("get_oneaxis"); });
        }
        p.select(1);
        // The panel says so and holds nothing that could pass for Y's table.
        CHECK(panel.note().startsWith("The table of axis Y was not read ("));
        CHECK(panel.get_table_as_vector_relative().empty());
        CHECK(p.w("one_axis_correction")->isVisibleTo(&p.tab));
        CHECK_FALSE(panel.isEnabled());

        // The engineer opens the panel and presses Send: nothing goes out.
        if (p.text("pb_expander") == "<<")
            p.click("pb_expander");
        panel.get_send_button()->click();
        // A selection asks behind anything the click queued.
        p.select(2);
        CHECK(one_axis_sets(p) == 0);
        CHECK(p.f.sim.jsonApi().oneAxisTable("Y") == held);
    }
}

TEST_CASE("correction: the expander never opens a table for editing while it is read") {
    PageFixture p;
    p.tab.update_config();
    p.f.sim.jsonApi().setOneAxisTable("Y", table({0, 10}, {0.5, -0.25}, true));
    p.f.sim.jsonApi().setOneAxisTable("Z", table({5}, {0.5}, true));
    connect_with_json_link(p);
    // Z's table is held back until the test releases it (the link's
    // wait is out of reach).
    OneAxisCorrectionTable& panel = p.tab.one_axis_correction();
    p.select(1);
    REQUIRE(panel.isEnabled());
    p.f.sim.jsonApi().changeFaults(
        [](sim::Faults& f) { f.holdOnly = QRegularExpression("get_oneaxis"); });
    p.w<QComboBox>("cb_axesList")->setCurrentIndex(2);
    REQUIRE(QTest::qWaitFor([&] { return p.f.sim.jsonApi().heldReplies() == 1; }, hangMs()));
    CHECK_FALSE(panel.isEnabled());
    CHECK(panel.note() == "Reading the table of axis Z...");

    // Closed and opened again: still not Y's table under Z's name, still not editable.
    for (int i = 0; i < 2; ++i)
        p.click("pb_expander");
    CHECK(p.w("one_axis_correction")->isVisibleTo(&p.tab));
    CHECK_FALSE(panel.isEnabled());
    CHECK(panel.get_table_as_vector_relative().empty());
    panel.get_send_button()->click();
    CHECK(one_axis_sets(p) == 0);
    CHECK(p.f.sim.jsonApi().heldReplies() == 1);
}

TEST_CASE("correction: a Send that fails or is dropped says so, and the panel waits for it") {
    SUBCASE("the JSON API link cannot be dialled again") {
        PageFixture p;
        OneAxisCorrectionTable& panel = show_axis_y_with_its_table(p);
        REQUIRE(panel.isEnabled());
        // The server's JSON API goes away; a request finds its link closed.
        p.f.sim.jsonApi().refuseFromNowOn();
        try {
            p.f.client().read_multiple_axis_correction_table("G", 2, current_ticket(p.f.client()));
        } catch (const std::exception&) {
            // a write that failed closes the link as well
        }
        ModalAnswer box("The correction table of axis Y was not sent (tcp_write_error).", "OK");
        panel.get_send_button()->click();
        CHECK_ANSWERED(box);
        p.settle();
        CHECK(panel.isEnabled());
        CHECK(one_axis_sets(p) == 0);
    }
    SUBCASE("the link closes while the Send waits its turn") {
        PageFixture p;
        OneAxisCorrectionTable& panel = show_axis_y_with_its_table(p);
        // A default-speed readout held by the server keeps the client's job
        // thread busy: the unit goes to UPS (nothing asked) and back.
        p.f.sim.command().changeFaults([](sim::Faults& f) {
            f.holdOnly = QRegularExpression(R"(^AXIS1:SETTINGS:DEFSPE\?$)");
        });
        Settings::instance()->setVelocityUnitType("ups");
        p.tab.update_config();
        Settings::instance()->setVelocityUnitType("rpm");
        p.tab.update_config();
        REQUIRE(QTest::qWaitFor([&] { return p.f.sim.command().heldReplies() == 1; }, hangMs()));
        REQUIRE(panel.isEnabled());

        // Queued behind it; the panel waits, and a second click sends nothing more.
        panel.get_send_button()->click();
        CHECK_FALSE(panel.isEnabled());
        panel.get_send_button()->click();

        ModalAnswer box("The correction table of axis Y may not have been sent: the link to the "
                        "motion server closed while it was on its way (the link's session ended "
                        "before it ran).",
                        "OK");
        p.f.w.close();
        CHECK_ANSWERED(box);
        p.settle();
        CHECK(one_axis_sets(p) == 0);
    }
}
