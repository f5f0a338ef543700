// A drive's table as the engineer handles it: read, edited, written, saved
// and loaded into another drive.
#include "servo_page.h"

#include <QDir>
#include <QImage>

TEST_CASE("read, edit, write all, export, and import into another drive") {
    ServoPage p;
    p.select(kSimOne);
    p.click("pb_readAllParams");
    REQUIRE(p.finished());

    const QString dir = QString(KESTRUM_BINARY_DIR) + "/test-artifacts/servoparams";
    QDir().mkpath(dir);
    // For people to look at, never compared.
    CHECK(p.tab->grab().toImage().save(dir + "/servo_parameters_after_read.png"));

    p.edit("PF12", "20000");
    REQUIRE(p.value("PF12") == "10000");
    REQUIRE(p.tab->tableChanged);
    const int before = p.sent().size();
    p.click("pb_writeAllParams");
    REQUIRE(p.finished());
    CHECK_FALSE(p.tab->tableChanged);
    CHECK(p.errorText().isEmpty());

    // Every row once, each followed by its status query, in table order.
    const QStringList writes = p.sent().mid(before);
    REQUIRE(writes.size() == 2 * p.table->rowCount());
    for (int r = 0; r < p.table->rowCount(); ++r) {
        CAPTURE(r);
        const ParameterRecord& record = simulated()[r];
        const char* word = record.format == "HEX" ? "HEX" : "DEC";
        CHECK(writes[2 * r] == QString("DEV%1:PARAM \"%2\",\"%3\",\"%4\"")
                                   .arg(kSimOne)
                                   .arg(record.name, p.value(record.name), word));
        CHECK(writes[2 * r + 1] == "SYST:STAT?");
    }
    CHECK(p.sim.model().param(kSimOne, "PF12") == "10000");

    QTemporaryDir files;
    const QString saved = files.filePath("sim_one.txt");
    FileDialogAnswers answers({saved, saved});
    p.click("pb_exportParams");
    CHECK(file_bytes(saved) == p.device(kSimOne).exportParams());
    CHECK(file_bytes(saved).contains("\nPF12 10000\n"));

    p.select(kSimTwo);
    REQUIRE(p.values().join("").isEmpty());
    p.click("pb_importParams");
    p.select(kSimOne);
    const QStringList first = p.values();
    p.select(kSimTwo);
    CHECK(p.values() == first);
    // Nothing reaches the second drive until it is written.
    CHECK(p.sim.model().param(kSimTwo, "PF12") == simValue(kSimTwo, p.row("PF12")));
}
