// The one-axis correction panel on its own: its rows, the Delta rule, the
// bulk fills, Sort, Reverse, Delete and the CSV files.
#include <doctest/doctest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/stat.h>

#include "model/one_axis_correction_csv.h"
#include "ui/tools/oneaxiscorrectiontable.h"
#include "support/console_capture.h"
#include "support/file_bytes.h"
#include "support/file_dialog_answers.h"
#include "support/modal_answer.h"

namespace {

using Pairs = std::vector<std::pair<double, double>>;

// Returns the first QTableWidget under the panel, or null when there is none; every test below
// dereferences it unchecked, as the panel's one table.
QTableWidget* table_of(OneAxisCorrectionTable& panel) {
    return panel.findChild<QTableWidget*>();
}
// The first QCheckBox under the panel, which the first test shows to be the "Enable correction"
// switch.
QCheckBox* switch_of(OneAxisCorrectionTable& panel) {
    return panel.findChild<QCheckBox*>();
}

// Matches the exact button text, so a renamed or translated label fails here, naming the text,
// rather than crashing later on a null button.
QPushButton* button(OneAxisCorrectionTable& panel, const QString& text) {
    for (QPushButton* b : panel.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    // FAIL ends the test case, so the null return after it only satisfies the function's return
    // type.
    FAIL("no button " << text.toStdString());
    return nullptr;
}

// Every row as "point|value|delta", the trailing row included.
QStringList rows(OneAxisCorrectionTable& panel) {
    // A cell with no text gives an empty field, so the fresh trailing row reads "||0": empty point
    // and value, Delta 0.
    QStringList out;
    for (int r = 0; r < table_of(panel)->rowCount(); ++r)
        out << panel.get_item_text(r, 0) + "|" + panel.get_item_text(r, 1) + "|" +
                   panel.get_item_text(r, 2);
    return out;
}

// What committing a cell editor does: the model takes the typed text.
void type(OneAxisCorrectionTable& panel, int row, int column, const QString& text) {
    // Goes through the model's setData, as a committed editor would, so the panel's edit handling
    // runs; REQUIRE stops the test if the model rejects the index or the data.
    QAbstractItemModel* model = table_of(panel)->model();
    REQUIRE(model->setData(model->index(row, column), text));
}

QString read_file(const QString& path) {
    QFile f(path);
    // A missing file yields "<missing>" instead of an empty string, so a CHECK that expects the
    // exported text fails visibly.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

// The console line the panel prints when it refuses a typed text; the typing tests search the
// captured console for it to tell a refused text from an accepted one.
const char* const kNotANumber = "item_edited_finish_handler: exception: not a number";

} // namespace

TEST_CASE("a new panel: three columns, one trailing row, the switch off") {
    OneAxisCorrectionTable panel(nullptr);
    QTableWidget* t = table_of(panel);
    REQUIRE(t->columnCount() == 3);
    for (int c = 0; c < 3; ++c) {
        CAPTURE(c);
        CHECK(t->horizontalHeaderItem(c)->text() == QStringList({"Point", "Value", "Delta"})[c]);
        CHECK(t->columnWidth(c) == 100);
    }
    // Row height and font size fix the compact look of the table; a change to either shows up
    // here.
    CHECK(t->rowHeight(0) == 15);
    CHECK(t->font().pointSize() == 8);
    // A new panel has exactly one row, the trailing row, and nothing in it yet.
    CHECK(rows(panel) == QStringList{"||0"});
    CHECK(t->item(0, 0)->flags().testFlag(Qt::ItemIsEditable));
    CHECK(t->item(0, 1)->flags().testFlag(Qt::ItemIsEditable));
    CHECK_FALSE(t->item(0, 2)->flags().testFlag(Qt::ItemIsEditable));

    CHECK(panel.findChild<QLabel*>()->text() == "Таблица одноосевой коррекции:");
    CHECK(switch_of(panel)->text() == "Enable correction");
    CHECK_FALSE(switch_of(panel)->isChecked());
    CHECK(panel.get_send_button() == button(panel, "Send"));
    CHECK(panel.get_send_button()->isEnabled());
    for (const char* name : {"Delete", "Import", "Export", "Sort", "Reverse"})
        CHECK(button(panel, name) != nullptr);
    // Equal minimum and maximum widths mean the panel has a fixed width, checked only to be wider
    // than 350.
    CHECK(panel.minimumWidth() == panel.maximumWidth());
    CHECK(panel.minimumWidth() > 350);

    // The switch alone does not enable an empty table.
    switch_of(panel)->setChecked(true);
    CHECK_FALSE(panel.correction_is_enabled());
    CHECK(panel.get_table_as_vector_relative().empty());
    // With only the trailing row, the export has no lines at all, not even a line feed.
    CHECK(panel.export_csv() == "");
}

TEST_CASE("import takes lines of two numbers, export gives the texts back") {
    struct Row {
        const char* name;
        const char* csv;
        QStringList data; // the rows above the trailing one
        const char* exported;
    };
    // Delta is point minus value: "3.5, -4" gives 3.5 - (-4) = 7.5 and "1,2" gives 1 - 2 = -1; the
    // export writes the texts as read, without the blanks.
    const Row cases[] = {
        {"three rows", "1,2\n3,4\n5,6\n", {"1|2|-1", "3|4|-1", "5|6|-1"}, "1,2\n3,4\n5,6\n"},
        {"CR LF, blanks around a line and a field, blank lines, no last line feed",
         " 1,2 \r\n\n3.5, -4\r\n5,6",
         {"1|2|-1", "3.5|-4|7.5", "5|6|-1"},
         "1,2\n3.5,-4\n5,6\n"},
        {"an empty text", "", {}, ""},
    };
    OneAxisCorrectionTable panel(nullptr);
    switch_of(panel)->setChecked(true);
    // The panel is reused across cases, and each case first imports two rows so that an import
    // that appended, instead of replacing, would show extra rows.
    for (const Row& r : cases) {
        CAPTURE(r.name);
        panel.import_csv("9,9\n8,8\n"); // replaced by the next import
        panel.import_csv(QString::fromUtf8(r.csv));
        CHECK(rows(panel) == r.data + QStringList{"||0"});
        CHECK(panel.export_csv() == r.exported);
        // Import leaves the switch as it was: it was checked before the loop and stays checked
        // after every case.
        CHECK(switch_of(panel)->isChecked());
    }
    panel.import_csv("1,2\n3,4\n");
    CHECK(panel.get_table_as_vector() == Pairs{{1, 2}, {3, 4}});
    // The switch is on and there are data rows, so the correction counts as enabled, unlike the
    // empty table of the first test.
    CHECK(panel.correction_is_enabled());
}

TEST_CASE("import refuses a text with a line that is not two numbers, in a box, the rows stay") {
    struct Row {
        const char* name;
        const char* csv;
        const char* error;
    };
    // "1-2,-" uses only characters the cell editor accepts, and typed into a cell it reads as 0,
    // yet import refuses the whole text.
    const Row cases[] = {
        {"a word in a cell and a line of one field", "0,0\n100,abc\nfoo\n",
         "line 2 is not two numbers: \"100,abc\""},
        {"an empty cell", "1,\n", "line 1 is not two numbers: \"1,\""},
        {"a blank inside a cell", "1, 2 3\n", "line 1 is not two numbers: \"1, 2 3\""},
        {"a text that would read as 0", "1-2,-\n", "line 1 is not two numbers: \"1-2,-\""},
    };
    OneAxisCorrectionTable panel(nullptr);
    panel.import_csv("1,2\n3,4\n");
    for (const Row& r : cases) {
        CAPTURE(r.name);
        // The box is armed before the import opens it; CHECK_ANSWERED then proves it was shown
        // with exactly this text.
        ModalAnswer box(QString("The table was not imported and stays as it was: %1.")
                            .arg(QString::fromUtf8(r.error)),
                        "OK");
        panel.import_csv(QString::fromUtf8(r.csv));
        CHECK_ANSWERED(box);
        // After every refused text the two rows imported before the loop are still there,
        // unchanged.
        CHECK(rows(panel) == QStringList{"1|2|-1", "3|4|-1", "||0"});
    }
}

TEST_CASE("typing: the trailing row grows and Delta follows") {
    OneAxisCorrectionTable panel(nullptr);
    // A point typed into the trailing row makes it a data row and adds a new trailing row; the
    // empty value counts as 0, so Delta = 1.5 - 0 = 1.5.
    type(panel, 0, 0, "1.5");
    CHECK(rows(panel) == QStringList{"1.5||1.5", "||0"});
    type(panel, 0, 1, "1");
    CHECK(rows(panel) == QStringList{"1.5|1|0.5", "||0"});
    // A value alone in the trailing row starts a row too.
    type(panel, 1, 1, "-2");
    // The empty point counts as 0, so Delta = 0 - (-2) = 2, and the relative pair below reads (0,
    // 2).
    CHECK(rows(panel) == QStringList{"1.5|1|0.5", "|-2|2", "||0"});
    CHECK(panel.get_table_as_vector_relative() == Pairs{{1.5, 0.5}, {0, 2}});
    // Emptying the last data row does not take a row away.
    type(panel, 1, 1, "");
    CHECK(rows(panel) == QStringList{"1.5|1|0.5", "||0", "||0"});
}

TEST_CASE("typing: characters other than digits, '-' and '.' empty the cell") {
    struct Row {
        int column;
        const char* typed;
        const char* kept;
        const char* delta;
        bool refused;
    };
    // Each case starts from "3,1" (Delta 2); a refused text empties the cell, which then counts as
    // 0: a refused point gives 0 - 1 = -1, a refused value gives 3 - 0 = 3, and ".5" gives 3 - 0.5
    // = 2.5.
    const Row cases[] = {
        {0, "1,5", "", "-1", true},     // a comma is not a decimal point
        {0, "1-2", "1-2", "-1", false}, // allowed characters, no number: reads 0
        {0, "-", "-", "-1", false},     {0, "2.", "2.", "1", false}, {1, "x", "", "3", true},
        {1, "1e3", "", "3", true},      {1, " 2", "", "3", true},    {1, ".5", ".5", "2.5", false},
    };
    for (const Row& r : cases) {
        CAPTURE(r.typed);
        OneAxisCorrectionTable panel(nullptr);
        panel.import_csv("3,1\n");
        // The capture starts after the import, so only the edit's console output is searched.
        ConsoleCapture console;
        type(panel, 0, r.column, r.typed);
        CHECK(panel.get_item_text(0, r.column) == r.kept);
        CHECK(panel.get_item_text(0, 2) == r.delta);
        CHECK((console.text.find(kNotANumber) != std::string::npos) == r.refused);
        // Row 0 is already a data row, so an edit there neither adds nor removes a row, refused or
        // not.
        CHECK(rows(panel).size() == 2);
    }

    // In the trailing row the new row comes first; the emptied point then
    // leaves a data row that reads as 0.
    OneAxisCorrectionTable panel(nullptr);
    ConsoleCapture console;
    type(panel, 0, 0, "1,5");
    // Both rows are empty: the first is the emptied data row, the second the trailing row added
    // for it.
    CHECK(rows(panel) == QStringList{"||0", "||0"});
    CHECK(console.text.find(kNotANumber) != std::string::npos);
}

TEST_CASE("a fetched table: rows, switch and the (point, delta) pairs") {
    struct Row {
        const char* name;
        std::vector<double> points;
        std::vector<double> deltas;
        bool enabled;
        QStringList data;
        Pairs pairs;
        bool correction;
    };
    // Points and deltas are given, and Value is derived as point minus delta: 0 - 0.5 = -0.5 and
    // 10 - (-0.25) = 10.25.
    const Row cases[] = {
        {"two points, switch on",
         {0, 10},
         {0.5, -0.25},
         true,
         {"0|-0.5|0.5", "10|10.25|-0.25"},
         {{0, 0.5}, {10, -0.25}},
         true},
        {"switch off", {1}, {2}, false, {"1|-1|2"}, {{1, 2}}, false},
        // Only as many deltas as there are are read; the rest count as 0.
        {"fewer deltas than points",
         {1, 2, 3},
         {0.5},
         true,
         {"1|0.5|0.5", "2|2|0", "3|3|0"},
         {{1, 0.5}, {2, 0}, {3, 0}},
         true},
        {"more deltas than points", {1}, {0.5, 7}, true, {"1|0.5|0.5"}, {{1, 0.5}}, true},
        {"no points, switch on", {}, {}, true, {}, {}, false},
        // Six significant digits, never an exponent: the cells take only
        // digits, '-' and '.', and would empty such a text.
        {"small and large numbers",
         {0, 2500000, 1234567},
         {0.00002, 0, 0},
         true,
         {"0|-0.00002|2e-05", "2500000|2500000|0", "1234570|1234570|0"},
         {{0, 0.00002}, {2500000, 0}, {1234570, 0}},
         true},
    };
    // One panel takes every case in turn, so each fetched table must replace the rows of the case
    // before it.
    OneAxisCorrectionTable panel(nullptr);
    for (const Row& r : cases) {
        CAPTURE(r.name);
        panel.update_table_with_relative_delta(std::make_tuple(r.points, r.deltas, r.enabled));
        CHECK(rows(panel) == r.data + QStringList{"||0"});
        CHECK(switch_of(panel)->isChecked() == r.enabled);
        // "no points, switch on" shows that the switch alone gives no enabled correction without
        // data rows.
        CHECK(panel.correction_is_enabled() == r.correction);
        CHECK(panel.correction_is_disabled() == !r.correction);
        CHECK(panel.get_table_as_vector_relative() == r.pairs);
    }

    // The second form takes (point, delta) pairs and the switch separately, and gives the same
    // rows as the tuple form.
    panel.update_table_with_relative_delta(Pairs{{0, 0.5}, {10, -0.25}}, true);
    CHECK(rows(panel) == QStringList{"0|-0.5|0.5", "10|10.25|-0.25", "||0"});
    CHECK(panel.correction_is_enabled());
    // The filled table is live again: typing below it adds a row.
    type(panel, 2, 0, "20");
    CHECK(rows(panel).size() == 4);
}

TEST_CASE("Sort and Reverse rewrite the rows") {
    struct Row {
        const char* name;
        const char* csv;
        bool checked;
        const char* action;
        QStringList data;
        bool checkedAfter;
    };
    // Sort orders rows by point: (1,3) then (3,2), Deltas -2 and 1; Reverse negates point and
    // value in place, so (1,2) becomes (-1,-2), Delta -1 - (-2) = 1; 1234.5678 is shown as
    // 1234.57, Delta 1234.57 - 1 = 1233.57.
    const Row cases[] = {
        {"sort by point", "3,2\n1,3\n", true, "Sort", {"1|3|-2", "3|2|1"}, true},
        {"reverse negates both, keeps the order",
         "1,2\n5,1\n",
         false,
         "Reverse",
         {"-1|-2|1", "-5|-1|-4"},
         false},
        {"six significant digits", "1234.5678,1\n", true, "Sort", {"1234.57|1|1233.57"}, true},
        {"zero stays 0, not -0", "0,0\n", true, "Reverse", {"0|0|0"}, true},
        {"only the trailing row: the switch goes off", "", true, "Sort", {}, false},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        OneAxisCorrectionTable panel(nullptr);
        panel.import_csv(r.csv);
        switch_of(panel)->setChecked(r.checked);
        button(panel, r.action)->click();
        CHECK(rows(panel) == r.data + QStringList{"||0"});
        CHECK(switch_of(panel)->isChecked() == r.checkedAfter);
    }

    // A typed text that is no number becomes 0.
    OneAxisCorrectionTable panel(nullptr);
    panel.import_csv("1,5\n");
    type(panel, 0, 0, "1-2");
    button(panel, "Sort")->click();
    // The point "1-2" reads as 0, so Sort writes 0 back and Delta becomes 0 - 5 = -5.
    CHECK(rows(panel) == QStringList{"0|5|-5", "||0"});
}

TEST_CASE("Delete removes the current data row, never the trailing row") {
    OneAxisCorrectionTable panel(nullptr);
    QTableWidget* t = table_of(panel);
    panel.import_csv("1,2\n3,4\n");
    const QStringList all{"1|2|-1", "3|4|-1", "||0"};

    // No current cell: Delete leaves every row.
    t->setCurrentCell(-1, -1);
    button(panel, "Delete")->click();
    CHECK(rows(panel) == all);

    // The current cell is in the trailing row, which Delete never removes.
    t->setCurrentCell(2, 0);
    button(panel, "Delete")->click();
    CHECK(rows(panel) == all);

    // Any column of a data row marks it: row 0 goes, and row 1 moves up.
    t->setCurrentCell(0, 1);
    button(panel, "Delete")->click();
    CHECK(rows(panel) == QStringList{"3|4|-1", "||0"});
}

TEST_CASE("Export and Import through the file dialogs") {
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    OneAxisCorrectionTable panel(nullptr);
    panel.import_csv("1,2\n3,4\n");

    // The suffix test is case-sensitive, so "upper.CSV" gets a further ".csv".
    SUBCASE("export: the name gets .csv unless it ends with it") {
        const std::pair<const char*, const char*> cases[] = {
            {"table", "table.csv"},
            {"kept.csv", "kept.csv"},
            {"upper.CSV", "upper.CSV.csv"},
        };
        for (const auto& [answer, written] : cases) {
            CAPTURE(answer);
            FileDialogAnswers answers({dir.filePath(answer)});
            button(panel, "Export")->click();
            REQUIRE(answers.calls().size() == 1);
            CHECK(answers.calls()[0].kind == FileDialogAnswers::Kind::Save);
            CHECK(answers.calls()[0].caption == "Save CSV");
            CHECK(answers.calls()[0].dir == "");
            CHECK(answers.calls()[0].filter == "CSV Files (*.csv);;All Files (*)");
            CHECK(read_file(dir.filePath(written)) == "1,2\n3,4\n");
        }
        // An existing file is replaced whole.
        {
            QFile longer(dir.filePath("table.csv"));
            REQUIRE(longer.open(QIODevice::WriteOnly));
            longer.write("9,9\n9,9\n9,9\n9,9\n");
        }
        FileDialogAnswers answers({dir.filePath("table.csv")});
        button(panel, "Export")->click();
        CHECK(read_file(dir.filePath("table.csv")) == "1,2\n3,4\n");
    }

    SUBCASE("export: cancelled, or a folder that is not there: no file, a box, table kept") {
        // The answers are used in order: an empty name, which cancels the first Export, then a
        // path inside a folder that does not exist.
        FileDialogAnswers answers({QString(), dir.filePath("missing/table")});
        button(panel, "Export")->click();
        // The box is armed only after the first click, for the second Export, whose path has
        // already gained ".csv".
        ModalAnswer box(QString("The table was not written to '%1': cannot open.")
                            .arg(dir.filePath("missing/table.csv")),
                        "OK");
        button(panel, "Export")->click();
        CHECK_ANSWERED(box);
        CHECK(answers.calls().size() == 2);
        // Neither click created a file or folder in the temporary directory.
        CHECK(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        CHECK(panel.export_csv() == "1,2\n3,4\n");
    }

    SUBCASE("import: a file replaces the rows; an empty one leaves none; cancelled keeps them") {
        const QString good = dir.filePath("in.csv");
        const QString empty = dir.filePath("empty.csv");
        write_bytes(good, "7,8\r\n5,5\r\n");
        write_bytes(empty, "");
        // Answers in order: cancel, a file of two CR LF lines, then an empty file.
        FileDialogAnswers answers({QString(), good, empty});
        button(panel, "Import")->click();
        CHECK(rows(panel) == QStringList{"1|2|-1", "3|4|-1", "||0"});
        button(panel, "Import")->click();
        // "7,8" gives Delta -1 and "5,5" gives 0; the CR LF line ends are accepted.
        CHECK(rows(panel) == QStringList{"7|8|-1", "5|5|0", "||0"});
        button(panel, "Import")->click();
        CHECK(rows(panel) == QStringList{"||0"});

        REQUIRE(answers.calls().size() == 3);
        CHECK(answers.calls()[0].kind == FileDialogAnswers::Kind::Open);
        CHECK(answers.calls()[0].caption == "Open CSV");
        CHECK(answers.calls()[0].filter == "CSV Files (*.csv);;All Files (*)");
    }

    SUBCASE("import: every file that is refused is named in a box, the rows stay") {
        const auto quoted = [](const QString& path) { return "'" + path + "'"; };
        const QString fifo = dir.filePath("fifo.csv");
        REQUIRE(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
        // One more line than max_rows, so the count goes just past the limit.
        QByteArray many;
        for (size_t i = 0; i <= OneAxisCorrectionCsv::max_rows; ++i)
            many += "5,5\n";
        struct Row {
            const char* name;
            QString path;
            QByteArray bytes; // written first unless empty
            QString error;
        };
        // The oversized file is four bytes plus max_file_bytes line feeds, past the limit by four;
        // the long number is quoted by its first 60 characters, a 1 and 59 zeros, then an
        // ellipsis; the NUL follows the four bytes of "1,2\n", hence offset 4.
        const Row cases[] = {
            {"oversized", dir.filePath("large.csv"),
             QByteArray("5,5\n") + QByteArray(int(OneAxisCorrectionCsv::max_file_bytes), '\n'),
             quoted(dir.filePath("large.csv")) +
                 QString(" is larger than %1 bytes").arg(OneAxisCorrectionCsv::max_file_bytes)},
            {"/dev/zero-like", "/dev/zero", {}, "'/dev/zero' is not a regular file"},
            {"FIFO", fifo, {}, quoted(fifo) + " is not a regular file"},
            {"malformed line", dir.filePath("bad.csv"), "0,0\n100,abc\nfoo\n",
             "line 2 is not two numbers: \"100,abc\""},
            {"bad value", dir.filePath("value.csv"), "0,0\n1,1" + QByteArray(400, '0') + "\n",
             "line 2: \"1" + QString(59, '0') + QChar(0x2026) + "\" is too large a number"},
            {"too many rows", dir.filePath("many.csv"), many,
             QString("the table has more than %1 rows").arg(OneAxisCorrectionCsv::max_rows)},
            {"a NUL byte", dir.filePath("nul.csv"), QByteArray("1,2\n\0\n3,4\n", 9),
             quoted(dir.filePath("nul.csv")) + ": the text holds a NUL byte at offset 4"},
            {"no such file",
             dir.filePath("missing.csv"),
             {},
             quoted(dir.filePath("missing.csv")) + " does not exist"},
        };
        for (const Row& r : cases) {
            CAPTURE(r.name);
            // /dev/zero, the FIFO and the missing file get no bytes written, so each is met as it
            // stands.
            if (!r.bytes.isEmpty())
                write_bytes(r.path, r.bytes);
            FileDialogAnswers answers({r.path});
            ModalAnswer box("The table was not imported and stays as it was: " + r.error + ".",
                            "OK");
            button(panel, "Import")->click();
            CHECK_ANSWERED(box);
            // Whatever the reason for the refusal, the two imported rows stay.
            CHECK(rows(panel) == QStringList{"1|2|-1", "3|4|-1", "||0"});
        }
    }
}

TEST_CASE("a written export and a read import are said in the window's status bar") {
    QTemporaryDir dir;
    QMainWindow main;
    auto* panel = new OneAxisCorrectionTable(&main);
    main.setCentralWidget(panel);
    panel->import_csv("1,2\n3,4\n5,6\n");
    FileDialogAnswers answers({dir.filePath("table"), dir.filePath("table.csv")});
    button(*panel, "Export")->click();
    // The message names the file without its folder and counts the data rows, three here; the
    // answer "table" was written as table.csv, which the Import then reads.
    CHECK(main.statusBar()->currentMessage() == "Table saved to table.csv, points: 3");
    main.statusBar()->clearMessage();
    button(*panel, "Import")->click();
    CHECK(main.statusBar()->currentMessage() == "Table read from table.csv, points: 3");
}

TEST_CASE("Send is refused for an empty or unreadable cell, naming the row") {
    struct Row {
        const char* name;
        int row;
        int column;
        const char* typed;
        const char* refusal; // empty: the table may be sent
    };
    // Rows are counted from 1 in the refusal, so row index 1 is "row 2"; "1-2" and "-" are
    // accepted while typing and read as 0, yet Send refuses them.
    const Row cases[] = {
        {"every cell a number", 0, 0, "1", ""},
        {"an empty Value", 1, 1, "", "row 2: the Value cell is empty"},
        {"an emptied Point", 0, 0, "", "row 1: the Point cell is empty"},
        {"a text that reads as 0", 1, 0, "1-2", "row 2: the Point cell \"1-2\" is not a number"},
        {"a lone sign", 0, 1, "-", "row 1: the Value cell \"-\" is not a number"},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        OneAxisCorrectionTable panel(nullptr);
        panel.import_csv("0,0\n100,99\n");
        type(panel, r.row, r.column, r.typed);
        CHECK(panel.send_refusal() == r.refusal);
        // A refusal is shown in a box by table_can_be_sent, which returns false; with no refusal,
        // no box is armed and it returns true.
        if (*r.refusal) {
            ModalAnswer box(QString("The table was not sent: %1.").arg(r.refusal), "OK");
            CHECK_FALSE(panel.table_can_be_sent());
            CHECK_ANSWERED(box);
        } else {
            CHECK(panel.table_can_be_sent());
        }
    }
    // Only the trailing row: an empty table may be sent (it switches the
    // correction off).
    OneAxisCorrectionTable empty(nullptr);
    // With only the trailing row, send_refusal has nothing to refuse and returns an empty string.
    CHECK(empty.send_refusal() == "");
}

TEST_CASE("a failed Send's box can be answered when the link goes down while it is shown") {
    QMainWindow window;
    auto* panel = new OneAxisCorrectionTable(&window);
    window.setCentralWidget(panel);
    window.show();
    // The lost link disables the panel while the box waits for its answer.
    ModalAnswer box("The correction table of axis Y was not sent (tcp_write_error).", "OK",
                    [panel](QWidget*) { panel->setEnabled(false); });
    // The box's answer callback disables the panel while the box is open; CHECK_ANSWERED confirms
    // the box could still be answered with OK.
    panel->show_send_failure("The correction table of axis Y was not sent (tcp_write_error).");
    CHECK_ANSWERED(box);
}
