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
