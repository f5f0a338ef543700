// Export all... and Import all...: the device's stored values as a file.
#include "servo_page.h"

#include <QFileInfo>
#include <QStatusBar>
#include <QVector>

#include "support/hostile_files.h"

TEST_CASE("an imported file refills the values, and export writes the stored ones") {
    ServoPage p;
    QTemporaryDir dir;
    const QString in = dir.filePath("in.txt");
    const QString out = dir.filePath("saved/params.txt");
    const QByteArray file = "PA01 1234\nPA06 5\n";
    // A byte-order mark (one) is no part of the first name.
    write_bytes(in, "\xEF\xBB\xBF" + file);
    FileDialogAnswers answers({in, out});

    p.click("pb_importParams");
    CHECK(p.value("PA01") == "1234");
    CHECK(p.value("PA06") == "5");
    CHECK(p.value("PA02").isEmpty());
    CHECK(p.w->statusBar()->currentMessage() == "Read the parameters for a_servo from in.txt: 2");

    // An edit not yet written is not a stored value.
    p.tab->update_parameter("PA06", "7");
    p.click("pb_exportParams");
    CHECK(file_bytes(out) == file);
    CHECK(p.sent().isEmpty());
    CHECK(p.w->statusBar()->currentMessage() == "Saved the parameters of a_servo to params.txt: 2");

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
    auto file = [&](const char* name, const QByteArray& bytes) {
        write_bytes(dir.filePath(name), bytes);
        return dir.filePath(name);
    };
    struct Case {
        const char* what;
        const char* button;
        QString answer;
        QString message;
        bool whole = true; // the box's whole text, else a part after "not read: "
    };
    QVector<Case> cases = {
        {"cancelled export", "pb_exportParams", "", ""},
        {"cancelled import", "pb_importParams", "", ""},
        {"no such file", "pb_importParams", missing, "Unable to open file, unknown error."},
        {"a blank line", "pb_importParams", file("blank.txt", "PA01 1000\n\nPA06 2\n"),
         "Parameters file parsing error"},
        {"an empty file", "pb_importParams", file("empty.txt", ""), ""},
        // Checked against the drive's catalogue before anything is stored.
        {"a name the drive lacks", "pb_importParams",
         file("name.txt", "PA01 1000\nPA06 2\nZZ99 1\n"),
         "Parameters file refused, line 3: \"ZZ99\" is not a parameter of this drive"},
        {"a value that does not fit", "pb_importParams",
         file("value.txt", "PA01 1000\nPA06 0x10\n"),
         "Parameters file refused, line 2: the value \"0x10\" of PA06 is not DEC"},
        {"a HEX value that is not hexadecimal", "pb_importParams", file("hex.txt", "PA01 10G0\n"),
         "Parameters file refused, line 1: the value \"10G0\" of PA01 is not HEX"},
        // A value the drive cannot take never reaches the table that Write
        // all sends: the range is the one a typed value is clamped to.
        {"a value outside its range", "pb_importParams",
         file("range.txt", "PA01 1000\nPA06 99999999999\n"),
         "Parameters file refused, line 2: the value \"99999999999\" of PA06 is outside its "
         "range 1-16777215"},
        {"a HEX value of 5,000 digits", "pb_importParams",
         file("long.txt", "PA01 " + QByteArray(5000, 'F') + "\n"),
         "Parameters file refused, line 1: the value \"" + QString(60, 'F') + QChar(0x2026) +
             "\" of PA01 is outside its range 1000-1268"},
        // Lines that are not one name, one space and one value: two spaces
        // would store an empty value and lose 1000, an extra field would be
        // dropped, a second value of a name would hide the first.
        {"two spaces", "pb_importParams", file("spaces.txt", "PA01  1000\n"),
         "Parameters file refused, line 1: \"PA01  1000\" is not a name, one space and a value"},
        {"an extra field", "pb_importParams", file("extra.txt", "PA06 2\nPA01 1000 x\n"),
         "Parameters file refused, line 2: \"PA01 1000 x\" is not a name, one space and a value"},
        {"a repeated name", "pb_importParams", file("twice.txt", "PA01 1000\nPA06 2\nPA01 1100\n"),
         "Parameters file refused, line 3: PA01 is given again (first on line 1)"},
        // The second mark is text: checked as the name it starts, and
        // refused with it; nothing is stored that the check did not see.
        {"two byte-order marks", "pb_importParams",
         file("marks.txt", "\xEF\xBB\xBF\xEF\xBB\xBFPA01 1000\n"),
         "Parameters file refused, line 1: \"" + QString(QChar(0xFEFF)) +
             "PA01\" is not a parameter of this drive"},
    };
    // What a user can pick by mistake: refused before it is read whole.
    const QByteArray good = "PA01 1000\nPA06 2\nPA11 50.0\n";
    for (const HostileFile& f : hostile_files(dir, MaxParamsFileBytes, good))
        cases.append({f.name, "pb_importParams", f.path, f.reason, false});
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
        if (c.whole) {
            CHECK(p.errorText() == c.message);
        } else {
            CHECK(p.errorText().startsWith("Parameters file not read: "));
            CHECK(p.errorText().contains(c.message));
        }
        CHECK(p.values() == before);
        CHECK(p.device(0).exportParams() == "PA01 9\n");
        // A fresh box for the next case.
        for (QMessageBox* b : p.w->findChildren<QMessageBox*>())
            b->hide();
    }
    // Nothing was written into the folder by the cancelled export.
    CHECK_FALSE(QFileInfo::exists(dir.filePath("params.txt")));
}
