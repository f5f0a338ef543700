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
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include "model/one_axis_correction_csv.h"
#include "ui/tools/oneaxiscorrectiontable.h"
#include "support/console_capture.h"
#include "support/file_dialog_answers.h"

namespace {

using Pairs = std::vector<std::pair<double, double>>;

QTableWidget* table_of(OneAxisCorrectionTable& panel) {
    return panel.findChild<QTableWidget*>();
}
QCheckBox* switch_of(OneAxisCorrectionTable& panel) {
    return panel.findChild<QCheckBox*>();
}

QPushButton* button(OneAxisCorrectionTable& panel, const QString& text) {
    for (QPushButton* b : panel.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    FAIL("no button " << text.toStdString());
    return nullptr;
}

// Every row as "point|value|delta", the trailing row included.
QStringList rows(OneAxisCorrectionTable& panel) {
    QStringList out;
    for (int r = 0; r < table_of(panel)->rowCount(); ++r)
        out << panel.get_item_text(r, 0) + "|" + panel.get_item_text(r, 1) + "|" +
                   panel.get_item_text(r, 2);
    return out;
}

// What committing a cell editor does: the model takes the typed text.
void type(OneAxisCorrectionTable& panel, int row, int column, const QString& text) {
    QAbstractItemModel* model = table_of(panel)->model();
    REQUIRE(model->setData(model->index(row, column), text));
}

QString read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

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
    CHECK(t->rowHeight(0) == 15);
    CHECK(t->font().pointSize() == 8);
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
    CHECK(panel.minimumWidth() == panel.maximumWidth());
    CHECK(panel.minimumWidth() > 350);

    // The switch alone does not enable an empty table.
    switch_of(panel)->setChecked(true);
    CHECK_FALSE(panel.correction_is_enabled());
    CHECK(panel.get_table_as_vector_relative().empty());
    CHECK(panel.export_csv() == "");
}

TEST_CASE("import takes lines of two fields as they are, export gives the texts back") {
    struct Row {
        const char* name;
        const char* csv;
        QStringList data; // the rows above the trailing one
        const char* exported;
    };
    const Row cases[] = {
        {"three rows", "1,2\n3,4\n5,6\n", {"1|2|-1", "3|4|-1", "5|6|-1"}, "1,2\n3,4\n5,6\n"},
        {"CR LF, blanks around a line, no last line feed",
         " 1,2 \r\n3.5,-4\r\n5,6",
         {"1|2|-1", "3.5|-4|7.5", "5|6|-1"},
         "1,2\n3.5,-4\n5,6\n"},
        {"other field counts are skipped", "1\n1,2,3\n\n7,8\n,\n", {"7|8|-1", "||0"}, "7,8\n,\n"},
        // The bulk fill runs the Delta rule with the table quiet: the emptied
        // field is not read again, so Delta stays empty.
        {"a blank inside a field empties it", "1, 2\n", {"1||"}, "1,\n"},
        {"a bad point stops the row's check before its value", "a,2 x\n", {"|2 x|"}, ",2 x\n"},
        {"texts the Delta rule reads as 0", "1-2,-\n", {"1-2|-|0"}, "1-2,-\n"},
        {"an empty text", "", {}, ""},
    };
    OneAxisCorrectionTable panel(nullptr);
    switch_of(panel)->setChecked(true);
    for (const Row& r : cases) {
        CAPTURE(r.name);
        panel.import_csv("9,9\n8,8\n"); // replaced by the next import
        ConsoleCapture console;
        panel.import_csv(QString::fromUtf8(r.csv));
        CHECK(rows(panel) == r.data + QStringList{"||0"});
        CHECK(panel.export_csv() == r.exported);
        CHECK(switch_of(panel)->isChecked());
    }
    panel.import_csv("1,2\n3,4\n");
    CHECK(panel.get_table_as_vector() == Pairs{{1, 2}, {3, 4}});
    CHECK(panel.correction_is_enabled());
}

TEST_CASE("typing: the trailing row grows and Delta follows") {
    OneAxisCorrectionTable panel(nullptr);
    type(panel, 0, 0, "1.5");
    CHECK(rows(panel) == QStringList{"1.5||1.5", "||0"});
    type(panel, 0, 1, "1");
    CHECK(rows(panel) == QStringList{"1.5|1|0.5", "||0"});
    // A value alone in the trailing row starts a row too.
    type(panel, 1, 1, "-2");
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
        ConsoleCapture console;
        type(panel, 0, r.column, r.typed);
        CHECK(panel.get_item_text(0, r.column) == r.kept);
        CHECK(panel.get_item_text(0, 2) == r.delta);
        CHECK((console.text.find(kNotANumber) != std::string::npos) == r.refused);
        CHECK(rows(panel).size() == 2);
    }

    // In the trailing row the new row comes first; the emptied point then
    // leaves a data row that reads as 0.
    OneAxisCorrectionTable panel(nullptr);
    ConsoleCapture console;
    type(panel, 0, 0, "1,5");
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
    OneAxisCorrectionTable panel(nullptr);
    for (const Row& r : cases) {
        CAPTURE(r.name);
        panel.update_table_with_relative_delta(std::make_tuple(r.points, r.deltas, r.enabled));
        CHECK(rows(panel) == r.data + QStringList{"||0"});
        CHECK(switch_of(panel)->isChecked() == r.enabled);
        CHECK(panel.correction_is_enabled() == r.correction);
        CHECK(panel.correction_is_disabled() == !r.correction);
        CHECK(panel.get_table_as_vector_relative() == r.pairs);
    }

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
    const Row cases[] = {
        {"sort by point", "3,2\n1,3\n", true, "Sort", {"1|3|-2", "3|2|1"}, true},
        {"reverse negates both, keeps the order",
         "1,2\n5,1\n",
         false,
         "Reverse",
         {"-1|-2|1", "-5|-1|-4"},
         false},
        {"six significant digits", "1234.5678,1\n", true, "Sort", {"1234.57|1|1233.57"}, true},
        {"a text that is no number becomes 0", "1-2,5\n", true, "Sort", {"0|5|-5"}, true},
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
}

TEST_CASE("Delete removes the current data row, never the trailing row") {
    OneAxisCorrectionTable panel(nullptr);
    QTableWidget* t = table_of(panel);
    panel.import_csv("1,2\n3,4\n");
    const QStringList all{"1|2|-1", "3|4|-1", "||0"};

    t->setCurrentCell(-1, -1);
    button(panel, "Delete")->click();
    CHECK(rows(panel) == all);

    t->setCurrentCell(2, 0);
    button(panel, "Delete")->click();
    CHECK(rows(panel) == all);

    t->setCurrentCell(0, 1);
    button(panel, "Delete")->click();
    CHECK(rows(panel) == QStringList{"3|4|-1", "||0"});
}

TEST_CASE("Export and Import through the file dialogs") {
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    OneAxisCorrectionTable panel(nullptr);
    panel.import_csv("1,2\n3,4\n");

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

    SUBCASE("export: cancelled, or a folder that is not there: no file, table kept") {
        FileDialogAnswers answers({QString(), dir.filePath("missing/table")});
        button(panel, "Export")->click();
        button(panel, "Export")->click();
        CHECK(answers.calls().size() == 2);
        CHECK(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        CHECK(panel.export_csv() == "1,2\n3,4\n");
    }

    SUBCASE("import: a file replaces the rows; cancelled or unreadable keeps them") {
        const QString good = dir.filePath("in.csv");
        const QString empty = dir.filePath("empty.csv");
        {
            QFile f(good);
            REQUIRE(f.open(QIODevice::WriteOnly));
            f.write("7,8\r\n5,5\r\n");
            QFile e(empty);
            REQUIRE(e.open(QIODevice::WriteOnly));
        }
        FileDialogAnswers answers({QString(), dir.filePath("missing.csv"), good, empty});
        button(panel, "Import")->click();
        CHECK(rows(panel) == QStringList{"1|2|-1", "3|4|-1", "||0"});
        button(panel, "Import")->click();
        CHECK(rows(panel) == QStringList{"1|2|-1", "3|4|-1", "||0"});
        button(panel, "Import")->click();
        CHECK(rows(panel) == QStringList{"7|8|-1", "5|5|0", "||0"});
        button(panel, "Import")->click();
        CHECK(rows(panel) == QStringList{"||0"});

        REQUIRE(answers.calls().size() == 4);
        CHECK(answers.calls()[0].kind == FileDialogAnswers::Kind::Open);
        CHECK(answers.calls()[0].caption == "Open CSV");
        CHECK(answers.calls()[0].filter == "CSV Files (*.csv);;All Files (*)");
    }

    SUBCASE("import: a file or text beyond the limits is refused, the rows stay") {
        const QString large = dir.filePath("large.csv");
        {
            QFile f(large);
            REQUIRE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("5,5\n") +
                    QByteArray(int(OneAxisCorrectionCsv::max_file_bytes), '\n'));
        }
        FileDialogAnswers answers({large});
        button(panel, "Import")->click();
        CHECK(rows(panel) == QStringList{"1|2|-1", "3|4|-1", "||0"});

        QString many;
        for (size_t i = 0; i <= OneAxisCorrectionCsv::max_rows; ++i)
            many += "5,5\n";
        ConsoleCapture console;
        panel.import_csv(many);
        CHECK(rows(panel) == QStringList{"1|2|-1", "3|4|-1", "||0"});
        CHECK(console.text.find("import_csv: the table has more than") != std::string::npos);
    }
}
