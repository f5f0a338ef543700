// Export all... and Import all...: the device's stored values as a file.
#include "servo_page.h"

TEST_CASE("an imported file refills the values, and export writes the stored ones") {
    ServoPage p;
    QTemporaryDir dir;
    const QString in = dir.filePath("in.txt");
    const QString out = dir.filePath("saved/params.txt");
    // A name the catalogue lacks is kept with the others.
    const QByteArray file = "PA01 1234\nPA06 5\nZZ99 kept\n";
    write_bytes(in, file);
    FileDialogAnswers answers({in, out});

    p.click("pb_importParams");
    CHECK(p.value("PA01") == "1234");
    CHECK(p.value("PA06") == "5");
    CHECK(p.value("PA02").isEmpty());
    CHECK(p.device(0).getParamValue("ZZ99") == "kept");

    // An edit not yet written is not a stored value.
    p.tab->update_parameter("PA06", "7");
    p.click("pb_exportParams");
    CHECK(file_bytes(out) == file);
    CHECK(p.sent().isEmpty());

    REQUIRE(answers.calls().size() == 2);
    CHECK(answers.calls()[0].kind == FileDialogAnswers::Kind::Open);
    CHECK(answers.calls()[0].caption == "Open params file");
    CHECK(answers.calls()[0].dir.isEmpty());
    CHECK(answers.calls()[0].filter == "Param files (*.txt)");
    CHECK(answers.calls()[1].kind == FileDialogAnswers::Kind::Save);
    CHECK(answers.calls()[1].caption == "Save params file");
    CHECK(answers.calls()[1].dir == "params.txt");
    CHECK(answers.calls()[1].filter == "Param files (*.txt)");
}

TEST_CASE("a file dialog cancelled, or a file that cannot be read, leaves the table as it was") {
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.txt");
    const QString blankLine = dir.filePath("blank.txt");
    const QString empty = dir.filePath("empty.txt");
    write_bytes(blankLine, "PA01 1\n\nPA06 2\n");
    write_bytes(empty, "");
    struct {
        const char* what;
        const char* button;
        QString answer;
        const char* message;
    } const cases[] = {
        {"cancelled export", "pb_exportParams", "", ""},
        {"cancelled import", "pb_importParams", "", ""},
        {"no such file", "pb_importParams", missing, "Unable to open file, unknown error."},
        {"a blank line", "pb_importParams", blankLine, "Parameters file parsing error"},
        {"an empty file", "pb_importParams", empty, ""},
    };
    ServoPage p;
    p.device(0).setParamValue("PA01", "9");
    p.select(kSimOne);
    p.select(kServo);
    const QStringList before = p.values();
    REQUIRE(p.value("PA01") == "9");
    for (const auto& c : cases) {
        CAPTURE(c.what);
        FileDialogAnswers answers({c.answer});
        p.click(c.button);
        CHECK(answers.calls().size() == 1);
        CHECK(p.errorText() == c.message);
        CHECK(p.values() == before);
        CHECK(p.device(0).exportParams() == "PA01 9\n");
        // A fresh box for the next case.
        for (QMessageBox* b : p.w->findChildren<QMessageBox*>())
            b->hide();
    }
    CHECK(QDir(dir.path()).entryList(QDir::Files).size() == 2);
}
