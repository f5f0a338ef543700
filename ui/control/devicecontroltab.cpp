#include "devicecontroltab.h"
#include "ui_devicecontroltab.h"

#include "linkstatebanner.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidgetItem>

#include <vyrn/fprint/fprint.h>

#include "link/Axis.h"
#include "model/AxisRecord.h"
#include "link/Device.h"
#include "model/PulseCalcSettings.h"
#include "link/RemoteStand.h"
#include "model/configmanager.h"
#include "ui/widgets/filedialogs.h"
#include "ui/widgets/statusnote.h"
#include "ui/tools/loadencodermaster.h"
#include "ui/widgets/window_relay.h"
#include "model/parameter.h"
#include "model/user_file.h"
#include "tablevaluedelegate.h"

namespace {

// Starting pixel widths, by column index: the constructor applies them in order, and
// fit_parameter_columns later resizes the text columns and the Value column from their contents.
constexpr int kColumnWidths[] = {50, 400, 80, 70, 120, 100};

// The longest value a row takes: the bound of its range with the longer
// text, written as the page writes a value (checkEditedValue). Empty for a
// range that is no range.
QString widestValue(const QString& range, bool hex) {
    // E.g. a decimal range with bounds -5 and 10 gives "-5" and "10"; the lengths tie, so the high
    // bound's text is returned. A hex range with bounds 0 and 255 gives "0" and "FF", so "FF".
    double low = 0.0;
    double high = 0.0;
    if (!ConfigManager::getRangeValues(range, low, high, hex))
        return QString();
    // Hex values as upper-case digits of the whole number; decimal values with two decimals if the
    // range text has a '.', none otherwise, so 1.5 becomes "1.50".
    const auto text = [&](double v) {
        return hex ? QString::number(qint64(v), 16).toUpper()
                   : QString::number(v, 'f', range.contains(QLatin1Char('.')) ? 2 : 0);
    };
    // The low bound wins only when its text is strictly longer.
    return text(low).size() > text(high).size() ? text(low) : text(high);
}

// Returns nullptr for a type with no catalogue, which every caller treats as "no rows".
const ParametersTable* catalogueFor(const QString& type) {
    // value(), not operator[]: a lookup must not add an empty catalogue.
    return default_parameters_table.value(type, nullptr);
}

// The device type as the catalogue's key text.
QString typeText(DeviceType type) {
    return QString::fromStdString(deviceTypeToString(type));
}

} // namespace

DeviceControlTab::DeviceControlTab(WindowRelay* mw, RemoteStand* stand, ScpiClient* client)
    : ApplicationTab(nullptr), mainwindow(mw), stand_(stand), scpiClient(client),
      transfer(new ServoParamTransfer(client, this)), ui(new Ui::DeviceControlTab) {
    // Builds the widgets; it has to come first, as everything below reaches them through ui.
    ui->setupUi(this);
    // No device list exists yet, so every control stays off until on_tables_inited.
    setDeviceControlsEnabled(false);
    // Says so while the server link is down.
    new LinkStateBanner(scpiClient, this);

    // The transfer's requests leave as this page's own.
    connect(transfer, &ServoParamTransfer::paramRequested, this,
            &DeviceControlTab::scpiGetDevParam);
    connect(transfer, &ServoParamTransfer::paramWriteRequested, this,
            &DeviceControlTab::scpiDevWriteParam);
    connect(transfer, &ServoParamTransfer::statusRequested, this,
            &DeviceControlTab::scpiGetSysStatus);
    // Without a window the requests have nowhere to go; each relay lambda has this page as
    // context, so it is disconnected when the page goes.
    if (mainwindow) {
        WindowRelay* relay = mainwindow;
        connect(
            this, &DeviceControlTab::scpiGetDevParam, this,
            [relay](int device, const QString& param) { relay->relayGetDevParam(device, param); });
        connect(this, &DeviceControlTab::scpiDevWriteParam, this,
                [relay](int device, const QString& param, const QString& value, ParamType type) {
                    relay->relayDevWriteParam(device, param, value, type);
                });
        connect(this, &DeviceControlTab::scpiGetSysStatus, this,
                [relay] { relay->relayGetSysStatus(); });
    }
    // The client's answers feed the transfer through the page; without a client no reply ever
    // reaches it.
    if (scpiClient) {
        connect(scpiClient, &ScpiClient::sysStatusLoaded, this,
                &DeviceControlTab::on_sysStatusLoaded);
        connect(scpiClient, &ScpiClient::tables_inited, this, &DeviceControlTab::on_tables_inited);
        connect(scpiClient, &ScpiClient::deviceParamLoaded, this,
                &DeviceControlTab::on_devParamLoaded);
        // Only the kind and the device of the dropped reply are passed on; its text is not used.
        connect(scpiClient, &ScpiClient::replyDropped, transfer,
                [this](ScpiQueryId kind, int dev, const QString&) {
                    transfer->replyDropped(kind, dev);
                });
    }

    // Each button is connected to its own handler.
    connect(ui->pb_readAllParams, &QPushButton::clicked, this,
            &DeviceControlTab::on_pb_readAllParamsClicked);
    connect(ui->pb_writeAllParams, &QPushButton::clicked, this,
            &DeviceControlTab::on_pb_writeAllParamsClicked);
    connect(ui->pb_writeSelectedParam, &QPushButton::clicked, this,
            &DeviceControlTab::on_pb_writeSelectedParamClicked);
    connect(ui->pb_setParamsToDefault, &QPushButton::clicked, this,
            &DeviceControlTab::on_pb_setParamsToDefaultClicked);
    connect(ui->pb_exportParams, &QPushButton::clicked, this,
            &DeviceControlTab::on_pb_exportParamsClicked);
    connect(ui->pb_importParams, &QPushButton::clicked, this,
            &DeviceControlTab::on_pb_importParamsClicked);
    connect(ui->pb_loadEncoderMaster, &QPushButton::clicked, this,
            &DeviceControlTab::on_loadEncoderMasterClicked);
    // QOverload picks the int form of the combo box's index signal.
    connect(ui->cb_devices, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceControlTab::on_cb_devices_currentIndexChanged);

    // One entry per column, as many as kColumnWidths has.
    for (int c = 0; c < int(std::size(kColumnWidths)); ++c)
        ui->tw_parameters->setColumnWidth(c, kColumnWidths[c]);
    // The columns are titled, and the description takes the room the others
    // leave: it is what an engineer reads to find a parameter.
    QHeaderView* header = ui->tw_parameters->horizontalHeader();
    header->setVisible(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(DescriptionColumn, QHeaderView::Stretch);

    // Owned by the table, unlike the validators it shares.
    delegate = new TableValueDelegate(nullptr, ui->tw_parameters);
    // The delegate is parented to the table, so the table deletes it.
    ui->tw_parameters->setItemDelegate(delegate);
    // After the view's own handler: the edited text is in the cell by then.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            &DeviceControlTab::checkEditedValue);

    // From here on the transfer reports to the page: read values into the rows, progress into the
    // dialog, time-outs as an error, and state changes into the buttons.
    connect(transfer, &ServoParamTransfer::valueRead, this, &DeviceControlTab::showReadValue);
    connect(transfer, &ServoParamTransfer::progress, this, &DeviceControlTab::showProgress);
    connect(transfer, &ServoParamTransfer::timedOut, this,
            &DeviceControlTab::onParamRWTimeoutTimer);
    connect(transfer, &ServoParamTransfer::stateChanged, this, &DeviceControlTab::updateButtons);
    // The device index is checked against the client's list before it is used, and the bare number
    // is shown when it is out of that list; the loading dialog is closed because the transfer has
    // stopped.
    connect(transfer, &ServoParamTransfer::replyTooLong, this, [this](int dev) {
        // Not a time-out: the device answered, with more than is read.
        const Device* device = scpiClient && dev >= 0 && size_t(dev) < scpiClient->devices().size()
                                   ? &scpiClient->devices()[size_t(dev)]
                                   : nullptr;
        mainwindow->showErrorMsg(tr("Parameter read/write stopped: a reply of device \"%1\" was "
                                    "longer than %2 bytes and was dropped")
                                     .arg(device ? device->name() : QString::number(dev))
                                     .arg(ScpiClient::kMaxPendingLine));
        mainwindow->endLoadingMsg();
    });
}

// ui is no QObject child of the page, so it is deleted here.
DeviceControlTab::~DeviceControlTab() {
    delete ui;
}

// The page has no configuration-edit controls, so this does nothing.
void DeviceControlTab::setConfigEditControlsEnabled(bool) {}

// The translated texts change the header's size hints, so the columns are fitted again after them.
void DeviceControlTab::update_config() {
    ui->retranslateUi(this);
    fit_parameter_columns();
}

// The four text columns take their contents' width; the Value column is then sized from fonts and
// ranges, never below its header's own hint.
void DeviceControlTab::fit_parameter_columns() {
    QTableWidget* table = ui->tw_parameters;
    for (int c : {NameColumn, UnitColumn, FormatColumn, RangeColumn})
        table->resizeColumnToContents(c);
    // The Value column holds the longest value any row takes, and the
    // longest a value editor takes, read or typed.
    const QFontMetrics fm(table->font());
    // Both sides of the focus frame plus one pixel each, and two more: a frame margin of 2 gives 2
    // * (2 + 1) + 2 = 8 pixels.
    const int margins =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 2;
    // The starting width is that of kMaxLength + 1 zeros; each row's widest range bound can only
    // widen it.
    int widest =
        fm.horizontalAdvance(QString(TableValueDelegate::kMaxLength + 1, QLatin1Char('0')));
    for (int r = 0; r < table->rowCount(); ++r)
        widest = std::max(widest, fm.horizontalAdvance(widestValue(cellText(r, RangeColumn),
                                                                   cellText(r, FormatColumn) ==
                                                                       QLatin1String("HEX"))));
    // The header's hint keeps the column's title readable when every value is short.
    table->setColumnWidth(
        ValueColumn,
        std::max(widest + margins, table->horizontalHeader()->sectionSizeHint(ValueColumn)));
}

// Handed straight to the transfer, which keeps the value.
void DeviceControlTab::setTransferTimeout(int ms) {
    transfer->setTimeout(ms);
}

int DeviceControlTab::transferTimeout() const {
    return transfer->timeout();
}

// ------------------------------------------------------------ enabling

void DeviceControlTab::setDeviceControlsEnabled(bool enabled) {
    // Stored first: updateButtons and applyValueFlags both read it.
    controlsEnabled = enabled;
    updateButtons();
    applyValueFlags();
}

// Also connected to the transfer's stateChanged, so the buttons come back as soon as a drain ends.
void DeviceControlTab::updateButtons() {
    // A cancelled transfer's replies still store into the device: no new
    // transfer or import until they are in.
    const bool transfers = controlsEnabled && !transfer->draining();
    // The list, defaults, export and encoder master depend only on controlsEnabled; read, write
    // and import also wait for the transfer to drain.
    ui->cb_devices->setEnabled(controlsEnabled);
    ui->pb_setParamsToDefault->setEnabled(controlsEnabled);
    ui->pb_exportParams->setEnabled(controlsEnabled);
    ui->pb_readAllParams->setEnabled(transfers);
    ui->pb_writeAllParams->setEnabled(transfers);
    ui->pb_writeSelectedParam->setEnabled(transfers);
    ui->pb_importParams->setEnabled(transfers);
    ui->pb_loadEncoderMaster->setEnabled(controlsEnabled);
}

// Only the Value cells change; the other columns stay read-only as fillTableAttributes made them.
void DeviceControlTab::applyValueFlags() {
    const Qt::ItemFlags flags = controlsEnabled
                                    ? Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled
                                    : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Rows whose Value cell has no item are skipped.
    for (int r = 0; r < ui->tw_parameters->rowCount(); ++r)
        if (QTableWidgetItem* item = ui->tw_parameters->item(r, ValueColumn))
            item->setFlags(flags);
}

// ------------------------------------------------------------ the device and its rows

int DeviceControlTab::current_device_no() const {
    // The combo box index is taken as the device index in the client's list, which
    // on_tables_inited fills in the same order.
    return ui->cb_devices->currentIndex();
}

// nullptr when there is no client, no selection (-1) or the index lies past the client's devices.
Device* DeviceControlTab::current_device() const {
    const int index = current_device_no();
    ScpiClient* const client = scpiClient;
    if (!client || index < 0 || size_t(index) >= client->devs().size())
        return nullptr;
    return client->device(size_t(index));
}

// A device is found by its address in the client's vector; -1 when it is not there or there is no
// client.
int DeviceControlTab::index_for_device(Device* device) const {
    ScpiClient* const client = scpiClient;
    if (!client)
        return -1;
    std::vector<Device>& devices = client->devs();
    for (size_t i = 0; i < devices.size(); ++i)
        if (&devices[i] == device)
            return int(i);
    return -1;
}

// The clearing is blocked so the index going to -1 triggers no handler; addItems is not blocked,
// so its first name selects index 0 and shows that device.
void DeviceControlTab::updateDevicesList(const QList<QString>& names) {
    {
        const QSignalBlocker block(ui->cb_devices);
        ui->cb_devices->clear();
    }
    ui->cb_devices->addItems(names);
}

// Order matters: clear quietly, reset the transfer, enable, then add names, so the rows built on
// the first selection already have editable Value cells.
void DeviceControlTab::on_tables_inited() {
    {
        const QSignalBlocker block(ui->cb_devices);
        ui->cb_devices->clear();
    }
    // The new link owes nothing of what the old one was asked.
    transfer->linkRenewed();
    setDeviceControlsEnabled(true);
    // The first name selects index 0, which shows that device.
    if (ScpiClient* const client = scpiClient)
        for (const Device& d : client->devs())
            ui->cb_devices->addItem(d.name());
    // The rows are rebuilt from the first device's catalogue, and its type is recorded for
    // rowsShowCatalogueOf.
    if (Device* first = current_device()) {
        fillTableAttributes(typeText(first->type()));
        currentTableType = first->type();
    }
}

// Returns false, with no rows, when the type has no catalogue; otherwise true with one row per
// catalogue record.
bool DeviceControlTab::fillTableAttributes(const QString& type) {
    QTableWidget* table = ui->tw_parameters;
    table->clearContents();
    const ParametersTable* catalogue = catalogueFor(type);
    // No rows for a type without a catalogue: another type's rows would be
    // written to this device.
    if (!catalogue) {
        table->setRowCount(0);
        return false;
    }
    // Every cell gets a fresh read-only item; applyValueFlags then makes the Value cells editable
    // if controls are on.
    table->setRowCount(catalogue->size());
    for (int r = 0; r < catalogue->size(); ++r) {
        const ParameterRecord& record = catalogue->at(r);
        // The texts are in column order; the last, empty one is the Value cell.
        const QString texts[] = {record.name,   record.help,     record.unit,
                                 record.format, record.interval, QString()};
        for (int c = 0; c <= ValueColumn; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            table->setItem(r, c, item);
        }
    }
    applyValueFlags();
    // The widths depend on the new rows' ranges and formats, so they are fitted after the rows
    // exist.
    fit_parameter_columns();
    return true;
}

// The index is checked here because fillTableValues reaches the device without checking it.
void DeviceControlTab::on_cb_devices_currentIndexChanged(int index) {
    ScpiClient* const client = scpiClient;
    if (index < 0 || !client || size_t(index) >= client->devs().size())
        return;
    fillTableValues(index, false);
}

// The index must be valid in the client's list. With fromDrive the rows are filled by a read from
// the drive; otherwise by the values the device holds.
void DeviceControlTab::fillTableValues(int index, bool fromDrive) {
    Device& device = scpiClient->dev(index);
    // The type is recorded before the catalogue check, so it matches the rows even when there are
    // none.
    currentTableType = device.type();
    if (!fillTableAttributes(typeText(device.type())))
        return;
    if (fromDrive) {
        requestAllParams(index);
        return;
    }
    // Values are matched by parameter name, and every row has its Value item from
    // fillTableAttributes.
    for (int r = 0; r < ui->tw_parameters->rowCount(); ++r)
        ui->tw_parameters->item(r, ValueColumn)
            ->setText(device.getParamValue(cellText(r, NameColumn)));
}

// Empty for a cell with no item.
QString DeviceControlTab::cellText(int row, int column) const {
    const QTableWidgetItem* item = ui->tw_parameters->item(row, column);
    return item ? item->text() : QString();
}

// "HEX" in the Format column makes a hex row, a '.' in the range a float row, and anything else a
// decimal row.
ParamType DeviceControlTab::rowType(int row) const {
    if (cellText(row, FormatColumn) == QLatin1String("HEX"))
        return ParamType::Hex;
    if (cellText(row, RangeColumn).contains(QLatin1Char('.')))
        return ParamType::Float;
    return ParamType::Dec;
}

// Every row with that name is set; an unknown name changes nothing.
void DeviceControlTab::update_parameter(const QString& name, const QString& value) {
    for (int r = 0; r < ui->tw_parameters->rowCount(); ++r)
        if (cellText(r, NameColumn) == name)
            if (QTableWidgetItem* item = ui->tw_parameters->item(r, ValueColumn))
                item->setText(value);
}

// The first row with that name answers; a name with no row throws.
QString DeviceControlTab::get_parameter_value(const QString& name) const {
    for (int r = 0; r < ui->tw_parameters->rowCount(); ++r)
        if (cellText(r, NameColumn) == name)
            return cellText(r, ValueColumn);
    throw std::runtime_error("undefined parameter name");
}

// The first axis of the client that lists the current device among its linked devices, compared by
// address; no device, no client or no such axis throws.
QString DeviceControlTab::get_paired_axis_name() const {
    const Device* device = current_device();
    ScpiClient* const client = scpiClient;
    if (device && client) {
        for (const std::unique_ptr<Axis>& axis : client->axes())
            for (const Device* linked : axis->linked_devices())
                if (linked == device)
                    return axis->name();
    }
    throw std::runtime_error("axis not found");
}

// The stand's record of the paired axis is found by name; the paired-axis lookup's exception
// passes through, and a name with no record throws too.
PulseCalcSettings DeviceControlTab::get_gear_settings() const {
    const QString name = get_paired_axis_name();
    if (stand_)
        for (const std::shared_ptr<AxisRecord>& record : stand_->axes())
            if (record && record->name() == name)
                return record->calcSettings();
    throw std::runtime_error("axis not found");
}

// ------------------------------------------------------------ editing

void DeviceControlTab::checkEditedValue() {
    // Connected to the delegate's closeEditor, so the current row is taken as the one just edited,
    // and its text is already in the cell.
    const Device* device = current_device();
    const int row = ui->tw_parameters->currentRow();
    QTableWidgetItem* cell = row < 0 ? nullptr : ui->tw_parameters->item(row, ValueColumn);
    if (!device || !cell)
        return;
    const QString typed = cell->text();
    // An empty cell stays empty: opening and leaving its editor is no value.
    if (typed.trimmed().isEmpty())
        return;
    const bool hex = cellText(row, FormatColumn) == QLatin1String("HEX");
    const QString range = cellText(row, RangeColumn);
    const QString stored = device->getParamValue(cellText(row, NameColumn));

    double min = 0.0;
    double max = 0.0;
    // A range that does not parse leaves the typed text as it is.
    if (!ConfigManager::getRangeValues(range, min, max, hex))
        return;
    double value = 0.0;
    double old = 0.0;
    bool ok = false;
    // Text that does not parse reads as 0. E.g. a decimal row bounded 0 and 100 with "150" typed
    // clamps to 100, shows "100" and a note; if the device holds "100", tableChanged is not set.
    if (hex) {
        value = double(typed.toLongLong(&ok, 16));
        old = double(stored.toLongLong(&ok, 16));
    } else {
        value = typed.toDouble(&ok);
        old = stored.toDouble(&ok);
    }
    const double typedValue = value;
    // std::clamp needs min not above max, which the parsed range has to give.
    value = std::clamp(value, min, max);

    if (hex)
        cell->setText(QString::number(qlonglong(value), 16).toUpper());
    else
        cell->setText(QString::number(value, 'f', range.contains(QLatin1Char('.')) ? 2 : 0));
    // The cell no longer shows what was typed: say why.
    if (value != typedValue)
        showStatusNote(this, tr("%1: %2 is outside %3, set to %4")
                                 .arg(cellText(row, NameColumn), quote_field(typed.trimmed()),
                                      range, cell->text()));
    // The comparison is with the device's stored value, not with the cell's text before the edit.
    if (value != old)
        tableChanged = true;
}

// The rows are rebuilt first if they were built for another type, so the defaults land in rows of
// this device's catalogue.
void DeviceControlTab::on_pb_setParamsToDefaultClicked() {
    Device* device = current_device();
    if (!device)
        return;
    if (currentTableType != device->type()) {
        fillTableAttributes(typeText(device->type()));
        currentTableType = device->type();
    }
    const ParametersTable* catalogue = catalogueFor(typeText(device->type()));
    if (!catalogue)
        return;
    static const QRegularExpression zerosOnly(QStringLiteral("^0*$"));
    static const QRegularExpression leadingZeros(QStringLiteral("^0*"));
    // Only rows that exist in both the table and the catalogue are filled.
    const int rows = std::min(ui->tw_parameters->rowCount(), int(catalogue->size()));
    for (int r = 0; r < rows; ++r) {
        // Zeros are trimmed from the front: "0000" and an empty default become "0", "0012" becomes
        // "12".
        QString value = catalogue->at(r).default_value;
        if (zerosOnly.match(value).hasMatch())
            value = QStringLiteral("0");
        else
            value.remove(leadingZeros);
        ui->tw_parameters->item(r, ValueColumn)->setText(value);
    }
}

// ------------------------------------------------------------ transfers

QString DeviceControlTab::deviceCaption(const QString& what, const Device& device) const {
    // E.g. "Read parameters from device " and a device named X give the caption with "X" in
    // quotes.
    return what + QLatin1Char('"') + device.name() + QLatin1Char('"');
}

// The dialog belongs to the window and is set up again for each transfer; UniqueConnection stops a
// second connection from being added each time.
void DeviceControlTab::openLoadingDialog(const QString& caption) {
    mainwindow->setupLoadingMsg(caption);
    // Once per dialog; the dialog is the window's and outlives the page's
    // transfers.
    connect(mainwindow->loadingMsg, &QProgressDialog::canceled, this,
            &DeviceControlTab::on_cancelLoading, Qt::UniqueConnection);
}

// The written note waits for 100 percent with the transfer idle, so it appears once, after the
// last acknowledgement.
void DeviceControlTab::showProgress(int percent) {
    // At 100 the dialog hides itself.
    if (mainwindow && mainwindow->loadingMsg)
        mainwindow->loadingMsg->setValue(percent);
    // The last acknowledgement of a write is in.
    if (percent >= 100 && !writtenNote.isEmpty() && !transfer->busy()) {
        showStatusNote(this, writtenNote);
        writtenNote.clear();
    }
}

// Unsaved edits are only overwritten after the engineer confirms; confirming clears tableChanged
// before the read starts.
void DeviceControlTab::on_pb_readAllParamsClicked() {
    const int index = current_device_no();
    if (transfer->busy() || !current_device())
        return;
    if (tableChanged) {
        QMessageBox* confirm = mainwindow->actionConfirmMsg;
        confirm->setText(
            QCoreApplication::translate("MainWindow", "Do you want to overwrite your changes?"));
        if (confirm->exec() != QMessageBox::Yes)
            return;
        tableChanged = false;
    }
    requestAllParams(index);
}

// Nothing starts while a transfer runs, for an index out of the list, or for a type with no or an
// empty catalogue; names are read in catalogue order.
void DeviceControlTab::requestAllParams(int index) {
    ScpiClient* const client = scpiClient;
    if (transfer->busy() || !client || index < 0 || size_t(index) >= client->devs().size())
        return;
    const Device& device = client->dev(index);
    const ParametersTable* catalogue = catalogueFor(typeText(device.type()));
    if (!catalogue || catalogue->isEmpty())
        return;
    QStringList names;
    for (const ParameterRecord& record : *catalogue)
        names << record.name;
    openLoadingDialog(deviceCaption(tr("Read parameters from device "), device));
    transfer->read(index, names);
}

// Every loaded parameter goes to the transfer, which decides what to report.
void DeviceControlTab::on_devParamLoaded(int dev, const QString& name, const QString& value) {
    transfer->paramLoaded(dev, name, value);
}

// Values of a device not shown are ignored; otherwise only the first row with that name is set.
void DeviceControlTab::showReadValue(int dev, const QString& name, const QString& value) {
    if (dev != current_device_no())
        return;
    for (int r = 0; r < ui->tw_parameters->rowCount(); ++r)
        if (cellText(r, NameColumn) == name) {
            ui->tw_parameters->item(r, ValueColumn)->setText(value);
            return;
        }
}

// The status flag is not used; the transfer is only told that the status came.
void DeviceControlTab::on_sysStatusLoaded(bool) {
    transfer->statusLoaded();
}

// Returns true when the row was added to rows. Empty values are skipped silently; refusals are
// listed once per name or entry.
bool DeviceControlTab::takeRow(int row, QList<RowToWrite>& rows, RefusedRows& refused) const {
    const QString name = cellText(row, NameColumn);
    const QString value = cellText(row, ValueColumn);
    if (value.isEmpty())
        return false;
    const ParamType type = rowType(row);
    if (!value_fits_format(value, type == ParamType::Hex)) {
        if (!refused.format.contains(name))
            refused.format << name;
        return false;
    }
    // A value the drive cannot take (a file's, or one stored before) is not
    // sent: the range is the one a typed value is clamped to.
    const QString range = cellText(row, RangeColumn);
    if (!value_in_range(value, range, type == ParamType::Hex)) {
        const QString entry =
            QStringLiteral("%1 = %2 (%3)").arg(name, quote_field(value, 20), range);
        if (!refused.range.contains(entry))
            refused.range << entry;
        return false;
    }
    rows.append({name, value, type});
    return true;
}

// If any row was refused, only the reasons are shown and nothing is sent, whatever the other rows
// hold.
void DeviceControlTab::writeRows(const QList<RowToWrite>& rows, const RefusedRows& refused) {
    // All or nothing: a drive left with half of a set of values is in a
    // state nobody chose.
    if (!refused.isEmpty()) {
        QStringList lines;
        if (!refused.format.isEmpty())
            lines << tr("Not written, the value does not fit the parameter's format: %1")
                         .arg(refused.format.join(", "));
        if (!refused.range.isEmpty())
            lines << tr("Not written, the value is outside the parameter's range: %1")
                         .arg(refused.range.join(", "));
        mainwindow->showErrorMsg(lines.join('\n'));
        return;
    }
    const int index = current_device_no();
    const Device* device = current_device();
    if (rows.isEmpty() || !device || transfer->busy())
        return;
    // One row gives a note naming the parameter, its value and the device; more give the device
    // and the row count.
    writtenNote = rows.size() == 1
                      ? tr("%1 = %2 written to %3").arg(rows[0].name, rows[0].value, device->name())
                      : tr("Parameters written to %1: %2").arg(device->name()).arg(rows.size());
    openLoadingDialog(deviceCaption(tr("Write parameters to device "), *device));
    // If the transfer does not start, the note is cleared so no later progress shows it.
    if (!transfer->write(index, rows))
        writtenNote.clear();
}

// The rows always show the selected device's catalogue; should they not,
// nothing of them goes to this device.
bool DeviceControlTab::rowsShowCatalogueOf(const Device& device) const {
    // The type recorded when the rows were built decides; a mismatch is logged and nothing is
    // written.
    if (currentTableType == device.type())
        return true;
    vyrn::fprintln("Device control: the rows are not those of device {}",
                   device.name().toStdString());
    return false;
}

// All rows go through takeRow; tableChanged clears only when something was handed over and nothing
// was refused.
void DeviceControlTab::on_pb_writeAllParamsClicked() {
    const Device* device = current_device();
    if (transfer->busy() || !device)
        return;
    if (!rowsShowCatalogueOf(*device))
        return;
    QList<RowToWrite> rows;
    RefusedRows refused;
    for (int r = 0; r < ui->tw_parameters->rowCount(); ++r)
        takeRow(r, rows, refused);
    writeRows(rows, refused);
    if (!rows.isEmpty() && refused.isEmpty())
        tableChanged = false;
}

// Each row in each selected range is taken; tableChanged is left as it is.
void DeviceControlTab::on_pb_writeSelectedParamClicked() {
    const Device* device = current_device();
    const QList<QTableWidgetSelectionRange> ranges = ui->tw_parameters->selectedRanges();
    if (transfer->busy() || !device || ranges.isEmpty())
        return;
    if (!rowsShowCatalogueOf(*device))
        return;
    QList<RowToWrite> rows;
    RefusedRows refused;
    for (const QTableWidgetSelectionRange& range : ranges)
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            takeRow(r, rows, refused);
    writeRows(rows, refused);
}

// The note is cleared so a write that timed out is never reported as written; the dialog is
// closed.
void DeviceControlTab::onParamRWTimeoutTimer() {
    writtenNote.clear();
    QString text = tr("Parameter read/write timeout. Check connection of device ");
    if (const Device* device = current_device())
        text += QLatin1Char('"') + device->name() + QLatin1Char('"');
    mainwindow->showErrorMsg(text);
    mainwindow->endLoadingMsg();
}

// Clearing the note first keeps a cancelled write from being reported when its progress reaches
// 100.
void DeviceControlTab::on_cancelLoading() {
    writtenNote.clear();
    transfer->cancel();
}

// ------------------------------------------------------------ files

void DeviceControlTab::on_pb_exportParamsClicked() {
    // The device's stored values are saved, not the table's cells, and the note gives the count
    // the device holds.
    const QString path = FileDialogs::get().getSaveFileName(
        this, tr("Save params file"), QStringLiteral("params.txt"), tr("Param files (*.txt)"));
    if (path.isEmpty())
        return;
    if (const Device* device = current_device())
        if (mainwindow->writeFile(path, device->exportParams()))
            showStatusNote(this, tr("Saved the parameters of %1 to %2: %3")
                                     .arg(device->name(), QFileInfo(path).fileName())
                                     .arg(device->getParamValuesCount()));
}

// An import is refused while a cancelled transfer's replies are still being stored.
void DeviceControlTab::on_pb_importParamsClicked() {
    if (transfer->draining())
        return;
    const QString path = FileDialogs::get().getOpenFileName(this, tr("Open params file"), QString(),
                                                            tr("Param files (*.txt)"));
    if (path.isEmpty())
        return;
    // A device or a FIFO is not opened, and no more than the bound is read:
    // the click must neither hold nor end the program.
    const UserFileBytes read = read_user_file(path, MaxParamsFileBytes);
    // A file that did not open gets its own message; other read errors are shown as the reader
    // gave them.
    if (!read.error.empty()) {
        if (user_file_did_not_open(read.kind))
            mainwindow->showErrorMsg(tr("Unable to open file, unknown error."));
        else
            mainwindow->showErrorMsg(
                tr("Parameters file not read: %1").arg(QString::fromStdString(read.error)));
        return;
    }
    // An empty file or no selected device changes nothing, without a message.
    Device* device = current_device();
    if (read.bytes.isEmpty() || !device)
        return;
    const std::string text = user_text_refusal(read.bytes);
    if (!text.empty()) {
        mainwindow->showErrorMsg(
            tr("Parameters file not read: %1").arg(QString::fromStdString(text)));
        return;
    }
    // Every line is checked before anything is stored: a file for another
    // drive, or with a value the drive cannot take, changes nothing. The
    // text is decoded once, line by line, and what is stored is what was
    // checked.
    const ParametersTable* catalogue = catalogueFor(typeText(device->type()));
    // With no catalogue for the type, the check is given an empty table.
    const ParamsFileCheck check =
        check_params_file_utf8(read.bytes, catalogue ? *catalogue : ParametersTable());
    switch (check.problem) {
    case ParamsFileCheck::None:
        break;
    case ParamsFileCheck::Syntax:
        mainwindow->showErrorMsg(tr("Parameters file parsing error"));
        return;
    case ParamsFileCheck::Shape:
        mainwindow->showErrorMsg(
            tr("Parameters file refused, line %1: \"%2\" is not a name, one space and a value")
                .arg(check.line)
                .arg(quote_field(check.text)));
        return;
    case ParamsFileCheck::UnknownName:
        mainwindow->showErrorMsg(
            tr("Parameters file refused, line %1: \"%2\" is not a parameter of this drive")
                .arg(check.line)
                .arg(quote_field(check.name)));
        return;
    case ParamsFileCheck::Repeated:
        mainwindow->showErrorMsg(
            tr("Parameters file refused, line %1: %2 is given again (first on line %3)")
                .arg(check.line)
                .arg(check.name)
                .arg(check.firstLine));
        return;
    case ParamsFileCheck::ValueMismatch:
        mainwindow->showErrorMsg(
            tr("Parameters file refused, line %1: the value \"%2\" of %3 is not %4")
                .arg(check.line)
                .arg(quote_field(check.value), check.name, check.format));
        return;
    case ParamsFileCheck::OutOfRange:
        mainwindow->showErrorMsg(
            tr("Parameters file refused, line %1: the value \"%2\" of %3 is outside its range %4")
                .arg(check.line)
                .arg(quote_field(check.value), check.name, check.interval));
        return;
    }
    // What is stored is what was checked: the same decoded text, read once.
    const int count = check.values.size();
    device->replaceParams(check.values);
    // The rows are refilled from the device, so they show exactly what was stored.
    fillTableValues(current_device_no(), false);
    showStatusNote(this, tr("Read the parameters for %1 from %2: %3")
                             .arg(device->name(), QFileInfo(path).fileName())
                             .arg(count));
}

// ------------------------------------------------------------ load encoder

void DeviceControlTab::on_loadEncoderMasterClicked() {
    // An exception from building or showing the dialog is shown in a box instead of passing up.
    try {
        // Top-level and not waited for; it deletes itself when closed and
        // goes with this page.
        auto* dialog = new LoadEncoderMaster(this);
        dialog->show();
    } catch (const std::exception& e) {
        QMessageBox box;
        box.setText(QStringLiteral("Какая-то ошибка?\r\n") + QString::fromUtf8(e.what()));
        box.exec();
    }
}
