// The multi-axis correction dialog on its own (no server): the coordinate
// editor, the slice axes and selectors, cell edits, the table type, the
// CSV files and the preview.
#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include <sys/stat.h>

#include "correction_helpers.h"
#include "support/console_capture.h"
#include "support/file_dialog_answers.h"
#include "support/modal_answer.h"
#include "support/file_bytes.h"

// Each coordinate editor starts at "10,20,30", so the slice is 3×3. The cell at row 0, column 1 is
// node (X=10, Y=20), shown in Real mode as its position.
TEST_CASE("two axes: the selectors, the coordinate rows and the first slice") {
    ConsoleCapture console;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    const CorrectionForm ui = form(d);
    CHECK(entries(ui.vercombo) == QStringList{"X", "Y"});
    CHECK(ui.vercombo->currentText() == "X");
    CHECK(entries(ui.horcombo) == QStringList{"Y"});
    CHECK(entries(ui.table_type) == QStringList{"Real", "Deltas"});
    CHECK(header_texts(ui.grid_table, Qt::Horizontal) == QStringList{"Axis", "Cooordinates"});
    // Column 0 of row 1 is a label with the second axis' name.
    CHECK(qobject_cast<QLabel*>(ui.grid_table->cellWidget(1, 0))->text() == "Y");
    CHECK(coordinate_editor(d, 0)->toPlainText() == "10,20,30");
    CHECK(coordinate_editor(d, 1)->toPlainText() == "10,20,30");
    // With two axes, both are slice axes, so no selector for a further axis exists.
    CHECK(ui.overdimensioned_axes->findChildren<QComboBox*>().empty());
    CHECK(header_texts(ui.slice_table, Qt::Horizontal) == QStringList{"10", "20", "30"});
    CHECK(header_texts(ui.slice_table, Qt::Vertical) == QStringList{"10", "20", "30"});
    CHECK(slice_cell(d, 0, 1) == "[10.00000,20.00000]");
    // isVisibleTo(&d) asks whether the note would show if the dialog were shown, because the
    // dialog itself is never shown here.
    CHECK_FALSE(d.findChild<QLabel*>("slice_note")->isVisibleTo(&d));

    // Y vertical: the remembered horizontal Y is gone, X takes its place.
    ui.vercombo->setCurrentText("Y");
    CHECK(entries(ui.horcombo) == QStringList{"X"});
    CHECK(d.horizontal_axis_name() == "X");
}

TEST_CASE("cell edits: Real and Deltas forms, refused texts, ignored texts") {
    ConsoleCapture console;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    // Node (10, 20); every redraw makes the cells anew.
    const auto node = [&d] { return form(d).slice_table->item(0, 1); };
    // A cell typed as a real position stores its offset from the node: [10.5,20] minus (10,20)
    // gives {0.5, 0}. The redraw then prints each value with five decimals.
    node()->setText("[10.5,20]");
    CHECK(d.model()._correction.at({0, 1}) == std::vector<double>{0.5, 0});
    CHECK(slice_cell(d, 0, 1) == "[10.50000,20.00000]");
    // In Deltas mode the same stored value is shown without the node's coordinates added.
    form(d).table_type->setCurrentText("Deltas");
    CHECK(slice_cell(d, 0, 1) == "[0.50000,0.00000]");

    struct Row {
        const char* typed;
        const char* shown; // afterwards
    };
    // None of these texts changes the stored delta. A list of three numbers for two axes, a cut
    // list, a nested list and a JSON object are redrawn to the old value. "N/A" and the empty text
    // stay in the cell as typed.
    const Row rows[] = {
        {"[1,2,3]", "[0.50000,0.00000]"},
        {"[1,", "[0.50000,0.00000]"},
        {"[[1],2]", "[0.50000,0.00000]"},
        {"{\"a\":1}", "[0.50000,0.00000]"},
        {"N/A", "N/A"},
        {"", ""},
    };
    for (const Row& r : rows) {
        CAPTURE(r.typed);
        node()->setText(r.typed);
        CHECK(slice_cell(d, 0, 1) == r.shown);
        CHECK(d.model()._correction.at({0, 1}) == std::vector<double>{0.5, 0});
    }
    // At least one refused text printed the size check's text on the captured console.
    CHECK(console.text.find("val.size() != count_of_axes()") != std::string::npos);
}

TEST_CASE("three axes: the selector of the third axis picks the slice and keeps its list") {
    ConsoleCapture console;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y", "Z"});
    // Z gets coordinates 0 and 100 while X and Y stay the slice axes, so Z alone gets a selector.
    coordinate_editor(d, 2)->setPlainText("0,100");
    REQUIRE(form(d).overdimensioned_axes->findChildren<QComboBox*>().size() == 1);
    OverDimWidget* z = d.overdim_widget_for_name("Z");
    REQUIRE(z);
    // Filled when the slice axes were set: a coordinate edit leaves it alone.
    CHECK(entries(z->combo_widget()) == QStringList{"10", "20", "30"});

    form(d).table_type->setCurrentText("Deltas");
    // The tensor is indexed (X, Y, Z). The delta is set straight in the model at X index 2, Y 0, Z
    // 1. Choosing Z index 1 brings it into slice cell (2, 0), and Z index 0 shows the zero delta
    // there.
    d.model()._correction.at({2, 0, 1}) = {1, 2, 3};
    z->combo_widget()->setCurrentIndex(1);
    CHECK(slice_cell(d, 2, 0) == "[1.00000,2.00000,3.00000]");
    z->combo_widget()->setCurrentIndex(0);
    CHECK(slice_cell(d, 2, 0) == "[0.00000,0.00000,0.00000]");

    // A slice axis change rebuilds the selector from the current coordinates.
    form(d).horcombo->setCurrentText("Z");
    CHECK(d.overdim_widget_for_name("Z") == nullptr);
    // With Y horizontal again, Z's selector is made anew, listing Z's current coordinates.
    form(d).horcombo->setCurrentText("Y");
    REQUIRE(d.overdim_widget_for_name("Z"));
    CHECK(entries(d.overdim_widget_for_name("Z")->combo_widget()) == QStringList{"0", "100"});
    // Its index 2 from before is past Z's two coordinates now: clamped.
    CHECK(d.model().text_for_cell(2, 0, SliceSelection{"X", "Y", {{"Z", 2}}}) ==
          "[1.00000,2.00000,3.00000]");
}

TEST_CASE("half-typed coordinates keep the axis' nodes and their deltas") {
    ConsoleCapture console;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    // Row 2, column 0 is node (X=30, Y=10), so [30.5,10] stores the delta {0.5, 0}.
    form(d).slice_table->item(2, 0)->setText("[30.5,10]");
    // None of these texts yields a coordinate, so X's three nodes stay: still three rows, and the
    // edited cell unchanged.
    for (const char* text : {"", "-", "abc", " , "}) {
        CAPTURE(text);
        coordinate_editor(d, 0)->setPlainText(text);
        CHECK(form(d).slice_table->rowCount() == 3);
        CHECK(slice_cell(d, 2, 0) == "[30.50000,10.00000]");
    }
    // Three coordinates again keep three rows. The delta stored at row index 2 is now added to
    // coordinate 7, giving 7.5 for X and 10 for Y.
    coordinate_editor(d, 0)->setPlainText("-5,2,7");
    CHECK(header_texts(form(d).slice_table, Qt::Vertical) == QStringList{"-5", "2", "7"});
    // The deltas of index 2 are back at their index, now at coordinate 7.
    CHECK(slice_cell(d, 2, 0) == "[7.50000,10.00000]");
}

TEST_CASE("export and import through files") {
    ConsoleCapture console;
    QTemporaryDir dir;
    const QString path = dir.filePath("table.csv");
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    // Two coordinates per axis give a 2×2 grid. Node (10, 15) at row 1, column 1 gets the delta
    // {0.5, -0.25}.
    coordinate_editor(d, 0)->setPlainText("0,10");
    coordinate_editor(d, 1)->setPlainText("5,15");
    form(d).slice_table->item(1, 1)->setText("[10.5,14.75]");
    // There is one line per node, X before Y, each with its grid position and its real position to
    // six decimals. Only the last node's real position differs from its grid.
    const QByteArray exported = "Grid:X,Grid:Y,Real:X,Real:Y\n"
                                "0.000000,5.000000,0.000000,5.000000\n"
                                "0.000000,15.000000,0.000000,15.000000\n"
                                "10.000000,5.000000,10.000000,5.000000\n"
                                "10.000000,15.000000,10.500000,14.750000\n";
    {
        FileDialogAnswers answers({path});
        form(d).export_button->click();
        REQUIRE(answers.calls().size() == 1);
        CHECK(answers.calls()[0].caption == "Save file");
        CHECK(answers.calls()[0].filter == "CSV (*.csv *.txt)");
        CHECK(file_bytes(path) == exported);
    }
    {
        // The delta is cleared first, so cell (1,1) can only show the imported value.
        d.model().reset_correction(d.slice_selection());
        // There are two answers, one for each import click below.
        FileDialogAnswers answers({path, ""});
        form(d).import_button->click();
        REQUIRE(answers.calls().size() == 1);
        CHECK(answers.calls()[0].caption == "Open file");
        CHECK(answers.calls()[0].filter == "CSV (*.csv *.txt)");
        CHECK(slice_cell(d, 1, 1) == "[10.50000,14.75000]");
        form(d).import_button->click(); // cancelled: nothing happens
        CHECK(slice_cell(d, 1, 1) == "[10.50000,14.75000]");
    }
    {
        // Refused on its last line: the box, and the table as it was.
        write_bytes(path, "Grid:X,Grid:Y,Real:X,Real:Y\n0,5,1,1\n10,16,3,3\n");
        // The last node (10, 16) has a Y that is not among the grid's 5 and 15. The import stops,
        // and both cells keep what they showed before.
        FileDialogAnswers answers({path});
        ModalAnswer box("Wrong file format: cannot find coords in correction tensor", "OK");
        form(d).import_button->click();
        CHECK_ANSWERED(box);
        CHECK(slice_cell(d, 0, 0) == "[0.00000,5.00000]");
        CHECK(slice_cell(d, 1, 1) == "[10.50000,14.75000]");
    }
}

TEST_CASE("import: every refused file is named in a box and the table stays as it was") {
    ConsoleCapture console;
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    coordinate_editor(d, 0)->setPlainText("0,10");
    coordinate_editor(d, 1)->setPlainText("5,15");
    form(d).slice_table->item(1, 1)->setText("[10.5,14.75]");
    // Every cell is kept here and compared after each refused file.
    const QStringList before = slice_cells(d);

    const auto quoted = [](const QString& path) { return "'" + path + "'"; };
    const QString header = "Grid:X,Grid:Y,Real:X,Real:Y\n";
    const QString fifo = dir.filePath("fifo.csv");
    // A named pipe exists in the folder but is not a regular file, so a read would wait for a
    // writer. The expected text refuses it by its type.
    REQUIRE(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    // The bound comes from the model, so the oversized file is one byte past it whatever its
    // value.
    const qint64 limit = static_cast<qint64>(d.model().max_csv_bytes());
    QByteArray many = header.toUtf8();
    // The loop runs for i from 0 to max_nodes inclusive. That writes max_nodes + 1 data lines, one
    // more than the bound allows.
    for (size_t i = 0; i <= CorrectionTensorModel::max_nodes; ++i)
        many += "0,5,0,5\n";
    const QString dialogText = "The file was not imported: %1.";
    {
        // Sparse: one byte past the bound costs no disk.
        QFile large(dir.filePath("large.csv"));
        REQUIRE(large.open(QIODevice::WriteOnly));
        REQUIRE(large.resize(limit + 1));
    }
    // Offsets count from the file's first byte. The header is 28 bytes, so the NUL after
    // "0,5,0.5,0.25\n" (13 bytes) is at 41, and the byte 0xE9 after "0,5,0,5\n" (8 bytes) is at
    // 36. The explicit length 53 keeps the NUL and what follows it in the literal.
    struct Row {
        const char* name;
        QString path;
        QByteArray bytes; // written first unless empty
        QString title;
        QString text;
    };
    // Files refused for their size, type or bytes get the title "Import failed" and a text naming
    // the file in quotes. Files refused for their contents get "Wrong file format".
    const Row cases[] = {
        {"oversized",
         dir.filePath("large.csv"),
         {},
         "Import failed",
         dialogText.arg(quoted(dir.filePath("large.csv")) +
                        QString(" is larger than %1 bytes").arg(limit))},
        {"/dev/zero-like",
         "/dev/zero",
         {},
         "Import failed",
         dialogText.arg("'/dev/zero' is not a regular file")},
        {"FIFO",
         fifo,
         {},
         "Import failed",
         dialogText.arg(quoted(fifo) + " is not a regular file")},
        // Refused whole, not imported up to the NUL with the rest dropped.
        {"a NUL byte", dir.filePath("nul.csv"),
         QByteArray("Grid:X,Grid:Y,Real:X,Real:Y\n0,5,0.5,0.25\n\0\n10,15,1,1\n", 53),
         "Import failed",
         dialogText.arg(quoted(dir.filePath("nul.csv")) +
                        ": the text holds a NUL byte at offset 41")},
        {"not UTF-8", dir.filePath("latin1.csv"), (header + "0,5,0,5\n").toUtf8() + "\xE9\n",
         "Import failed",
         dialogText.arg(quoted(dir.filePath("latin1.csv")) +
                        ": the text is not UTF-8 (offset 36)")},
        {"malformed line", dir.filePath("bad.csv"), (header + "0,5,0\n").toUtf8(),
         "Wrong file format", "Count of words in line is not equal to header"},
        {"bad value", dir.filePath("value.csv"), (header + "0,5,1e300,5\n").toUtf8(),
         "Wrong file format",
         "Wrong file format: a number beyond what the controller holds (line 2) -> 1e300"},
        {"too many rows", dir.filePath("many.csv"), many, "Wrong file format",
         QString("Wrong file format: more than %1 lines").arg(CorrectionTensorModel::max_nodes)},
        // The header's field is quoted cut, so the box comes up at once.
        {"a field of a megabyte", dir.filePath("field.csv"), QByteArray(1 << 20, 'a'),
         "Wrong file format",
         "Wrong file format: unknown axis -> " + QString(60, 'a') + QChar(0x2026)},
    };
    // A file is written only when bytes are given. The oversized file, /dev/zero and the pipe
    // already exist.
    for (const Row& r : cases) {
        CAPTURE(r.name);
        if (!r.bytes.isEmpty())
            write_bytes(r.path, r.bytes);
        FileDialogAnswers answers({r.path});
        QString title;
        // The callback receives the box widget, so its title is kept for the check below.
        ModalAnswer box(r.text, "OK", [&title](QWidget* w) { title = w->windowTitle(); });
        form(d).import_button->click();
        CHECK_ANSWERED(box);
        CHECK(title == r.title);
        CHECK(slice_cells(d) == before);
    }
}

TEST_CASE("an export that cannot be written asks for no file") {
    ConsoleCapture console;
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.csv");
    write_bytes(path, "kept");
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    // X has two coordinates and Y none. The export's size check fails before any save dialog, so
    // no path is asked for and the file keeps its bytes.
    d.model().set_grid({{10, 20}, {}}); // as a downloaded grid without Y coordinates
    d.model().update_correction_tensor(d.slice_selection());
    FileDialogAnswers answers({path});
    ModalAnswer box("grid_coords.size() != deltas_coords.size()", "OK");
    form(d).export_button->click();
    CHECK_ANSWERED(box);
    CHECK(answers.calls().isEmpty());
    CHECK(file_bytes(path) == "kept");
}

TEST_CASE("an export that cannot be opened or written is said in a box, a written one in the "
          "status bar") {
    ConsoleCapture console;
    QTemporaryDir dir;
    QMainWindow main;
    // Here the dialog has a main window, whose status bar takes the success messages. The refused
    // exports must leave it empty.
    GroupCorrectionTable d(nullptr, &main);
    d.set_group_axes_names({"X", "Y"});
    coordinate_editor(d, 0)->setPlainText("0,10");
    coordinate_editor(d, 1)->setPlainText("5,15");
    struct Row {
        const char* name;
        QString path;
        const char* error;
    };
    const Row rows[] = {
        {"a folder that does not exist", dir.filePath("missing/table.csv"), "cannot open"},
        // Opens, takes nothing: the disk is full.
        {"a full disk", "/dev/full", "cannot write"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        FileDialogAnswers answers({r.path});
        QString title;
        ModalAnswer box(QString("The table was not written to '%1': %2.").arg(r.path, r.error),
                        "OK", [&title](QWidget* w) { title = w->windowTitle(); });
        form(d).export_button->click();
        CHECK_ANSWERED(box);
        CHECK(title == "Export failed");
        CHECK(main.statusBar()->currentMessage().isEmpty());
    }
    const QString path = dir.filePath("table.csv");
    // The export and the import each take one answer. The 2×2 grid gives four nodes written, and
    // four data lines read back.
    FileDialogAnswers answers({path, path});
    form(d).export_button->click();
    // Only the file name is shown, not its folder.
    CHECK(main.statusBar()->currentMessage() == "Table saved to table.csv, nodes: 4");
    main.statusBar()->clearMessage();
    form(d).import_button->click();
    CHECK(main.statusBar()->currentMessage() == "Table read from table.csv, lines: 4");
}

TEST_CASE("an imported line longer than any export's is refused before it is split") {
    ConsoleCapture console;
    QTemporaryDir dir;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    coordinate_editor(d, 0)->setPlainText("0,10");
    coordinate_editor(d, 1)->setPlainText("5,15");
    const QStringList before = slice_cells(d);
    // Two axes: an export's line holds four fields of at most 28 bytes each
    // and a carriage return, 113 bytes.
    const QString path = dir.filePath("long.csv");
    // The data line is 7 bytes and then a megabyte of spaces. The box names the 113-byte bound (4
    // × 28 + 1), so the line is refused before it is split into fields.
    write_bytes(path, "Grid:X,Grid:Y,Real:X,Real:Y\n0,5,0,5" + QByteArray(1 << 20, ' ') + "\n");
    FileDialogAnswers answers({path});
    ModalAnswer box("Wrong file format: line 2 is longer than 113 bytes", "OK");
    form(d).import_button->click();
    CHECK_ANSWERED(box);
    CHECK(slice_cells(d) == before);
}

TEST_CASE("a group of one axis: no slice, a note, and the table still works") {
    ConsoleCapture console;
    QTemporaryDir dir;
    const QString path = dir.filePath("one.csv");
    GroupCorrectionTable d(nullptr, nullptr);
    // With one axis there is no pair of axes to slice.
    d.set_group_axes_names({"X"});
    CHECK(d.findChild<QLabel*>("slice_note")->isVisibleTo(&d));
    CHECK(form(d).slice_table->rowCount() * form(d).slice_table->columnCount() == 0);

    // Grid X 20 with real X 21 is a delta of 1 at node index 1 of the default coordinates
    // 10,20,30.
    write_bytes(path, "Grid:X,Real:X\n20,21\n");
    {
        FileDialogAnswers answers({path});
        form(d).import_button->click();
    }
    CHECK(d.model()._correction.at({1}) == std::vector<double>{1});
    {
        FileDialogAnswers answers({path});
        form(d).export_button->click();
    }
    // Every node is exported, and the two untouched nodes have real equal to grid.
    CHECK(file_bytes(path) ==
          "Grid:X,Real:X\n10.000000,10.000000\n20.000000,21.000000\n30.000000,30.000000\n");

    QString preview;
    // The expected button is empty: the callback copies the preview's text and closes the dialog
    // itself.
    ModalAnswer shown("Preview", "", [&](QWidget* w) {
        preview = w->findChild<QTextEdit*>()->toPlainText();
        w->close();
    });
    form(d).show_correction_table->click();
    CHECK_ANSWERED(shown);
    CHECK(preview.toStdString() == d.model().correction_table_as_string());
    // The preview is the model's JSON text: the grid's coordinate lists first, then the deltas
    // with their shape.
    CHECK(preview.startsWith(R"({"grid":[[10,20,30]],"deltas":{"deltas":{"shape":[3],)"));
}

TEST_CASE("without a server link: download and upload say so and keep the table") {
    ConsoleCapture console;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    // Cell (0,0) is node (10,10), so real [11,10] stores the delta {1, 0}.
    form(d).slice_table->item(0, 0)->setText("[11,10]");
    {
        ModalAnswer box("There is no server link: the table shown is unchanged.", "OK");
        form(d).download_table->click();
        CHECK_ANSWERED(box);
    }
    {
        ModalAnswer box("There is no server link: the table is not sent.", "OK");
        form(d).upload_table->click();
        CHECK_ANSWERED(box);
    }
    // Neither refused transfer changed the stored delta.
    CHECK(slice_cell(d, 0, 0) == "[11.00000,10.00000]");
}

TEST_CASE("coordinates past a million nodes are refused with the reason, and the table stays") {
    ConsoleCapture console;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    form(d).slice_table->item(2, 0)->setText("[30.5,10]");
    // The text is "0,1,…,999," with a trailing comma. As Y's coordinates it gives 1000 columns, so
    // 3 × 1000 nodes.
    QString thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += QString::number(i) + ",";
    coordinate_editor(d, 1)->setPlainText(thousand);
    REQUIRE(form(d).slice_table->columnCount() == 1000);
    {
        ModalAnswer box("The coordinates were not taken (the grid has more than 1000000 nodes): "
                        "the table shown is unchanged.",
                        "OK");
        // With 1000 added, X would have 1001 coordinates: 1001 × 1000 = 1,001,000 nodes, past the
        // million. The coordinates are refused, and rows and columns stay.
        coordinate_editor(d, 0)->setPlainText(thousand + "1000");
        CHECK_ANSWERED(box);
    }
    CHECK(header_texts(form(d).slice_table, Qt::Vertical) == QStringList{"10", "20", "30"});
    CHECK(form(d).slice_table->columnCount() == 1000);
    // Column 0 is now Y coordinate 0, so the real Y shown is 0. X keeps 30.5 from its stored delta
    // of 0.5.
    CHECK(slice_cell(d, 2, 0) == "[30.50000,0.00000]");
}

TEST_CASE("a refresh prints the text of the cells that changed, and only those") {
    ConsoleCapture console;
    GroupCorrectionTable d(nullptr, nullptr);
    d.set_group_axes_names({"X", "Y"});
    // This counts every "text:" in the console output so far, one for each cell text printed.
    const auto lines = [&console] {
        size_t n = 0;
        for (size_t at = console.text.find("text:"); at != std::string::npos;
             at = console.text.find("text:", at + 1))
            ++n;
        return n;
    };
    // The first build printed all nine cells of the 3×3 slice.
    CHECK(lines() == 9);
    // A fourth Y coordinate: the three cells of the new column.
    coordinate_editor(d, 1)->setPlainText("10,20,30,40");
    CHECK(lines() == 12);
    // The same coordinates typed again: nothing changes.
    coordinate_editor(d, 1)->setPlainText("10, 20, 30, 40");
    CHECK(lines() == 12);
    // An edited cell, then a new X coordinate: the new row's four cells only.
    form(d).slice_table->item(0, 0)->setText("[11,10]");
    coordinate_editor(d, 0)->setPlainText("10,20,30,50");
    // A fourth X coordinate adds a row of four cells: 12 + 4 = 16.
    CHECK(lines() == 16);
    CHECK(slice_cell(d, 0, 0) == "[11.00000,10.00000]");
    // Deltas: every cell's text changes.
    form(d).table_type->setCurrentText("Deltas");
    // All 4 × 4 cells are printed again: 16 + 16 = 32.
    CHECK(lines() == 32);
}
