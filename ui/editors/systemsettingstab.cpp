/*
 * Edits the project's system settings block through the held stand. fill_from_settings shows a
 * block while the boxes' signals are blocked. Afterwards each line edit's editingFinished and each
 * box's index change call a slot that converts the field and passes the value to a stand setter.
 * showNumber and numberOf map box entries to numbers, and portFromText converts port texts.
 */
#include "systemsettingstab.h"

#include "ui_systemsettingstab.h"

#include <optional>

#include <QComboBox>
#include <QLineEdit>

#include <vyrn/print.h>

#include "model/RaiiSignalBlocker.h"
#include "link/RemoteStand.h"
#include "model/SystemSettings.h"

namespace {

// Entries of the form's boxes; entry n stands for the number n.
constexpr int kPortEntries = 5;
constexpr int kLogLevelEntries = 3;

// Selects the entry of a number. A number without an entry of the form gets
// an extra last entry, named `text` and carrying the number; an extra entry
// of an earlier fill goes first.
void showNumber(QComboBox* box, int formEntries, int number, const QString& text) {
    // Removes an extra entry left by an earlier fill; e.g. with 5 form entries and a count of 6,
    // entry 5 is removed.
    while (box->count() > formEntries)
        box->removeItem(box->count() - 1);
    if (number < formEntries) {
        box->setCurrentIndex(number);
        return;
    }
    // E.g. port 7 with 5 form entries: entry 5 is added as "ttyS7" carrying 7 and becomes current.
    box->addItem(text, number);
    box->setCurrentIndex(formEntries);
}

// The number an entry stands for; nullopt for no entry.
std::optional<int> numberOf(const QComboBox* box, int formEntries, int index) {
    // Index -1 comes from a box with no current entry.
    if (index < 0 || index >= box->count())
        return std::nullopt;
    // Form entries stand for their own index; an extra entry carries its number as item data, so
    // e.g. index 5 gives 7.
    if (index < formEntries)
        return index;
    return box->itemData(index).toInt();
}

// A port field's text: a number from 0 to 65535, 0 for a text that is not a
// number, nullopt for a number out of range (a 16-bit port would silently
// become another one).
std::optional<quint16> portFromText(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // E.g. "abc" gives 0, "70000" and "-1" give nullopt, and "8080" gives 8080.
    if (!ok)
        return quint16(0);
    if (value < 0 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

// Names an extra port entry; e.g. 7 gives "ttyS7".
QString serialPortName(int number) {
    return QStringLiteral("ttyS%1").arg(number);
}

} // namespace

SystemSettingsTab::SystemSettingsTab(RemoteStand* remoteStand, QWidget* parent)
    : ApplicationTab(parent), ui(new Ui::SystemSettingsTab), stand(remoteStand) {
    ui->setupUi(this);

    // editingFinished comes on Return or when the field loses focus, so a finished edit is written
    // at that moment.
    connect(ui->le_scpiPort, &QLineEdit::editingFinished, this,
            &SystemSettingsTab::on_scpiPortEditingFinished);
    connect(ui->le_ncpiPort, &QLineEdit::editingFinished, this,
            &SystemSettingsTab::on_ncpiPortEditingFinished);
    connect(ui->le_serialNumber, &QLineEdit::editingFinished, this,
            &SystemSettingsTab::on_serialNumberEditingFinished);
    connect(ui->le_modelNumber, &QLineEdit::editingFinished, this,
            &SystemSettingsTab::on_modelNumberEditingFinished);

    // The four port boxes share one slot, which tells them apart by sender().
    for (QComboBox* box :
         {ui->cb_deviceSerialPort, ui->cb_laserSerialPort, ui->cb_syncSerialPort, ui->cb_can})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &SystemSettingsTab::on_serialPortChanged);
    connect(ui->cb_logLevel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SystemSettingsTab::on_logLevelChanged);
}

SystemSettingsTab::~SystemSettingsTab() {
    delete ui;
}

void SystemSettingsTab::fill_from_settings(const SystemSettings& settings) {
    // The boxes' handlers would write back whatever a box ends up showing;
    // filling must leave the project as it is.
    RaiiSignalBlocker device(ui->cb_deviceSerialPort);
    RaiiSignalBlocker laser(ui->cb_laserSerialPort);
    RaiiSignalBlocker can(ui->cb_can);
    RaiiSignalBlocker sync(ui->cb_syncSerialPort);
    RaiiSignalBlocker level(ui->cb_logLevel);

    // The line edits need no blocker, because setText does not emit editingFinished.
    ui->le_modelNumber->setText(settings.model);
    ui->le_serialNumber->setText(settings.serial);
    ui->le_scpiPort->setText(QString::number(settings.scpiPort));
    ui->le_ncpiPort->setText(QString::number(settings.ncpiPort));
    showNumber(ui->cb_deviceSerialPort, kPortEntries, settings.devicePort,
               serialPortName(settings.devicePort));
    showNumber(ui->cb_laserSerialPort, kPortEntries, settings.laserPort,
               serialPortName(settings.laserPort));
    vyrn::println("set can port:", int(settings.canPort));
    showNumber(ui->cb_can, kPortEntries, settings.canPort, serialPortName(settings.canPort));
    showNumber(ui->cb_syncSerialPort, kPortEntries, settings.syncPort,
               serialPortName(settings.syncPort));
    // The log level's extra entry is named by the plain number.
    showNumber(ui->cb_logLevel, kLogLevelEntries, settings.logLevel,
               QString::number(settings.logLevel));
}

void SystemSettingsTab::setConfigEditControlsEnabled(bool enabled) {
    // Only enables or disables the fields; their contents and the project are not touched.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->le_modelNumber, ui->le_serialNumber, ui->le_scpiPort, ui->le_ncpiPort,
             ui->cb_deviceSerialPort, ui->cb_laserSerialPort, ui->cb_syncSerialPort, ui->cb_can,
             ui->cb_logLevel})
        w->setEnabled(enabled);
}

void SystemSettingsTab::update_config() {
    ui->retranslateUi(this);
}

void SystemSettingsTab::on_serialNumberEditingFinished() {
    // Stored as typed, with no check.
    stand->setSerialNumber(ui->le_serialNumber->text());
}

void SystemSettingsTab::on_modelNumberEditingFinished() {
    stand->setModelNumber(ui->le_modelNumber->text());
}

void SystemSettingsTab::on_serialPortChanged(int index) {
    auto* box = qobject_cast<QComboBox*>(sender());
    if (!box)
        return;
    // An index with no entry, such as -1 from a cleared box, writes nothing.
    const std::optional<int> port = numberOf(box, kPortEntries, index);
    if (!port)
        return;
    // The number is narrowed to 8 bits for the stand's setters.
    const auto value = quint8(*port);
    if (box == ui->cb_deviceSerialPort)
        stand->setDeviceSerialPort(value);
    else if (box == ui->cb_laserSerialPort)
        stand->setLaserSerialPort(value);
    else if (box == ui->cb_syncSerialPort)
        stand->setSyncSerialPort(value);
    else if (box == ui->cb_can)
        stand->setCanPort(value);
}

void SystemSettingsTab::on_logLevelChanged(int index) {
    // Same mapping as the port boxes, with three form entries.
    if (const std::optional<int> level = numberOf(ui->cb_logLevel, kLogLevelEntries, index))
        stand->setLogLevel(*level);
}

void SystemSettingsTab::on_scpiPortEditingFinished() {
    // A refused number leaves the project as it was and shows the stored port again; e.g. "70000"
    // reverts to the previous port.
    if (const std::optional<quint16> port = portFromText(ui->le_scpiPort->text()))
        stand->setScpiPort(*port);
    else
        ui->le_scpiPort->setText(QString::number(stand->system_settings().scpiPort));
}

void SystemSettingsTab::on_ncpiPortEditingFinished() {
    // Same rules as the SCPI port.
    if (const std::optional<quint16> port = portFromText(ui->le_ncpiPort->text()))
        stand->setNcpiPort(*port);
    else
        ui->le_ncpiPort->setText(QString::number(stand->system_settings().ncpiPort));
}
