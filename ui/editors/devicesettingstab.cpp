/*
 * Runs the device settings page: a list with one row per device held by the stand plus a trailing
 * adder row, and a form showing the selected device. A row change reaches
 * on_lw_devicesList_currentRowChanged, which fills the fields with their signals blocked, enables
 * only the inputs that the kind uses, and docks the ServoTypeA option widget in the slot layout
 * when that kind is shown. on_deviceEditingFinished uses sender() to tell which field finished,
 * and writes into the record fetched by row index. Row buttons go to on_DevsListButtonClicked,
 * which adds or deletes devices. List row i and stand device i must stay aligned.
 */
#include "devicesettingstab.h"

#include "ui_configlistitem.h"
#include "ui_devicesettings_mitsuservo.h"
#include "ui_devicesettingstab.h"

#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <vyrn/print.h>

#include "model/DeviceRecord.h"
#include "model/RaiiSignalBlocker.h"
#include "link/RemoteStand.h"
#include "axissettingstab.h"
#include "configlistitem.h"
#include "editor_inputs.h"

// Builds both forms. The ServoTypeA option widget starts unparented and hidden, and joins the page
// only when set_ui_to_slot puts it in slot_layout.
DeviceSettingsTab::DeviceSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client,
                                     QWidget* parent)
    : ApplicationTab(parent), ui(new Ui::DeviceSettingsTab),
      ui_mitsuServo_A(new Ui::DeviceSettings_MitsuServo), wdg_mitsuServo_A(new QWidget), _mw(mw),
      _stand(stand), _client(client) {
    ui->setupUi(this);
    // At most the option widget ever sits in this layout: set_ui_to_slot adds it and
    // unbind_all_layout_widgets takes it out.
    slot_layout = new QVBoxLayout(ui->device_type_slot);
    ui_mitsuServo_A->setupUi(wdg_mitsuServo_A);
    wdg_mitsuServo_A->hide();
    // Names may hold only ASCII letters, digits and underscores, or be empty, so "axis 1" cannot
    // be typed. The validator is parented to the line edit and goes with it.
    ui->le_deviceName->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[a-zA-Z0-9_]*"), ui->le_deviceName));

    // The kind box is filled after this connection, so its first addItem moves the index from -1
    // to 0 and calls on_deviceEditingFinished. The list is still empty then, so the current row is
    // -1 and that call returns at once.
    connect(ui->cb_servoType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceSettingsTab::on_deviceEditingFinished);
    // Spin boxes report only a finished edit (Enter or focus loss), so stepping through values
    // writes nothing until the user leaves the box.
    connect(ui->sb_servoAddr, &QSpinBox::editingFinished, this,
            &DeviceSettingsTab::on_deviceEditingFinished);
    connect(ui->sb_axisAddr, &QSpinBox::editingFinished, this,
            &DeviceSettingsTab::on_deviceEditingFinished);
    connect(ui->le_deviceName, &QLineEdit::editingFinished, this,
            &DeviceSettingsTab::on_deviceEditingFinished);
    connect(ui->le_prefix, &QLineEdit::editingFinished, this,
            &DeviceSettingsTab::on_deviceEditingFinished);
    // clicked comes only from the user, never from setChecked, so loading a record into these
    // boxes writes nothing back.
    connect(ui_mitsuServo_A->cb_update_limit_switches, &QCheckBox::clicked, this,
            &DeviceSettingsTab::on_deviceEditingFinished);
    connect(ui_mitsuServo_A->cb_powerOffPeriodicalCompensationEnabled, &QCheckBox::clicked, this,
            &DeviceSettingsTab::on_deviceEditingFinished);
    connect(ui->lw_devicesList, &QListWidget::currentRowChanged, this,
            &DeviceSettingsTab::on_lw_devicesList_currentRowChanged);

    // The box index is the kind; Unknown has no entry.
    for (int kind = 0; kind < static_cast<int>(DeviceType::Unknown); ++kind)
        ui->cb_servoType->addItem(
            DeviceRecord::deviceTypeToHumanReadableString(static_cast<DeviceType>(kind)));
}

DeviceSettingsTab::~DeviceSettingsTab() {
    // A field that loses the focus as the page goes reports a finished edit,
    // which must not reach the half-destroyed page.
    elementsBlockSignal(true);
    // Removing rows could change the current row, and the row handler reads the ui being torn
    // down.
    ui->lw_devicesList->blockSignals(true);
    // elementsBlockSignal leaves this box out, so it is blocked on its own here.
    ui_mitsuServo_A->cb_update_limit_switches->blockSignals(true);
    // It may sit in the slot (then a child of it) or not; deleting it here
    // takes it out of its parent either way.
    delete wdg_mitsuServo_A;
    // uic-generated classes only hold pointers, so deleting them frees no widget; the widgets go
    // with their parents.
    delete ui_mitsuServo_A;
    delete ui;
}

void DeviceSettingsTab::setAxisSettingsTab(AxisSettingsTab* tab) {
    // Kept in a QPointer, so an axis page destroyed later reads as null and refreshAxisDeviceLists
    // skips it.
    _axisTab = tab;
}

void DeviceSettingsTab::setConfigEditControlsEnabled(bool enabled) {
    // Enabling here enables every input whatever the kind; the next row change narrows this
    // through updateDevOptionsAvailability.
    ui->le_deviceName->setEnabled(enabled);
    ui->sb_axisAddr->setEnabled(enabled);
    ui->sb_servoAddr->setEnabled(enabled);
    ui->cb_servoType->setEnabled(enabled);
    ui->le_prefix->setEnabled(enabled);
    ui_mitsuServo_A->cb_powerOffPeriodicalCompensationEnabled->setEnabled(enabled);
}

void DeviceSettingsTab::update_config() {
    ui->retranslateUi(this);
}

ConfigListItem* DeviceSettingsTab::get_current_item() const {
    // Yields null both when no row is current and when the current item is not a ConfigListItem.
    return dynamic_cast<ConfigListItem*>(ui->lw_devicesList->currentItem());
}

int DeviceSettingsTab::currentListRow() const {
    return ui->lw_devicesList->currentRow();
}

int DeviceSettingsTab::rowCount() const {
    return ui->lw_devicesList->count();
}

void DeviceSettingsTab::setCurrentListRow(int row) {
    // With 3 devices the count is 4, so rows 0 to 3 are accepted (3 being the adder); -1 and 4 are
    // ignored.
    if (row >= 0 && row < ui->lw_devicesList->count())
        ui->lw_devicesList->setCurrentRow(row);
}

// --- the list ---

void DeviceSettingsTab::config_file_parsing_finished(
    const QVector<std::shared_ptr<DeviceRecord>>& devices) {
    // Without the blocker, each takeItem and addItem could fire currentRowChanged and fill the
    // fields from a half-built list.
    RaiiSignalBlocker blocker(ui->lw_devicesList);
    // A row's button click may still be on the stack below (a delete
    // question is open while a configuration arrives): old rows go only
    // once control is back in the event loop.
    QListWidget* list = ui->lw_devicesList;
    while (list->count() > 0) {
        // takeItem only unlinks the item; the loop owns it from here. Taking from the end avoids
        // shifting the remaining rows.
        QListWidgetItem* item = list->takeItem(list->count() - 1);
        if (auto* row = dynamic_cast<ConfigListItem*>(item))
            row->deleteLater();
        else
            delete item;
    }
    // A null entry gets no row.
    for (const auto& device : devices)
        if (device)
            add_device_item(*device);
    // The adder always comes last, so n devices give n+1 rows.
    add_adder_item();
    // No row is current: what the fields showed may belong to no device now.
    showNoDevice();
}

void DeviceSettingsTab::showNoDevice() {
    // Passing wdg_mitsuServo_A also empties its check boxes, because clearInputs walks each
    // widget's children.
    clearInputs({ui->le_deviceName, ui->sb_servoAddr, ui->sb_axisAddr, ui->le_prefix,
                 ui->cb_servoType, wdg_mitsuServo_A});
    setConfigEditControlsEnabled(false);
    // The MR-J4-A options leave with the kind they belong to.
    unbind_all_layout_widgets();
}

ConfigListItem* DeviceSettingsTab::make_row(ConfigListItem* row) {
    // Every row, device or adder, routes its button here; the bool it sends tells the two apart.
    connect(row, &ConfigListItem::buttonClicked, this,
            &DeviceSettingsTab::on_DevsListButtonClicked);
    return row;
}

ConfigListItem* DeviceSettingsTab::add_device_item(const DeviceRecord& device) {
    auto* row = make_row(new ConfigListItem(device, this));
    ui->lw_devicesList->addItem(row);
    // The row's own widget is what the list cell shows.
    ui->lw_devicesList->setItemWidget(row, row->getWidget());
    return row;
}

void DeviceSettingsTab::add_adder_item() {
    auto* row = make_row(new ConfigListItem(this));
    ui->lw_devicesList->addItem(row);
    ui->lw_devicesList->setItemWidget(row, row->getWidget());
}

void DeviceSettingsTab::on_lw_devicesList_currentRowChanged(int row) {
    // When the list has lost its current row, the code tries row 0, which re-enters this handler
    // with 0 if any row exists. Only an empty list leaves -1 and an empty form.
    if (row == -1) {
        ui->lw_devicesList->setCurrentRow(0);
        if (ui->lw_devicesList->currentRow() == -1)
            showNoDevice();
    } else if (row < _stand->devices().size()) {
        const std::shared_ptr<DeviceRecord> device = _stand->getDeviceData(row);
        if (device) {
            // Without blocking, the kind box's index change would reach on_deviceEditingFinished
            // before the other fields were loaded. That handler would then write the previous
            // device's axis address into this record.
            elementsBlockSignal(true);
            const DeviceType kind = device->type();
            // Unknown has no box entry, so -1 leaves the box empty. Any other kind's value equals
            // its box index, by the constructor's fill order.
            ui->cb_servoType->setCurrentIndex(kind == DeviceType::Unknown ? -1
                                                                          : static_cast<int>(kind));
            // Only the fields of this kind are loaded. The rest keep the previous device's values
            // but are disabled just below. default covers the servo kinds and Unknown.
            switch (kind) {
            case DeviceType::Sync:
            case DeviceType::SimulatorSync:
                ui->sb_axisAddr->setValue(device->axisAddress());
                break;
            case DeviceType::MovrixCnc:
                ui->le_prefix->setText(device->prefix());
                break;
            default:
                ui->sb_servoAddr->setValue(device->rs485address());
                ui_mitsuServo_A->cb_powerOffPeriodicalCompensationEnabled->setChecked(
                    device->powerOffPeriodicalCompensationEnabled());
                ui_mitsuServo_A->cb_update_limit_switches->setChecked(
                    device->limitSwitchUpdatesEnabled());
                break;
            }
            ui->le_deviceName->setText(device->name());
            // Enables only the inputs this kind uses.
            updateDevOptionsAvailability(kind);
            elementsBlockSignal(false);
        } else {
            // A null record at a device index shows an empty form instead of stale values.
            vyrn::println("DeviceSettingsTab: no device record at row ", row);
            showNoDevice();
        }
    } else {
        // The adder: an edit here would reach no device.
        showNoDevice();
    }
    // This runs on every path. After showNoDevice the box index is -1, so the slot stays empty.
    update_ui_for_choisen_type();
}

void DeviceSettingsTab::updateDevOptionsAvailability(DeviceType kind) {
    // Starts from all disabled; name and kind are always editable, and the switch adds the inputs
    // of the kind.
    setConfigEditControlsEnabled(false);
    ui->le_deviceName->setEnabled(true);
    ui->cb_servoType->setEnabled(true);
    switch (kind) {
    case DeviceType::ServoTypeA:
    case DeviceType::ServoTypeB:
    case DeviceType::Simulator:
    case DeviceType::KollmServo:
        ui->sb_servoAddr->setEnabled(true);
        ui_mitsuServo_A->cb_powerOffPeriodicalCompensationEnabled->setEnabled(true);
        break;
    case DeviceType::Sync:
    case DeviceType::SimulatorSync:
        ui->sb_axisAddr->setEnabled(true);
        break;
    case DeviceType::MovrixCnc:
        ui->le_prefix->setEnabled(true);
        break;
    // With Unknown only name and kind are editable, so a new "unnamed" device needs a kind before
    // any address can be entered.
    case DeviceType::Unknown:
        break;
    }
}

void DeviceSettingsTab::update_ui_for_choisen_type() {
    vyrn::println("update_ui_for_choisen_type");
    // Empties the slot first, so switching away from ServoTypeA hides the option widget.
    unbind_all_layout_widgets();
    // The box index can be compared with the enum value only because the index is the kind.
    if (ui->cb_servoType->currentIndex() == static_cast<int>(DeviceType::ServoTypeA))
        set_ui_to_slot(wdg_mitsuServo_A);
}

void DeviceSettingsTab::set_ui_to_slot(QWidget* widget) {
    vyrn::println("set_ui_to_slot");
    widget->show();
    // addWidget reparents the widget to device_type_slot, so from its first docking on it is that
    // widget's child.
    slot_layout->addWidget(widget);
}

void DeviceSettingsTab::unbind_all_layout_widgets() {
    // takeAt returns null once the layout is empty. Taking an item does not delete its widget: the
    // widget is hidden and stays parented, and only the layout item wrapper is deleted.
    while (QLayoutItem* item = slot_layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->hide();
        delete item;
    }
}

void DeviceSettingsTab::elementsBlockSignal(bool block) {
    // These are the six inputs whose signals loading a record would trigger; the limit-switch box
    // relies on clicked instead.
    ui->cb_servoType->blockSignals(block);
    ui->sb_servoAddr->blockSignals(block);
    ui->sb_axisAddr->blockSignals(block);
    ui->le_deviceName->blockSignals(block);
    ui->le_prefix->blockSignals(block);
    ui_mitsuServo_A->cb_powerOffPeriodicalCompensationEnabled->blockSignals(block);
}

// --- editing ---

void DeviceSettingsTab::on_deviceEditingFinished() {
    const int row = ui->lw_devicesList->currentRow();
    // Edits reach only a device row; with the adder current or no row current, nothing is written.
    if (row < 0 || row >= _stand->devices().size())
        return;
    // Identifies the field that finished; it is null when the method is called directly.
    const QObject* from = sender();
    const std::shared_ptr<DeviceRecord> device = _stand->getDeviceData(row);
    if (!device)
        return;

    bool listsChanged = false;
    // Whichever field finished: record and field always agree on it.
    device->setAxisAddress(static_cast<unsigned char>(ui->sb_axisAddr->value()));
    if (from == ui->le_deviceName) {
        device->setName(ui->le_deviceName->text());
        // Names appear in the axis page's device lists, which therefore need a refill.
        listsChanged = true;
    }
    if (from == ui->sb_axisAddr) {
        device->setAxisAddress(static_cast<unsigned char>(ui->sb_axisAddr->value()));
    } else if (from == ui->cb_servoType) {
        // An index of -1 (empty box) maps to Unknown; any other index is the kind's value, so 0
        // gives kind 0.
        const int index = ui->cb_servoType->currentIndex();
        const DeviceType kind = index < 0 ? DeviceType::Unknown : static_cast<DeviceType>(index);
        updateDevOptionsAvailability(kind);
        device->setType(kind);
        listsChanged = true;
    } else if (from == ui->sb_servoAddr) {
        device->setRs485address(static_cast<unsigned char>(ui->sb_servoAddr->value()));
    } else if (from == ui->le_prefix) {
        device->setPrefix(ui->le_prefix->text());
    } else if (from == ui_mitsuServo_A->cb_powerOffPeriodicalCompensationEnabled) {
        // The switch is stored together with CompensationPeriod (8388608).
        device->setPowerOffPeriodicalCompensation(
            ui_mitsuServo_A->cb_powerOffPeriodicalCompensationEnabled->isChecked(),
            CompensationPeriod);
    } else if (from == ui_mitsuServo_A->cb_update_limit_switches) {
        device->setLimitSwitchUpdates(ui_mitsuServo_A->cb_update_limit_switches->isChecked());
    }
    // The record goes back into the stand at the same index it was read from.
    _stand->setDeviceData(row, device);
    if (listsChanged)
        refreshAxisDeviceLists();
    // Refreshes the row's label from the updated record.
    if (ConfigListItem* item = get_current_item())
        item->setFieldData(*device);
}

void DeviceSettingsTab::refreshAxisDeviceLists() {
    if (_axisTab)
        _axisTab->updateAxisAssignCtrl(_stand->servo_devices(), _stand->scan_devices(),
                                       _stand->cnc_devices());
}

// --- adding and deleting ---

void DeviceSettingsTab::on_DevsListButtonClicked(bool addNew) {
    QListWidget* list = ui->lw_devicesList;
    if (addNew) {
        // A new device starts as Unknown with the translated name "unnamed".
        const DeviceRecord device(tr("unnamed"), DeviceType::Unknown);
        // The record is appended, so its row is the last before the adder.
        auto* row = make_row(new ConfigListItem(device, this));
        // Inserting at count-1 keeps the adder last. With 2 devices the count is 3, so the new row
        // lands at 2, the same index the stand appends to.
        list->insertItem(list->count() - 1, row);
        list->setItemWidget(row, row->getWidget());
        // The new row is not made current; the selection stays where it was.
        _stand->addNewDevice(device);
        refreshAxisDeviceLists();
        return;
    }

    // The question below runs its own event loop, in which a rebuild can delete this row through
    // deleteLater; the QPointer then reads null.
    QPointer<ConfigListItem> item = qobject_cast<ConfigListItem*>(sender());
    // A sender that is not a row in this list gives -1.
    const int row = item ? list->row(item) : -1;
    if (row < 0 || row >= _stand->devices().size())
        return;
    const QString name = item->getUi()->l_Name->text();
    const auto answer = QMessageBox::question(
        this, QString(), tr("Do you want to delete device") + " \"" + name + "\"?",
        QMessageBox::Yes | QMessageBox::No);
    // Anything but Yes, including closing the box, keeps the device.
    if (answer != QMessageBox::Yes)
        return;
    // The list may have been rebuilt while the question was open; then the
    // row no longer stands for the device that was asked about.
    if (!item || list->row(item) != row)
        return;
    // Deleting from the stand before taking the row keeps the list and stand indices aligned when
    // the signals flow again.
    _stand->deleteDevice(row);
    // Remembered to tell afterwards whether the removal moved the current row.
    const int before = list->currentRow();
    {
        // Blocked so removing the row does not reload the fields mid-removal; the reload happens
        // explicitly below.
        RaiiSignalBlocker blocker(list);
        list->takeItem(row);
    }
    // This row's button click is still being handled.
    item->deleteLater();
    // The fields follow the row now current, from the project as it is now.
    if (before == row || list->currentRow() != before)
        on_lw_devicesList_currentRowChanged(list->currentRow());
    // Deleting a device changes the axis page's device lists.
    refreshAxisDeviceLists();
}
