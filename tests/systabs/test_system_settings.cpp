// The system settings page against a held project without a link: what it
// shows, what each edit writes into the configuration, and that showing
// settings writes nothing.
#include <doctest/doctest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTranslator>
#include <QtTest/QTest>

#include <functional>
#include <string>

#include "link/RemoteStand.h"
#include "model/SystemSettings.h"
#include "support/console_capture.h"
#include "ui/editors/systemsettingstab.h"
#include "written_config.h"
#include "support/context_translator.h"

namespace {

// Each field is looked up in the tab by name while the Page is built. stand and tab are declared
// first, so they exist by then, and REQUIRE_MESSAGE names any field the form lacks.
struct Page {
    RemoteStand stand;
    SystemSettingsTab tab{&stand};
    QLineEdit* model = field<QLineEdit>("le_modelNumber");
    QLineEdit* serial = field<QLineEdit>("le_serialNumber");
    QLineEdit* scpi = field<QLineEdit>("le_scpiPort");
    QLineEdit* ncpi = field<QLineEdit>("le_ncpiPort");
    QComboBox* device = field<QComboBox>("cb_deviceSerialPort");
    QComboBox* laser = field<QComboBox>("cb_laserSerialPort");
    QComboBox* sync = field<QComboBox>("cb_syncSerialPort");
    QComboBox* can = field<QComboBox>("cb_can");
    QComboBox* level = field<QComboBox>("cb_logLevel");

    template <typename W> W* field(const char* name) {
        W* w = tab.findChild<W*>(name);
        REQUIRE_MESSAGE(w, name);
        return w;
    }

    // The project holds `s`; the window then shows it and enables the page.
    void load(const SystemSettings& s) {
        // The settings go into a fresh project that replaces the stand's. The page is then filled
        // from the stand's own copy, just as the window does it.
        ProjectState p;
        p.system_settings() = s;
        stand.setProject(p);
        tab.fill_from_settings(stand.system_settings());
        tab.setConfigEditControlsEnabled(true);
    }

    // "COM4 нет COM3 нет Info": the device, laser, sync, CAN and level boxes.
    std::string boxes() const {
        std::string t;
        for (const QComboBox* b : {device, laser, sync, can, level})
            t += (t.empty() ? "" : " ") + b->currentText().toStdString();
        return t;
    }
    // "3 5 1 4 1": their current indices.
    std::string indices() const {
        std::string t;
        for (const QComboBox* b : {device, laser, sync, can, level})
            t += (t.empty() ? "" : " ") + std::to_string(b->currentIndex());
        return t;
    }
};

// The five numbers become quint8, so 200 and 255 are stored as given. Port fields stay 5100 and
// 5101, which the edit rows compare against.
SystemSettings settings(int device, int laser, int sync, int can, int level) {
    SystemSettings s;
    s.model = "m0";
    s.serial = "s0";
    s.scpiPort = 5100;
    s.ncpiPort = 5101;
    s.devicePort = quint8(device);
    s.laserPort = quint8(laser);
    s.syncPort = quint8(sync);
    s.canPort = quint8(can);
    s.logLevel = quint8(level);
    return s;
}

// Typing replaces the field's text, then Return finishes the edit.
void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // Return finishes the edit; text that is only typed stays unwritten, as the language test
    // shows.
    QTest::keyClick(field, Qt::Key_Return);
}

void leave(QLineEdit* field) {
    // The focus-out is sent straight to the field, without moving focus, so the field runs its
    // leave handling just as when the engineer tabs away.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
}

} // namespace

TEST_CASE("system page: filling shows every value and writes nothing") {
    struct Row {
        const char* what;
        SystemSettings s;
        const char* boxes;
        const char* canLine;
    };
    // Port boxes hold COM1 to COM4 and "нет" at index 4; level holds Debug, Info, Trace. A number
    // with no entry is shown as an extra last entry: port 7 as "ttyS7", level 3 as "3".
    const Row rows[] = {
        {"defaults of a configuration", settings(3, 4, 2, 4, 1), "COM4 нет COM3 нет Info",
         "set can port: 4\r\n"},
        {"first entries", settings(0, 0, 0, 0, 0), "COM1 COM1 COM1 COM1 Debug",
         "set can port: 0\r\n"},
        {"numbers without an entry", settings(7, 9, 5, 6, 3), "ttyS7 ttyS9 ttyS5 ttyS6 3",
         "set can port: 6\r\n"},
        {"other numbers without an entry", settings(5, 8, 9, 200, 255),
         "ttyS5 ttyS8 ttyS9 ttyS200 255", "set can port: 200\r\n"},
        {"back in range", settings(1, 2, 3, 0, 2), "COM2 COM3 COM4 COM1 Trace",
         "set can port: 0\r\n"},
    };
    // One page for all rows: an extra entry of one fill must not outlive it.
    Page page;
    // Each row replaces the project and fills the same page again.
    for (const Row& row : rows) {
        CAPTURE(row.what);
        ProjectState p;
        p.system_settings() = row.s;
        page.stand.setProject(p);
        const QByteArray before = page.stand.exportConfig();
        ConsoleCapture console;
        page.tab.fill_from_settings(page.stand.system_settings());

        CHECK(page.boxes() == row.boxes);
        // Filling prints the CAN number it applies, so the capture shows which value reached the
        // box.
        CHECK(console.text.find(row.canLine) != std::string::npos);
        // Filling must not count as an edit: the exported configuration is byte for byte the same.
        CHECK(page.stand.exportConfig() == before);
        CHECK(page.model->text() == "m0");
        CHECK(page.serial->text() == "s0");
        CHECK(page.scpi->text() == "5100");
        CHECK(page.ncpi->text() == "5101");
        for (const QComboBox* box : {page.device, page.laser, page.sync, page.can})
            CHECK(box->count() == (box->currentIndex() < 5 ? 5 : 6));
        CHECK(page.level->count() == (page.level->currentIndex() < 3 ? 3 : 4));
    }
}

TEST_CASE("system page: each edit writes its configuration key") {
    struct Row {
        const char* what;
        std::function<void(Page&)> edit;
        const char* key;
        const char* written;
        const char* fieldAfter; // the edited field's text afterwards, if checked
    };
    // Pointers to members let a row name its field before any Page exists; each row builds its own
    // Page.
    auto typeInto = [](QLineEdit* Page::*f, const char* text) {
        return [f, text](Page& p) { type(p.*f, text); };
    };
    auto choose = [](QComboBox* Page::*b, int index) {
        return [b, index](Page& p) { (p.*b)->setCurrentIndex(index); };
    };
    // A port that is not a number writes 5025 while the field keeps its text. A number above
    // 65535, or negative, writes the previous 5100 and the field shows 5100 again. A port entry at
    // index i writes /dev/ttyS<i>, except that "нет" removes the laser and CAN keys.
    const Row rows[] = {
        {"model", typeInto(&Page::model, "kvn900"), "idn/1", "kvn900", nullptr},
        {"serial", typeInto(&Page::serial, "SN 1"), "idn/2", "SN 1", nullptr},
        {"SCPI number", typeInto(&Page::scpi, "5030"), "ports/scpi", "5030", "5030"},
        {"SCPI highest port", typeInto(&Page::scpi, "65535"), "ports/scpi", "65535", "65535"},
        {"SCPI not a number", typeInto(&Page::scpi, "abc"), "ports/scpi", "5025", "abc"},
        {"SCPI empty", typeInto(&Page::scpi, ""), "ports/scpi", "5025", ""},
        {"SCPI above 16 bits", typeInto(&Page::scpi, "99999"), "ports/scpi", "5100", "5100"},
        {"SCPI negative", typeInto(&Page::scpi, "-1"), "ports/scpi", "5100", "5100"},
        {"NCPI number", typeInto(&Page::ncpi, "6000"), "ports/ncpi", "6000", "6000"},
        {"NCPI not a number", typeInto(&Page::ncpi, "x1"), "ports/ncpi", "5026", "x1"},
        {"NCPI above 16 bits", typeInto(&Page::ncpi, "65536"), "ports/ncpi", "5101", "5101"},
        {"device COM2", choose(&Page::device, 1), "paths/mrs", "/dev/ttyS1", nullptr},
        {"device нет", choose(&Page::device, 4), "paths/mrs", "/dev/ttyS4", nullptr},
        {"laser COM2", choose(&Page::laser, 1), "paths/laser", "/dev/ttyS1", nullptr},
        {"laser нет", choose(&Page::laser, 4), "paths/laser", "<absent>", nullptr},
        {"sync COM1", choose(&Page::sync, 0), "paths/drv", "/dev/ttyS0", nullptr},
        {"sync нет", choose(&Page::sync, 4), "paths/drv", "/dev/ttyS4", nullptr},
        {"CAN COM3", choose(&Page::can, 2), "paths/can", "/dev/ttyS2", nullptr},
        {"CAN нет", choose(&Page::can, 4), "paths/can", "<absent>", nullptr},
        {"log Trace", choose(&Page::level, 2), "loglevel", "trace", nullptr},
        {"log Debug", choose(&Page::level, 0), "loglevel", "debug", nullptr},
        {"log Info after Trace",
         [](Page& p) {
             p.level->setCurrentIndex(2);
             p.level->setCurrentIndex(1);
         },
         "loglevel", "info", nullptr},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        Page page;
        // Device COM4, laser COM3, sync COM2, CAN COM1, level Info; none shows "нет", so choosing
        // it is a real change.
        page.load(settings(3, 2, 1, 0, 1)); // no entry shows "нет" yet
        row.edit(page);
        CHECK(writtenValue(page.stand, row.key) == row.written);
        if (row.fieldAfter) {
            // Only port rows check the field, so the key tells which of the two fields to read.
            QLineEdit* f = QString(row.key) == "ports/scpi" ? page.scpi : page.ncpi;
            CHECK(f->text() == row.fieldAfter);
        }
    }
}

TEST_CASE("system page: fields start disabled and leaving a field stores what it shows") {
    Page page;
    for (QWidget* w :
         std::initializer_list<QWidget*>{page.model, page.serial, page.scpi, page.ncpi, page.device,
                                         page.laser, page.sync, page.can, page.level})
        CHECK_FALSE(w->isEnabled());
    // Before any load the port fields show "0", and every field is disabled.
    CHECK(page.scpi->text() == "0");
    CHECK(page.ncpi->text() == "0");

    page.load(settings(3, 2, 1, 0, 1));
    // Changed behind the page's back; the fields still show the old values.
    SystemSettings& held = page.stand.system_settings();
    held.model = "other";
    held.serial = "other";
    held.scpiPort = 1;
    held.ncpiPort = 2;
    // Leaving each field stores what it shows, overwriting the values changed behind its back.
    for (QLineEdit* f : {page.model, page.serial, page.scpi, page.ncpi})
        leave(f);
    CHECK(held.model == "m0");
    CHECK(held.serial == "s0");
    CHECK(held.scpiPort == 5100);
    CHECK(held.ncpiPort == 5101);
}

TEST_CASE("system page: a number without an entry stays until another entry is chosen") {
    Page page;
    // Laser 7 gets the extra entry "ttyS7" at index 5; level 4 gets the extra entry at index 3.
    page.load(settings(3, 7, 1, 0, 4));
    CHECK(writtenValue(page.stand, "paths/laser") == "/dev/ttyS7");

    page.laser->setCurrentIndex(1);
    CHECK(writtenValue(page.stand, "paths/laser") == "/dev/ttyS1");
    // The extra entry stays while another entry is current, so it can be chosen again.
    page.laser->setCurrentIndex(5); // "ttyS7" again
    CHECK(writtenValue(page.stand, "paths/laser") == "/dev/ttyS7");

    page.level->setCurrentIndex(2);
    CHECK(page.stand.system_settings().logLevel == 2);
    page.level->setCurrentIndex(3);
    // Index 3 is the extra entry, and it stores the number it stands for, 4, not its index.
    CHECK(page.stand.system_settings().logLevel == 4);
}

TEST_CASE("system page: a language change keeps contents and selections") {
    Page page;
    page.load(settings(3, 7, 1, 4, 1));
    type(page.model, "typed");
    // Shown without Return, so it is not written.
    page.scpi->setText("12"); // shown, edit not finished
    const std::string indices = page.indices();
    const QByteArray written = page.stand.exportConfig();

    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Retranslation runs while the translator is installed. The label's text shows that it renders
    // a string as its context, "|" and the source text.
    page.tab.update_config();
    QCoreApplication::removeTranslator(&translator);

    CHECK(page.tab.findChild<QLabel*>("l_modelNumber")->text() ==
          "SystemSettingsTab|Model number:");
    CHECK(page.indices() == indices);
    CHECK(page.laser->currentText() == "ttyS7");
    // The "нет" entry is translated in place like the labels, while the extra entry "ttyS7" keeps
    // its own name.
    CHECK(page.can->currentText() == "SystemSettingsTab|нет");
    CHECK(page.model->text() == "typed");
    CHECK(page.serial->text() == "s0");
    CHECK(page.scpi->text() == "12");
    CHECK(page.ncpi->text() == "5101");
    // Retranslating writes nothing: the unfinished "12" is still not stored.
    CHECK(page.stand.exportConfig() == written);

    // Without the translator the texts come back untranslated, with the same selections as loaded.
    page.tab.update_config();
    CHECK(page.tab.findChild<QLabel*>("l_modelNumber")->text() == "Model number:");
    CHECK(page.boxes() == "COM4 ttyS7 COM2 нет Info");
}
