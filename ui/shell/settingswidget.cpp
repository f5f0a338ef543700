/*
 * Before every run, exec() refills the form from the Settings singleton through update_ui, and it
 * writes the fields back only when the dialog is accepted. The defaults button resets Settings
 * through the same update_ui. The address check watches the field on its own, apart from OK and
 * Cancel.
 */
#include "settingswidget.h"

#include "ui_settingswidget.h"

#include <QEvent>
#include <QPushButton>

#include "model/settings.h"
#include "ui/widgets/ipaddress_msgbox.h"

// No parent widget, so the dialog is a top-level window. The generated form is owned here and
// deleted in the destructor.
SettingsWidget::SettingsWidget() : QDialog(nullptr), ui(new Ui::SettingsWidget) {
    ui->setupUi(this);
    connect(ui->pb_defaults, &QPushButton::clicked, this, &SettingsWidget::onDefaultButtonClicked);
    connect(ui->ip_line, &QLineEdit::editingFinished, this, &SettingsWidget::checkAddress);
}

SettingsWidget::~SettingsWidget() {
    delete ui;
}

// Refilling first means text left by an earlier cancelled run is replaced by the stored values.
int SettingsWidget::exec() {
    update_ui();
    const int result = QDialog::exec();
    if (result == QDialog::Accepted) {
        Settings* s = Settings::instance();
        // Every field is written before the single save() below, so one save stores them together.
        s->setIpAddress(ui->ip_line->text());
        s->setDaemonPort(ui->daemon_line->text());
        s->setTolvarkPort(ui->tolvark_line->text());
        s->setTolvarkNcpiPort(ui->tolvark_ncpi_line->text());
        s->setProtobufPort(ui->protobuf_line->text());
        // The unit is stored as the item's displayed text, the same text update_ui later looks up
        // with an exact, case-sensitive match.
        s->setVelocityUnitType(ui->cb_velocityUnit->currentText());
        s->setManualMechanicalGear(ui->cb_manual_mechanical_gear->isChecked());
        s->setLinksMechanicalGear(ui->cb_links_mechanical_gear->isChecked());
        s->setSshPassword(ui->ssh_password_line->text());
        s->save();
    }
    return result;
}

void SettingsWidget::update_ui() {
    const Settings* s = Settings::instance();
    ui->ip_line->setText(s->ipaddress());
    ui->daemon_line->setText(s->daemonPort_asString());
    ui->tolvark_line->setText(s->tolvarkPort_asString());
    ui->tolvark_ncpi_line->setText(s->tolvarkNcpiPort_asString());
    ui->protobuf_line->setText(s->protobufPort_asString());
    ui->cb_manual_mechanical_gear->setChecked(s->manualMechanicalGear());
    ui->cb_links_mechanical_gear->setChecked(s->linksMechanicalGear());
    ui->ssh_password_line->setText(s->sshPassword());
    // findText gives -1 when no item matches, and then the index is left untouched.
    const int unit = ui->cb_velocityUnit->findText(s->velocityUnitType(),
                                                   Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (unit >= 0)
        ui->cb_velocityUnit->setCurrentIndex(unit);
}

// The form is refreshed after the reset, so by the time the signal goes out the fields already
// show the defaults.
void SettingsWidget::onDefaultButtonClicked() {
    Settings::instance()->set_defaults();
    update_ui();
    emit languageChanged();
}

void SettingsWidget::checkAddress() {
    if (checkingAddress)
        return;
    checkingAddress = true;
    // A rejected text is replaced by the stored address, not by what the field held before the
    // edit.
    if (!check_ipaddress_msgbox(ui->ip_line->text()))
        ui->ip_line->setText(Settings::instance()->ipaddress());
    checkingAddress = false;
}

void SettingsWidget::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
