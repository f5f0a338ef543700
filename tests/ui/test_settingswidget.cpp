/*
 * Drives SettingsWidget through ModalAnswer, which answers the dialog titled "Settings" with a
 * named button after an optional callback that runs while the dialog is open. The tests check
 * which fields are shown and which values reach the "conf" group of the preference file. They also
 * check that an invalid address is reported once and reverted, that the defaults are restored, and
 * how velocity units the combo box does not offer are handled. Fields finds each control by object
 * name, and shown() joins their states into one comparable string.
 */
#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <map>
#include <string>

#include "model/settings.h"
#include "ui/shell/settingswidget.h"
#include "support/modal_answer.h"
#include "support/preference_store.h"

namespace {

const char kInvalid[] = "Invalid IP address";

// The fields as the engineer sees them, found by name.
struct Fields {
    // Found once per dialog. The REQUIREs in the constructor stop the test if any object name no
    // longer matches the form.
    QLineEdit* ip;
    QLineEdit* daemon;
    QLineEdit* tolvark;
    QLineEdit* ncpi;
    QLineEdit* json;
    QComboBox* unit;
    QCheckBox* manual;
    QCheckBox* links;

    explicit Fields(QWidget* dlg)
        : ip(dlg->findChild<QLineEdit*>("ip_line")),
          daemon(dlg->findChild<QLineEdit*>("daemon_line")),
          tolvark(dlg->findChild<QLineEdit*>("tolvark_line")),
          ncpi(dlg->findChild<QLineEdit*>("tolvark_ncpi_line")),
          json(dlg->findChild<QLineEdit*>("protobuf_line")),
          unit(dlg->findChild<QComboBox*>("cb_velocityUnit")),
          manual(dlg->findChild<QCheckBox*>("cb_manual_mechanical_gear")),
          links(dlg->findChild<QCheckBox*>("cb_links_mechanical_gear")) {
        REQUIRE(ip);
        REQUIRE(daemon);
        REQUIRE(tolvark);
        REQUIRE(ncpi);
        REQUIRE(json);
        REQUIRE(unit);
        REQUIRE(manual);
        REQUIRE(links);
    }

    // "address|daemon|tolvark|ncpi|json|unit|manual|links"
    std::string shown() const {
        return QStringList{ip->text(),
                           daemon->text(),
                           tolvark->text(),
                           ncpi->text(),
                           json->text(),
                           unit->currentText(),
                           manual->isChecked() ? "on" : "off",
                           links->isChecked() ? "on" : "off"}
            .join('|')
            .toStdString();
    }
};

// The fields on a first opening, in the order that shown() joins them.
const char kDefaults[] = "127.000.000.001|27015|5025|5026|5800|rpm|off|on";

// The "conf" group of the preference file, read afresh from the disk.
std::map<std::string, std::string> storedPreferences() {
    // Empty when the file does not exist, so "nothing stored" reads as an empty map.
    std::map<std::string, std::string> values;
    if (!QFile::exists(preferenceFile()))
        return values;
    QSettings file(preferenceFile(), QSettings::IniFormat);
    file.beginGroup("conf");
    for (const QString& key : file.childKeys())
        values[key.toStdString()] = file.value(key).toString().toStdString();
    return values;
}

// Shows the dialog as the active window with the focus in the address field.
void focusAddress(SettingsWidget& dlg, QLineEdit* ip) {
    // Focus lands only in a widget of the active window, so the dialog is activated and waited for
    // before the field takes focus.
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    REQUIRE(QTest::qWaitForWindowActive(&dlg));
    ip->setFocus();
    REQUIRE(ip->hasFocus());
}

} // namespace

TEST_CASE("settings dialog: OK stores the fields as typed, the next opening shows them") {
    SettingsWidget dlg;
    Fields f(&dlg);
    CHECK(f.ip->text() == ""); // filled only when opened

    ModalAnswer first("Settings", "OK", [&](QWidget*) {
        CHECK(f.shown() == kDefaults);
        f.ip->setText("10.0.0.1");
        f.daemon->setText("1");
        // A non-numeric port, an empty port and 70000 are all expected to be stored exactly as
        // typed.
        f.tolvark->setText("not a port");
        f.ncpi->setText("");
        f.json->setText("70000");
        f.unit->setCurrentText("ups");
        f.manual->setChecked(true);
        f.links->setChecked(false);
        auto* password = dlg.findChild<QLineEdit*>("ssh_password_line");
        REQUIRE(password);
        CHECK(password->text() == "qzplow");
        // The password field must hide its text.
        CHECK(password->echoMode() == QLineEdit::Password);
        password->setText("new secret");
    });
    dlg.exec();
    CHECK_ANSWERED(first);

    const std::map<std::string, std::string> expected = {
        {"ipaddress", "10.0.0.1"},
        {"daemon", "1"},
        {"tolvark", "not a port"},
        {"tolvark_ncpi", ""},
        {"protobuf", "70000"},
        {"velocityUnitType", "ups"},
        {"manual_mechanical_gear", "true"},
        {"link_mechanical_gear", "false"},
        // Saving writes the preferences the dialog does not show as well.
        {"language", "ru"},
        {"tempctrl", "27016"},
        {"configPath", ""},
        {"ssh_password", "new secret"},
    };
    CHECK(storedPreferences() == expected);

    ModalAnswer second("Settings", "Cancel", [&](QWidget*) {
        // The second opening shows the stored values, including the empty notification port.
        CHECK(f.shown() == "10.0.0.1|1|not a port||70000|ups|on|off");
    });
    dlg.exec();
    CHECK_ANSWERED(second);
}

TEST_CASE("settings dialog: Cancel stores nothing") {
    SettingsWidget dlg;
    Fields f(&dlg);
    ModalAnswer answer("Settings", "Cancel", [&](QWidget*) {
        f.daemon->setText("1");
        f.unit->setCurrentText("ups");
        f.links->setChecked(false);
    });
    // exec must return Rejected, and neither the file nor the in-memory settings may change.
    CHECK(dlg.exec() == QDialog::Rejected);
    CHECK_ANSWERED(answer);
    CHECK(storedPreferences().empty());
    const Settings* s = Settings::instance();
    CHECK(s->daemonPort_asString() == "27015");
    CHECK(s->velocityUnitType() == "rpm");
    CHECK(s->linksMechanicalGear());
}

TEST_CASE("settings dialog: an invalid address is reported once and the stored one comes back") {
    struct Row {
        const char* typed;
        bool valid;
    };
    const Row rows[] = {
        {"192.168.1.300", false}, {"10.0.0", false},         {"a", false},
        {"10.0.0.1", true},       {"010.000.000.001", true},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.typed));
        // Reset on each row so the revert can be checked against a known stored address.
        Settings::instance()->setIpAddress("192.168.000.002");
        SettingsWidget dlg;
        Fields f(&dlg);
        // Fills the fields from the settings without opening the dialog through exec.
        dlg.update_ui();
        focusAddress(dlg, f.ip);
        f.ip->setText(r.typed);
        {
            // The message box takes the focus from the field; that must not
            // report the same address a second time. The box runs inside the
            // key press, so both answers are in when it returns.
            ModalAnswer box(kInvalid, "OK");
            ModalAnswer again(kInvalid, "OK");
            QTest::keyClick(f.ip, Qt::Key_Return);
            // Two answers are armed, so a second box would be seen. Invalid addresses must produce
            // exactly one box, valid ones none.
            CHECK(int(box.answered()) + int(again.answered()) == (r.valid ? 0 : 1));
        }
        // A valid address stays as typed, unpadded. An invalid one is replaced by the stored
        // address.
        CHECK(f.ip->text() == (r.valid ? r.typed : "192.168.000.002"));
        // Only OK in an opened dialog stores the field.
        CHECK(Settings::instance()->ipaddress() == "192.168.000.002");
    }
}

TEST_CASE(
    "settings dialog: resetting to the defaults refills the fields and asks for the language") {
    Settings* s = Settings::instance();
    s->setIpAddress("10.0.0.9");
    s->setTolvarkPort("6000");
    s->setVelocityUnitType("ups");
    s->setManualMechanicalGear(true);
    s->setLinksMechanicalGear(false);
    s->setLanguage("en");
    // Saved so the file exists and can be compared after the dialog closes.
    s->save();
    const auto stored = storedPreferences();

    SettingsWidget dlg;
    Fields f(&dlg);
    QSignalSpy language(&dlg, &SettingsWidget::languageChanged);
    ModalAnswer answer("Settings", "Cancel", [&](QWidget* w) {
        // Before the reset the fields show the stored values, and the unsaved ports show their
        // defaults.
        CHECK(f.shown() == "10.0.0.9|27015|6000|5026|5800|ups|on|off");
        w->findChild<QPushButton*>("pb_defaults")->click();
        CHECK(f.shown() == kDefaults);
        // The reset emits languageChanged once, while the dialog is still open.
        CHECK(language.count() == 1);
    });
    dlg.exec();
    CHECK_ANSWERED(answer);
    CHECK(language.count() == 1);
    // Cancel does not undo the reset, and the reset saves nothing itself.
    CHECK(s->ipaddress() == "127.000.000.001");
    CHECK(s->language() == "ru");
    CHECK(storedPreferences() == stored);
}

TEST_CASE("settings dialog: a velocity unit that is not offered leaves the choice") {
    Settings::instance()->setVelocityUnitType("mm/s");
    SettingsWidget dlg;
    Fields f(&dlg);
    dlg.update_ui();
    // "mm/s" is not in the box, so the first entry, "rpm", stays selected.
    CHECK(f.unit->currentText() == "rpm");

    Settings::instance()->setVelocityUnitType("ups");
    dlg.update_ui();
    // "UPS" is not matched to "ups", so the earlier choice, "ups", stays selected.
    Settings::instance()->setVelocityUnitType("UPS");
    dlg.update_ui();
    CHECK(f.unit->currentText() == "ups");
}
