// The interface language. The source texts are English; the Russian catalogue
// is compiled into the resources. There is no English catalogue: its
// translator stays empty and English shows the source texts.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTranslator>

#include <vyrn/fprint/fprint.h>
#include <vyrn/translator.h>

#include "ui/widgets/applicationtab.h"
#include "ui/editors/devicesettingstab.h"
#include "ui/editors/igroupsettingstab.h"
#include "model/settings.h"

void MainWindow::init_translators() {
    translators["en"] = new QTranslator();
    translators["ru"] = new QTranslator();
    // The load results are not needed: a catalogue that does not load leaves
    // its translator empty, and an empty translator shows the source texts.
    (void)translators["ru"]->load(QStringLiteral(":/Kestrum_ru_RU.qm"));
    (void)translators["en"]->load(QStringLiteral(":/Kestrum_en_US.qm"));
}

void MainWindow::updateLanguage(const QByteArray& language) {
    vyrn::fprintln("Updating language to {}", language.toStdString());
    if (language == currentLanguage)
        return;

    // The form's retranslation empties the IP field and shows every link as
    // down: the typed address is taken along, the links' status is said
    // again from their state.
    const QString typedAddress = ui->le_ip->text();

    // A code without a translator ("default", or an unknown one) removes and
    // installs nothing.
    auto current = translators.find(currentLanguage);
    if (current != translators.end())
        QCoreApplication::removeTranslator(current->second);
    auto next = translators.find(language);
    if (next != translators.end())
        QCoreApplication::installTranslator(next->second);
    vyrn::Translator::instance().setLanguage(language.toStdString());

    ui->retranslateUi(this);
    ui->le_ip->setText(typedAddress);
    ui->pb_connect->setText(btConnectedState ? tr("Disconnect") : tr("Connect"));
    showLinkStatus();

    currentLanguage = language;
    Settings::instance()->setLanguage(language.toStdString());
    Settings::instance()->save();

    update_tabs_config();
    // Neither page is in application_tabs (setConfigEditControlsEnabled must
    // not reach the device page), but the device page has texts to follow
    // the language too.
    device_settings_tab->update_config();
    igroup_settings_tab->update_config();
}

void MainWindow::setErrorStatus(const char* error) {
    errorStatus = error;
    statusString->setText(tr("Errors: ") + tr(error) + "    ");
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The form and the pages are retranslated by updateLanguage; the status
    // bar follows here, on Qt's notice of the switch.
    if (event->type() == QEvent::LanguageChange && statusString)
        setErrorStatus(errorStatus);
}

void MainWindow::updateLanguageFromSettings() {
    updateLanguage(QByteArray::fromStdString(Settings::instance()->language()));
}

void MainWindow::on_SwitchLangToEng() {
    updateLanguage("en");
}

void MainWindow::on_SwitchLangToRus() {
    updateLanguage("ru");
}
