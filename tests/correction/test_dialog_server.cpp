// The multi-axis correction dialog against the simulated server's JSON API:
// the exact request lines, a table longer than 1 KiB, replies that hold no
// table, a silent server, a link that is down, and the group tile that
// opens the dialog.
#include <doctest/doctest.h>

#include <functional>

#include <QCheckBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "link/Group.h"
#include "correction_helpers.h"
#include "live/live_fixture.h"
#include "support/file_bytes.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/modal_answer.h"
#include "ui/telemetry/telemetrywidget.h"
#include "support/time_scale.h"

namespace {

const QByteArray kGet = R"({"cmd":"get_multiaxes_correction","answer":true,"group_name":"XY"})";

// The default simulated server: group XY of axes X and Y, whose stored table
// has the grid X (0, 100), Y (0, 50) and the switch off.
struct Connected {
    Connected() {
        REQUIRE(f.connect());
        REQUIRE(f.sim.jsonApi().transcript().waitForConnections(1));
        REQUIRE(f.client().groups().size() == 1);
    }
    Group* group() { return f.client().group(0); }
    QVector<QByteArray> json_lines() { return f.sim.jsonApi().transcript().lines(0); }

    LockedConsole console;
    LiveFixture f;
};

const QStringList kStoredCells = {"[0.00000,0.00000]", "[0.01000,50.00000]", "[100.00000,0.02000]",
                                  "[100.01000,50.02000]"};

// Runs the event loop until the dialog's download or upload has come back.
void settle(GroupCorrectionTable& d) {
    REQUIRE(QTest::qWaitFor([&] { return !d.busy(); }, scaledMs(20000)));
}

// The text of the message box that `trigger` opens, answered with OK.
QString box_text_of(const std::function<void()>& trigger) {
    QString seen = "<no box>";
    ModalAnswer box("", "OK", [&seen](QWidget* w) {
        auto* m = qobject_cast<QMessageBox*>(w);
        seen = m ? m->text() : "<not a message box>";
    });
    trigger();
    box.wait();
    return seen;
}

// "[0,1,...,n-1]"
QByteArray coordinates(int n) {
    QByteArray text = "[";
    for (int i = 0; i < n; ++i)
        text += (i ? "," : "") + QByteArray::number(i);
    return text + "]";
}

} // namespace

TEST_CASE("download and upload: the request lines, and the table read back") {
    Connected c;
    GroupCorrectionTable d(&c.f.client(), nullptr);
    d.set_group(c.group());
    settle(d);
    CHECK(coordinate_editor(d, 0)->toPlainText() == "0.000000,100.000000,");
    CHECK(coordinate_editor(d, 1)->toPlainText() == "0.000000,50.000000,");
    CHECK(slice_cells(d) == kStoredCells);
    CHECK_FALSE(form(d).active_checkbox->isChecked());

    form(d).slice_table->item(0, 0)->setText("[0.5,-0.25]");
    form(d).active_checkbox->setChecked(true);
    form(d).upload_table->click();
    settle(d);
    const QByteArray set =
        R"({"cmd":"set_multiaxes_correction","answer":false,"group_name":"XY","enable":true,)"
        R"("deltas":{"shape":[2,2],"storage":[[0.5,-0.25],[0.01,0],[0,0.02],[0.01,0.02]]},)"
        R"("grid":[[0,100],[0,50]]})";
    REQUIRE(c.f.sim.jsonApi().transcript().waitForLine(set));

    GroupCorrectionTable again(&c.f.client(), nullptr);
    again.set_group(c.group());
    settle(again);
    CHECK(slice_cell(again, 0, 0) == "[0.50000,-0.25000]");
    CHECK(form(again).active_checkbox->isChecked());
    CHECK(c.f.sim.jsonApi().transcript().received(0) ==
          kGet + "\r\n" + set + "\r\n" + kGet + "\r\n");
}

TEST_CASE("a table of more than 1 KiB arrives whole") {
    Connected c;
    QJsonArray coords;
    for (int i = 0; i < 30; ++i)
        coords.append(i * 10);
    QJsonArray storage;
    for (int i = 0; i < 900; ++i)
        storage.append(QJsonArray{i * 0.001, -i * 0.001});
    const QJsonObject table{
        {"enable", true},
        {"grid", QJsonArray{coords, coords}},
        {"deltas", QJsonObject{{"shape", QJsonArray{30, 30}}, {"storage", storage}}}};
    REQUIRE(QJsonDocument(table).toJson(QJsonDocument::Compact).size() > 1024);
    // The reply line is made once, beforehand: under the sanitizers the
    // simulator's writing it for the request would take longer than the
    // link's wait for a first byte.
    c.f.sim.jsonApi().setReply("get_multiaxes_correction",
                               QJsonDocument(QJsonObject{{"success", true}, {"result", table}})
                                   .toJson(QJsonDocument::Compact));

    GroupCorrectionTable d(&c.f.client(), nullptr);
    d.set_group(c.group());
    settle(d);
    CHECK(form(d).slice_table->rowCount() == 30);
    CHECK(form(d).slice_table->columnCount() == 30);
    CHECK(form(d).active_checkbox->isChecked());
    // Node 899 is the last: X 290, Y 290, deltas 0.899 and -0.899.
    CHECK(slice_cell(d, 29, 29) == "[290.89900,289.10100]");
    CHECK(d.model()._correction.at({0, 1}) == std::vector<double>{0.001, -0.001});
}

TEST_CASE("a table of 100 x 100 nodes is read and written back whole") {
    // 300 x 300 is read and written by the client alone (test_params): under
    // the sanitizers a slice of 90,000 cells takes minutes to build.
    for (int side : {100}) {
        CAPTURE(side);
        Connected c;
        QJsonArray coords;
        for (int i = 0; i < side; ++i)
            coords.append(i * 0.5 + 0.125); // shown with six decimals, and read back from that text
        // Deltas of 17 significant digits: some kilobytes per row of nodes.
        QJsonArray storage;
        for (int i = 0; i < side * side; ++i)
            storage.append(QJsonArray{i * 1.0000000000000002e-5, -i * 3.3333333333333335e-6});
        const QJsonObject table{
            {"enable", true},
            {"grid", QJsonArray{coords, coords}},
            {"deltas", QJsonObject{{"shape", QJsonArray{side, side}}, {"storage", storage}}}};
        REQUIRE(QJsonDocument(table).toJson(QJsonDocument::Compact).size() > 64 * 1024);
        c.f.sim.jsonApi().setMultiAxisTable("XY", table);

        GroupCorrectionTable d(&c.f.client(), nullptr);
        d.set_group(c.group());
        settle(d);
        REQUIRE(form(d).slice_table->rowCount() == side);
        CHECK(form(d).slice_table->columnCount() == side);
        const size_t last = static_cast<size_t>(side - 1);
        CHECK(d.model()._correction.at({last, last}) ==
              std::vector<double>{storage.last()[0].toDouble(), storage.last()[1].toDouble()});

        // Written back, the server holds the same table.
        c.f.sim.jsonApi().setMultiAxisTable("XY", QJsonObject());
        form(d).upload_table->click();
        REQUIRE(c.f.sim.jsonApi().transcript().waitFor(
            [&] { return !c.f.sim.jsonApi().multiAxisTable("XY").isEmpty(); }));
        CHECK(c.f.sim.jsonApi().multiAxisTable("XY") == table);
    }
}

TEST_CASE("replies without a usable table keep the grid, the deltas and the switch") {
    struct Row {
        const char* what;
        QByteArray reply;
        QString text; // the box's text begins with it
    };
    const QString kept = ": the table shown is unchanged.";
    const Row rows[] = {
        {"success false", R"({"success":false})",
         "The correction table was not read (the server sent no table)" + kept},
        {"not JSON", "nonsense", "The correction table was not read (unexpected_"},
        {"no enable",
         R"({"success":true,"result":{"grid":[[1],[2]],"deltas":{"shape":[1,1],"storage":[[0,0]]}}})",
         "The correction table was not read (the table has no boolean \"enable\")" + kept},
        {"one grid list for two axes",
         R"({"success":true,"result":{"enable":true,"grid":[[1]],"deltas":{"shape":[1,1],"storage":[[0,0]]}}})",
         "The correction table was not read (the table's \"grid\" has 1 lists for 2 axes)" + kept},
        {"storage shorter than the shape",
         R"({"success":true,"result":{"enable":true,"grid":[[1],[2]],"deltas":{"shape":[2,2],"storage":[[0,0]]}}})",
         "The correction table was not read (the table's storage holds 1 elements for a shape of "
         "4)" +
             kept},
        // 2 x 4,000 coordinates in 46 KB once took the window for minutes.
        {"a grid of 16 million nodes",
         R"({"success":true,"result":{"enable":true,"grid":[)" + coordinates(4000) + "," +
             coordinates(4000) + R"(],"deltas":{"shape":[1,1],"storage":[[0,0]]}}})",
         "The correction table was not read (the table's grid has more than 1000000 nodes)" + kept},
        {"a shape of 10 billion nodes",
         R"({"success":true,"result":{"enable":true,"grid":[[1],[2]],"deltas":{"shape":[100000,100000],"storage":[]}}})",
         "The correction table was not read (the table's shape has more than 1000000 nodes)" +
             kept},
    };
    Connected c;
    GroupCorrectionTable d(&c.f.client(), nullptr);
    d.set_group(c.group());
    settle(d);
    form(d).active_checkbox->setChecked(true);
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        c.f.sim.jsonApi().setReply("get_multiaxes_correction", r.reply);
        const QString text = box_text_of([&d] { form(d).download_table->click(); });
        CHECK_MESSAGE(text.startsWith(r.text), text.toStdString());
        CHECK(coordinate_editor(d, 0)->toPlainText() == "0.000000,100.000000,");
        CHECK(slice_cells(d) == kStoredCells);
        CHECK(form(d).active_checkbox->isChecked());
    }
}

TEST_CASE("a silent server: the download gives up and keeps the table") {
    Connected c;
    GroupCorrectionTable d(&c.f.client(), nullptr);
    d.set_group(c.group());
    settle(d);
    c.f.sim.jsonApi().changeFaults(
        [](sim::Faults& fault) { fault.silent.setPattern("get_multiaxes"); });
    // The reply never comes: a short wait is as good as the product's.
    c.f.setReplyWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    const QString text = box_text_of([&d] { form(d).download_table->click(); });
    CHECK(text == "The correction table was not read (no reply within 300 ms): the table shown "
                  "is unchanged.");
    CHECK(c.console.count("timeout\r\n") == 1);
    CHECK(slice_cells(d) == kStoredCells);
}

TEST_CASE("a download held back: its buttons wait for it, the window does not") {
    // However the link's session ends under it, its answer will never come,
    // and nothing waits for it any more: the one end of the request says so.
    for (const SessionEndRow& r : kSessionEnds) {
        CAPTURE(r.name);
        Connected c;
        c.f.sim.jsonApi().changeFaults(
            [](sim::Faults& fault) { fault.holdOnly.setPattern("get_multiaxes"); });
        GroupCorrectionTable d(&c.f.client(), nullptr);
        d.set_group(c.group());
        REQUIRE(
            QTest::qWaitFor([&] { return c.f.sim.jsonApi().heldReplies() == 1; }, scaledMs(20000)));
        CHECK(d.busy());
        CHECK_FALSE(form(d).download_table->isEnabled());
        CHECK_FALSE(form(d).upload_table->isEnabled());

        REQUIRE(c.f.endSession(r.end));
        settle(d);
        CHECK(form(d).download_table->isEnabled());
        CHECK(form(d).upload_table->isEnabled());
        CHECK(c.f.sim.jsonApi().heldReplies() == 1);
    }
}

TEST_CASE("an upload waiting behind another request sends the table as it was at the click") {
    // The job thread answers one request at a time: a download of another
    // dialog, held by the server, keeps the upload waiting while the
    // engineer goes on editing; a cell edit puts a new list into a node,
    // an import rewrites every node in place.
    Connected c;
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    const QString csv = dir.filePath("table.csv");
    write_bytes(csv, "Grid:X,Grid:Y,Real:X,Real:Y\n"
                     "0,0,1,2\n0,50,3,54\n100,0,105,6\n100,50,107,58\n");
    const QStringList imported = {"[1.00000,2.00000]", "[3.00000,54.00000]", "[105.00000,6.00000]",
                                  "[107.00000,58.00000]"};
    GroupCorrectionTable d(&c.f.client(), nullptr);
    d.set_group(c.group());
    settle(d);
    form(d).slice_table->item(0, 0)->setText("[0.5,-0.25]");

    c.f.sim.jsonApi().changeFaults(
        [](sim::Faults& fault) { fault.holdOnly.setPattern("get_multiaxes"); });
    GroupCorrectionTable first(&c.f.client(), nullptr);
    first.set_group(c.group());
    REQUIRE(c.f.sim.jsonApi().waitForHeld(1));
    form(d).upload_table->click();
    REQUIRE(d.busy());

    form(d).slice_table->item(1, 1)->setText("[200,100]");
    CHECK(slice_cell(d, 1, 1) == "[200.00000,100.00000]");
    {
        FileDialogAnswers answers({csv});
        form(d).import_button->click();
        REQUIRE(answers.calls().size() == 1);
    }
    CHECK(slice_cells(d) == imported);

    c.f.sim.jsonApi().changeFaults(
        [](sim::Faults& fault) { fault.holdOnly = QRegularExpression(); });
    CHECK(c.f.sim.jsonApi().releaseHeld() == 1);
    settle(first);
    settle(d);
    const auto sets = [&c] {
        QVector<QByteArray> out;
        for (const QByteArray& line : c.json_lines())
            if (line.contains("set_multiaxes_correction"))
                out << line;
        return out;
    };
    REQUIRE(c.f.sim.jsonApi().transcript().waitFor([&] { return !sets().isEmpty(); }));
    REQUIRE(sets().size() == 1);
    CHECK(sets()[0].toStdString() ==
          R"({"cmd":"set_multiaxes_correction","answer":false,"group_name":"XY","enable":false,)"
          R"("deltas":{"shape":[2,2],"storage":[[0.5,-0.25],[0.01,0],[0,0.02],[0.01,0.02]]},)"
          R"("grid":[[0,100],[0,50]]})");
    // The dialog keeps what the engineer did meanwhile.
    CHECK(slice_cells(d) == imported);
    CHECK(slice_cells(first) == kStoredCells);
}

TEST_CASE("uploads that are not sent: a link that is down, an axis without coordinates") {
    Connected c;
    GroupCorrectionTable d(&c.f.client(), nullptr);
    d.set_group(c.group());
    settle(d);

    // A server table whose Y has no coordinate reads, but could not be
    // written back in a form that reads again.
    c.f.sim.jsonApi().setReply(
        "get_multiaxes_correction",
        R"({"success":true,"result":{"enable":true,"grid":[[0,100],[]],"deltas":{"shape":[2,1],"storage":[[1,2],[3,4]]}}})");
    form(d).download_table->click();
    settle(d);
    CHECK(form(d).slice_table->columnCount() == 0);
    CHECK(box_text_of([&d] { form(d).upload_table->click(); }) ==
          "Axis Y has no coordinate: the table is not sent.");

    coordinate_editor(d, 1)->setPlainText("7");
    c.f.w.close();
    CHECK(box_text_of([&d] { form(d).upload_table->click(); }) ==
          "The correction table was not sent (tcp_write_error).");
    for (const QByteArray& line : c.json_lines())
        CHECK_FALSE(line.contains("set_multiaxes_correction"));
    CHECK(d.model()._correction.at({1, 0}) == std::vector<double>{3, 4});
}

TEST_CASE("the group tile opens the dialog for its group and lets it go afterwards") {
    Connected c;
    TelemetryGroupWidget tile(nullptr, nullptr);
    tile.subscribe_to_notifications(&c.f.client(), 0);
    QPointer<QWidget> opened;
    QStringList cells;
    ModalAnswer shown("Form", "", [&](QWidget* w) {
        opened = w;
        auto* d = qobject_cast<GroupCorrectionTable*>(w);
        REQUIRE(d);
        // The window, and the dialog, go on while its table is on its way.
        settle(*d);
        cells = slice_cells(*d);
        d->reject();
    });
    QPushButton* button = tile.findChild<QPushButton*>();
    REQUIRE(button);
    button->click();
    CHECK_ANSWERED(shown);
    CHECK(cells == kStoredCells);
    REQUIRE(opened);
    CHECK(opened->parent() == &tile);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHECK(opened.isNull());
}
