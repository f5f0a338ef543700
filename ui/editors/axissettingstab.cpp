/*
 * Runs the axis page: a list of the stand's axes, one ConfigListItem per axis plus a last adder
 * row, beside an editor shown as the old-API or the modern-API widget. Choosing a row fills the
 * editor from stand->getAxisData. Edit unlocks it, and Apply writes the editor back into the
 * record through applyOldApiAxisEdit or applyModernApiAxisEdit, then into the stand and the row.
 * Adding runs a nested event loop until Apply or Cancel, with _addNewAxisMode 1 while the API is
 * chosen. Deleting asks in a modal box. Device lists are rebuilt from the stand with "None" last,
 * and the index-to-device mapping depends on that order.
 */
#include "axissettingstab.h"

#include "ui_axissettingstab.h"
#include "ui_configlistitem.h"
#include "ui_modernapiaxiswidget.h"
#include "ui_oldapiaxiswidget.h"

#include <QEventLoop>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <vyrn/print.h>

#include "model/AxisRecord.h"
#include "model/DeviceRecord.h"
#include "model/ModernApiAxis.h"
#include "model/OldApiAxis.h"
#include "model/RaiiSignalBlocker.h"
#include "link/RemoteStand.h"
#include "configlistitem.h"
#include "editor_inputs.h"
#include "ui/tools/mechanicalgearcalc.h"
#include "modernapiaxiswidget.h"
#include "oldapiaxiswidget.h"
#include "subaxessettings.h"

namespace {

// The entry at `index` of a device list made by updateAxisAssignCtrl stands
// for devs[index]; the last entry ("None") and no entry stand for nothing.
std::shared_ptr<DeviceRecord> deviceAt(const QComboBox& list,
                                       const QVector<std::shared_ptr<DeviceRecord>>& devs) {
    const int index = list.currentIndex();
    // Gives null for -1 from an empty list, for the "None" entry and for an index past devs.
    // Example: with 2 devices and 3 entries, index 2 is "None".
    if (index < 0 || index >= devs.size() || index == list.count() - 1)
        return nullptr;
    return devs[index];
}

void selectLast(QComboBox& list) {
    // On an empty list this is -1, which leaves no entry selected.
    list.setCurrentIndex(list.count() - 1);
}

} // namespace

AxisSettingsTab::AxisSettingsTab(MainWindow* mw, RemoteStand* remoteStand, ScpiClient* scpiclient)
    : ApplicationTab(nullptr), mainwindow(mw), stand(remoteStand), scpiClient(scpiclient),
      ui(new Ui::AxisSettingsTab) {
    ui->setupUi(this);

    // Both editors stay in the layout; showEditorOf keeps exactly one of them visible.
    oldApiAxisWidget = new OldApiAxisWidget(this);
    modernApiAxisWidget = new ModernApiAxisWidget(this);
    // Letters, digits and underscores only; the empty name also passes.
    ui->le_axisName_2->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[a-zA-Z0-9_]*"), ui->le_axisName_2));
    ui->editorsLayout->addWidget(oldApiAxisWidget, 2);
    ui->editorsLayout->addWidget(modernApiAxisWidget, 2);

    // The API combo's indexes are the AxisApiType values, and the rest of the page relies on that.
    ui->cb_axisApiType->setCurrentIndex(static_cast<int>(_currentApi));
    // The API can be chosen only while a new axis is being added.
    ui->cb_axisApiType->setEnabled(false);

    // One box is reused for every delete confirmation.
    actionConfirmMsg = new QMessageBox(this);
    actionConfirmMsg->setIcon(QMessageBox::Question);
    actionConfirmMsg->setStandardButtons(QMessageBox::Yes | QMessageBox::No);

    // Both APIs' gear buttons open the same calculator.
    connect(oldApiAxisWidget->ui->pb_autoCalcPulses_2, &QPushButton::clicked, this,
            &AxisSettingsTab::handle_pb_autoCalcPulsesClicked);
    connect(modernApiAxisWidget->ui->btn_calc_gear, &QPushButton::clicked, this,
            &AxisSettingsTab::handle_pb_autoCalcPulsesClicked);
    connect(modernApiAxisWidget->ui->btn_subAxes_edit, &QPushButton::clicked, this,
            &AxisSettingsTab::handle_pb_ModernApiSubAxesClicked);
    connect(ui->lw_axesList_2, &QListWidget::currentRowChanged, this,
            &AxisSettingsTab::handle_lw_axesList_currentRowChanged);

    // Start with no axis shown and every editor locked until a row is chosen and Edit is pressed.
    modernApiAxisWidget->hide();
    oldApiAxisWidget->setEnabled(false);
    modernApiAxisWidget->setEnabled(false);
    ui->le_axisName_2->setEnabled(false);
    ui->cb_axisType_2->setEnabled(false);
    ui->pb_apply->setEnabled(false);
    ui->pb_edit->setEnabled(false);
}

AxisSettingsTab::~AxisSettingsTab() {
    delete ui;
    delete oldApiAxisWidget;
    delete modernApiAxisWidget;
}

void AxisSettingsTab::setConfigEditControlsEnabled(bool enabled) {
    // Edit needs a real axis row and no API choice under way.
    ui->pb_edit->setEnabled(enabled && axisRowCurrent() && _addNewAxisMode == 0);
}

bool AxisSettingsTab::axisRowCurrent() const {
    const int row = ui->lw_axesList_2->currentRow();
    // Rows past the last axis are the adder. Example: with 3 axes, row 3 is the adder and gives
    // false.
    return row >= 0 && row < stand->axes().size();
}

void AxisSettingsTab::showNoAxis() {
    clearInputs({ui->le_axisName_2, ui->cb_axisType_2, oldApiAxisWidget, modernApiAxisWidget});
    // The gear settings and sub-axes are reset too, so a dialog opened next does not start from
    // the previous axis.
    edited_gear_calc_settings = PulseCalcSettings();
    _subAxes.clear();
    oldApiAxisWidget->setEnabled(false);
    modernApiAxisWidget->setEnabled(false);
    ui->le_axisName_2->setEnabled(false);
    ui->cb_axisType_2->setEnabled(false);
}

void AxisSettingsTab::update_config() {
    retranslate();
}

void AxisSettingsTab::retranslate() {
    // retranslateUi covers only this page's form. The editors' "None" entries are added in code,
    // so their text is reset here.
    ui->retranslateUi(this);
    // "None" is the last entry of each device list (add_none_elements).
    for (QComboBox* list :
         {oldApiAxisWidget->ui->cb_axisDevicesAssign_2, oldApiAxisWidget->ui->cb_axisSyncDev_2,
          modernApiAxisWidget->ui->cb_scanApiDriver, modernApiAxisWidget->ui->cb_moveApiDriver})
        if (list->count() > 0)
            list->setItemText(list->count() - 1, tr("None"));
}

int AxisSettingsTab::currentListRow() const {
    return ui->lw_axesList_2->currentRow();
}

int AxisSettingsTab::rowCount() const {
    return ui->lw_axesList_2->count();
}

void AxisSettingsTab::setCurrentListRow(int row) {
    // Out-of-range rows such as -1 are ignored.
    if (row >= 0 && row < ui->lw_axesList_2->count())
        ui->lw_axesList_2->setCurrentRow(row);
}

// --- the list ---

void AxisSettingsTab::config_file_parsing_finished(
    const QVector<std::shared_ptr<AxisRecord>>& axes) {
    // The device lists are refreshed first, so the editors filled later find the device names.
    updateAxisAssignCtrl(stand->servo_devices(), stand->scan_devices(), stand->cnc_devices());

    RaiiSignalBlocker blocker(ui->lw_axesList_2);
    // A row's button may be the very click being handled further down the
    // stack (adding runs a local loop, deleting a modal box, and a
    // configuration can arrive during either): the old rows go only once
    // control is back in the event loop.
    QListWidget* list = ui->lw_axesList_2;
    // Rows are taken from the end. A ConfigListItem is deferred; any other item is deleted at
    // once.
    while (list->count() > 0) {
        QListWidgetItem* item = list->takeItem(list->count() - 1);
        if (auto* row = dynamic_cast<ConfigListItem*>(item))
            row->deleteLater();
        else
            delete item;
    }
    // A null record gets no row.
    for (const auto& axis : axes)
        if (axis)
            add_axis_item(axis);
    // The adder is always the last row.
    add_adder_item();
    // No row is current: an edit under way, and what the editors showed, may
    // belong to no axis now. A choice of a new axis's API goes on.
    if (_addNewAxisMode == 0)
        setEnabledForEdit(false);
    // The editors are cleared whatever the mode, since no row is current.
    showNoAxis();
}

ConfigListItem* AxisSettingsTab::make_row(ConfigListItem* row) {
    // Axis rows and the adder all report to one slot, which tells adding from deleting by the
    // flag.
    connect(row, &ConfigListItem::buttonClicked, this, &AxisSettingsTab::on_AxesListButtonClicked);
    return row;
}

ConfigListItem* AxisSettingsTab::add_axis_item(const std::shared_ptr<AxisRecord>& axis) {
    auto* row = make_row(new ConfigListItem(*axis, this));
    ui->lw_axesList_2->addItem(row);
    ui->lw_axesList_2->setItemWidget(row, row->getWidget());
    return row;
}

void AxisSettingsTab::add_adder_item() {
    auto* row = make_row(new ConfigListItem(this));
    ui->lw_axesList_2->addItem(row);
    ui->lw_axesList_2->setItemWidget(row, row->getWidget());
}

void AxisSettingsTab::handle_lw_axesList_currentRowChanged(int row) {
    if (row == -1) {
        // An emptied list tries row 0; when it stays at -1 there is no row at all and no axis is
        // shown.
        ui->lw_axesList_2->setCurrentRow(0);
        if (ui->lw_axesList_2->currentRow() == -1)
            showNoAxis();
        ui->pb_edit->setEnabled(false);
        return;
    }
    // Any row at or past the axis count is the adder.
    if (row >= stand->axes().size()) {
        // The adder: no axis to edit.
        showNoAxis();
        ui->pb_edit->setEnabled(false);
        ui->pb_cancel->setEnabled(false);
        return;
    }
    ui->pb_edit->setEnabled(true);
    ui->pb_cancel->setEnabled(true);
    const std::shared_ptr<AxisRecord> axis = stand->getAxisData(row);
    if (!axis) {
        vyrn::println("AxisSettingsTab: no axis record at row ", row);
        showNoAxis();
        return;
    }
    // A Common axis uses the modern editor; every other type uses the old one.
    if (axis->type() == AxisType::Common) {
        _currentApi = ModernApi;
        ui->cb_axisApiType->setCurrentIndex(ModernApi);
    } else {
        _currentApi = OldApi;
        ui->cb_axisApiType->setCurrentIndex(OldApi);
    }
    // The editor is made visible before it is filled.
    showEditorOf(_currentApi);
    fillWidgetsFromAxis(*axis);
}

void AxisSettingsTab::showEditorOf(AxisApiType api) {
    oldApiAxisWidget->setVisible(api == OldApi);
    modernApiAxisWidget->setVisible(api == ModernApi);
}

// --- editing states ---

void AxisSettingsTab::on_pb_edit_clicked() {
    setEnabledForEdit(true);
}

void AxisSettingsTab::on_pb_apply_clicked() {
    // While the API is being chosen, Apply only ends addNewAxis's loop, and that function builds
    // the record, so nothing is applied here.
    if (_addNewAxisMode == 0)
        applySettingsEditToAxis();
    setEnabledForEdit(false);
}

void AxisSettingsTab::on_pb_cancel_clicked() {
    // Cancel leaves the choice first, so addNewAxis finds _addNewAxisMode 0 after its loop and
    // adds nothing.
    if (_addNewAxisMode == 1)
        setAxisApiTypeChoosingMode(false);
    setEnabledForEdit(false);
}

void AxisSettingsTab::setEnabledForEdit(bool enabled) {
    ui->lw_axesList_2->setEnabled(!enabled);
    ui->pb_apply->setEnabled(enabled);
    oldApiAxisWidget->setEnabled(enabled);
    modernApiAxisWidget->setEnabled(enabled);
    ui->le_axisName_2->setEnabled(enabled);
    ui->cb_axisType_2->setEnabled(enabled);
    ui->pb_edit->setEnabled(!enabled && axisRowCurrent());
    // edited_axis is -1 outside editing, and the gear dialog then refuses to open.
    edited_axis = enabled ? ui->lw_axesList_2->currentRow() : -1;
}

void AxisSettingsTab::setAxisApiTypeChoosingMode(bool on) {
    _addNewAxisMode = on ? 1 : 0;
    if (on) {
        oldApiAxisWidget->hide();
        modernApiAxisWidget->hide();
    } else {
        showEditorOf(_currentApi);
    }
    ui->cb_axisApiType->setEnabled(on);
    ui->pb_edit->setEnabled(!on && axisRowCurrent());
    // Apply stays usable during the choice so that it can end it.
    ui->pb_apply->setEnabled(on);
}

// --- adding and deleting ---

void AxisSettingsTab::on_AxesListButtonClicked(bool addNew) {
    if (addNew) {
        // A second press of the adder while the choice runs would start a
        // second local loop inside the first one.
        if (_addNewAxisMode == 1)
            return;
        // The adder row is selected, so no axis is shown during the choice.
        ui->lw_axesList_2->setCurrentRow(ui->lw_axesList_2->count() - 1);
        setAxisApiTypeChoosingMode(true);
        addNewAxis();
        return;
    }
    auto* item = qobject_cast<ConfigListItem*>(sender());
    // The row is looked up now, since earlier deletions shift rows.
    const int row = item ? ui->lw_axesList_2->row(item) : -1;
    if (row < 0)
        return;
    ui->lw_axesList_2->setCurrentRow(row);
    deleteAxis(row);
}

void AxisSettingsTab::addNewAxis() {
    // Detects the page being deleted while the nested loop runs.
    QPointer<AxisSettingsTab> self(this);
    {
        QEventLoop loop;
        const auto applied = connect(ui->pb_apply, &QPushButton::clicked, &loop, &QEventLoop::quit);
        const auto cancelled =
            connect(ui->pb_cancel, &QPushButton::clicked, &loop, &QEventLoop::quit);
        // Blocks here while events still flow, until Apply or Cancel quits the loop.
        loop.exec();
        if (!self)
            return;
        disconnect(applied);
        disconnect(cancelled);
    }
    // Only Cancel resets the mode, so 0 means the add was cancelled.
    if (_addNewAxisMode != 1)
        return;

    // Any index other than ModernApi counts as the old API.
    _currentApi = ui->cb_axisApiType->currentIndex() == ModernApi ? ModernApi : OldApi;
    setAxisApiTypeChoosingMode(false);

    std::shared_ptr<AxisRecord> axis;
    // A new old-API axis starts Simple and a modern one Common, both linear and named "unnamed".
    if (_currentApi == OldApi)
        axis = std::make_shared<OldApiAxis>(tr("unnamed"), AxisType::Simple, AxisMotion::Linear);
    else
        axis = std::make_shared<ModernApiAxis>(tr("unnamed"), AxisType::Common, AxisMotion::Linear);
    const auto servos = stand->servo_devices();
    // The new axis links to the first servo when there is one.
    if (!servos.isEmpty())
        axis->setLinkedDevices({servos.first()});

    // The record is appended, so its row is the last before the adder. The
    // adder's row from before the choice is stale when a configuration was
    // read, or an axis deleted, meanwhile.
    stand->addNewAxis(axis);
    // Example: with 3 axes before, the size is now 4 and index 3, so the new row goes before the
    // adder, which moves to row 4.
    const int index = stand->axes().size() - 1;
    auto* item = make_row(new ConfigListItem(*axis, this));
    ui->lw_axesList_2->insertItem(index, item);
    ui->lw_axesList_2->setItemWidget(item, item->getWidget());
    // Selecting the new row fills the editors from the new record through the row-changed handler.
    ui->lw_axesList_2->setCurrentRow(index);
}

void AxisSettingsTab::deleteAxis(int row) {
    // Tracks the row through the modal box, which can let it be deleted.
    QPointer<ConfigListItem> item = dynamic_cast<ConfigListItem*>(ui->lw_axesList_2->item(row));
    if (!item)
        return;
    actionConfirmMsg->setText(tr("Do you want to delete axis") + " \"" +
                              item->getUi()->l_Name->text() + "\"?");
    if (actionConfirmMsg->exec() != QMessageBox::Yes)
        return;
    // The list may have been rebuilt while the box was open; then the row
    // no longer stands for the axis that was asked about.
    if (!item || ui->lw_axesList_2->row(item) != row)
        return;
    // List row and stand index are removed at the same position, since row i stands for axis i.
    ui->lw_axesList_2->takeItem(row);
    stand->deleteAxis(row);
    // This row's button click is still being handled.
    item->deleteLater();
    // Taking a row out does not tell the page which row is current when it
    // was the current one: show the one now at its place.
    handle_lw_axesList_currentRowChanged(ui->lw_axesList_2->currentRow());
}

// --- device lists ---

void AxisSettingsTab::updateAxisAssignCtrl(const QVector<std::shared_ptr<DeviceRecord>>& movDevs,
                                           const QVector<std::shared_ptr<DeviceRecord>>& syncDevs,
                                           const QVector<std::shared_ptr<DeviceRecord>>& cncDevs) {
    // The sync control is set from the sync list's count before "None" is appended; after that the
    // list would never be empty.
    clear_axis_widget_lists();
    add_move_devices_names_to_axis_widgets(movDevs);
    add_sync_devices_names_to_axis_widgets(syncDevs);
    add_cnc_devices_names_to_axis_widgets(cncDevs);
    enable_or_disable_sync_ctrl();
    add_none_elements();
}

void AxisSettingsTab::clear_axis_widget_lists() {
    oldApiAxisWidget->ui->cb_axisDevicesAssign_2->clear();
    oldApiAxisWidget->ui->cb_axisSyncDev_2->clear();
    modernApiAxisWidget->ui->cb_moveApiDriver->clear();
    modernApiAxisWidget->ui->cb_scanApiDriver->clear();
}

void AxisSettingsTab::add_move_devices_names_to_axis_widgets(
    const QVector<std::shared_ptr<DeviceRecord>>& devs) {
    QVector<QString> names;
    for (const auto& dev : devs)
        if (dev && dev->is_servo()) {
            oldApiAxisWidget->ui->cb_axisDevicesAssign_2->addItem(dev->name());
            // Only servo names are saved, for the sub-axes dialog.
            names.append(dev->name());
        }
    _saved_movDevNames = names;
}

void AxisSettingsTab::add_sync_devices_names_to_axis_widgets(
    const QVector<std::shared_ptr<DeviceRecord>>& devs) {
    for (const auto& dev : devs)
        if (dev && dev->is_scan_device()) {
            oldApiAxisWidget->ui->cb_axisSyncDev_2->addItem(dev->name());
            // Scan devices fill both the old sync list and the modern scan-driver list.
            modernApiAxisWidget->ui->cb_scanApiDriver->addItem(dev->name());
        }
}

void AxisSettingsTab::add_cnc_devices_names_to_axis_widgets(
    const QVector<std::shared_ptr<DeviceRecord>>& devs) {
    for (const auto& dev : devs)
        if (dev && dev->is_cnc_driver())
            modernApiAxisWidget->ui->cb_moveApiDriver->addItem(dev->name());
}

void AxisSettingsTab::enable_or_disable_sync_ctrl() {
    const bool any = oldApiAxisWidget->ui->cb_axisSyncDev_2->count() > 0;
    // With no sync device, scanning is unticked, and both it and the modern scan list are
    // disabled.
    if (!any)
        oldApiAxisWidget->ui->cb_axisScanning_2->setChecked(false);
    oldApiAxisWidget->ui->cb_axisScanning_2->setEnabled(any);
    modernApiAxisWidget->ui->cb_scanApiDriver->setEnabled(any);
}

void AxisSettingsTab::add_none_elements() {
    // "None" goes last in each list, which deviceAt, selectLast and the driver lookups rely on.
    oldApiAxisWidget->ui->cb_axisDevicesAssign_2->addItem(tr("None"));
    oldApiAxisWidget->ui->cb_axisSyncDev_2->addItem(tr("None"));
    modernApiAxisWidget->ui->cb_scanApiDriver->addItem(tr("None"));
    modernApiAxisWidget->ui->cb_moveApiDriver->addItem(tr("None"));
}

// --- dialogs ---

bool AxisSettingsTab::is_edited_axis_rounded() const {
    // The motion combo's indexes are the AxisMotion values.
    return ui->cb_axisType_2->currentIndex() == static_cast<int>(AxisMotion::Round);
}

void AxisSettingsTab::handle_pb_autoCalcPulsesClicked() {
    // The dialog opens only while an axis is being edited.
    if (edited_axis == -1)
        return;
    MechanicalGearCalc dlg(nullptr);
    dlg.setSettings(edited_gear_calc_settings, is_edited_axis_rounded());
    if (dlg.exec() == QDialog::Accepted)
        edited_gear_calc_settings = dlg.currentSettings();
}

void AxisSettingsTab::handle_pb_ModernApiSubAxesClicked() {
    SubAxesSettings dlg(this);
    // The dialog offers the servo names saved at the last device-list rebuild.
    dlg.updateDevList(_saved_movDevNames);
    dlg.updateSubAxesList(_subAxes);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // An accepted list replaces the sub-axes; Apply stores them in the move API.
    _subAxes.clear();
    for (const SubAxis& s : dlg.get_subaxes())
        _subAxes.append(s);
}

// --- showing a record ---

void AxisSettingsTab::fillWidgetsFromAxis(const AxisRecord& axis) {
    // Only a Common axis that really is a ModernApiAxis is treated as modern.
    const auto* modern =
        axis.type() == AxisType::Common ? dynamic_cast<const ModernApiAxis*>(&axis) : nullptr;
    QComboBox* syncList =
        modern ? modernApiAxisWidget->ui->cb_scanApiDriver : oldApiAxisWidget->ui->cb_axisSyncDev_2;
    QCheckBox* scanning = oldApiAxisWidget->ui->cb_axisScanning_2;
    // A sync device that no longer exists counts as none.
    if (const auto sync = axis.syncDev().lock()) {
        // A name missing from the list gives index -1, which selects nothing.
        syncList->setCurrentIndex(syncList->findText(sync->name()));
        syncList->setEnabled(true);
        if (!modern)
            scanning->setChecked(true);
    } else {
        selectLast(*syncList);
        syncList->setEnabled(false);
        if (!modern)
            scanning->setChecked(false);
    }

    if (!modern)
        set_movable_device_name_for_old_api_axis(axis);

    ui->le_axisName_2->setText(axis.name());
    ui->cb_axisType_2->setCurrentIndex(static_cast<int>(axis.motionType()));

    if (modern) {
        modernApiAxisWidget->setWidgetValues(*modern);
        // The sub-axes are reloaded for each axis, so the dialog and Apply start from this axis.
        _subAxes = modern->moveApi().subAxes();
        set_cnc_driver_for_modern_api_axis(*modern);
    } else if (const auto* legacy = dynamic_cast<const OldApiAxis*>(&axis)) {
        oldApiAxisWidget->setWidgetValues(*legacy);
    }
    init_calc_settings_dialog_data(axis);
}

void AxisSettingsTab::set_movable_device_name_for_old_api_axis(const AxisRecord& axis) {
    QComboBox* list = oldApiAxisWidget->ui->cb_axisDevicesAssign_2;
    const auto& linked = axis.linked_devices();
    // Only the first linked device is shown.
    const auto first = linked.empty() ? nullptr : linked.front().lock();
    if (!first) {
        selectLast(*list);
        return;
    }
    const int index = list->findText(first->name());
    if (index >= 0)
        list->setCurrentIndex(index);
}

// Apply stores the device the driver list shows, so the list must show the
// axis's own driver: with two CNC drivers, keeping whatever it showed before
// would re-link the axis. An axis without a driver gets the first one.
void AxisSettingsTab::set_cnc_driver_for_modern_api_axis(const ModernApiAxis& axis) {
    QComboBox* list = modernApiAxisWidget->ui->cb_moveApiDriver;
    const auto driver = axis.moveApi().cncDriver().lock();
    const int index = driver ? list->findText(driver->name()) : -1;
    // The index must be a real driver, not "None". Example: with 2 drivers plus "None", indexes 0
    // and 1 stay, while -1 or 2 become 0.
    list->setCurrentIndex(index >= 0 && index < list->count() - 1 ? index : 0);
}

void AxisSettingsTab::init_calc_settings_dialog_data(const AxisRecord& axis) {
    edited_gear_calc_settings = axis.calcSettings();
}

// --- applying the edits ---

void AxisSettingsTab::applySettingsEditToAxis() {
    const int axisIndex = ui->lw_axesList_2->currentRow();
    if (axisIndex < 0 || axisIndex >= stand->axes().size())
        return;
    const std::shared_ptr<AxisRecord> axis =
        _currentApi == OldApi ? applyOldApiAxisEdit(axisIndex) : applyModernApiAxisEdit(axisIndex);
    if (!axis) {
        vyrn::println("AxisSettingsTab: the axis at row ", axisIndex,
                      " is not of the API the editor shows");
        return;
    }
    stand->setCalcSettings(axisIndex, edited_gear_calc_settings);
    // Name and motion are common to both APIs and are set after the helper.
    axis->setName(ui->le_axisName_2->text());
    axis->setMotionType(static_cast<AxisMotion>(ui->cb_axisType_2->currentIndex()));
    stand->setAxisData(axisIndex, axis);
    // The row's text is refreshed from the changed record.
    if (auto* row = dynamic_cast<ConfigListItem*>(ui->lw_axesList_2->item(axisIndex)))
        row->setFieldData(*axis);
}

std::shared_ptr<AxisRecord> AxisSettingsTab::applyOldApiAxisEdit(int axisIndex) {
    const auto axis = std::dynamic_pointer_cast<OldApiAxis>(stand->getAxisData(axisIndex));
    if (!axis)
        return nullptr;
    auto& w = *oldApiAxisWidget->ui;
    axis->setReversed(w.cb_axisReversed_2->isChecked());

    const bool scanning = w.cb_axisScanning_2->isChecked();
    // The sync list is usable only while scanning is ticked.
    w.cb_axisSyncDev_2->setEnabled(scanning);
    const auto scanDevs = stand->scan_devices();
    if (scanning && !scanDevs.isEmpty()) {
        // Only a list that shows no device is moved; one that shows the
        // engineer's choice keeps it for the step below.
        if (!deviceAt(*w.cb_axisSyncDev_2, scanDevs))
            w.cb_axisSyncDev_2->setCurrentIndex(0);
        axis->setSyncDevice(deviceAt(*w.cb_axisSyncDev_2, scanDevs));
    } else {
        selectLast(*w.cb_axisSyncDev_2);
        axis->clearSyncDev();
    }
    // Ticking scanning makes the axis Sync; unticking makes it Simple.
    axis->setType(scanning ? AxisType::Sync : AxisType::Simple);

    axis->setDefaultAcc(w.sb_axisAccConstant_2->value());
    axis->setMinAcc(w.sb_axisMinAccConstant_2->value());
    axis->setCalcSettings(edited_gear_calc_settings);
    axis->setMaxRpm(w.sb_axisMaxSpeed_2->value());
    axis->setDefaultRpm(w.sb_axisDefaultSpeed_2->value());
    axis->setName(ui->le_axisName_2->text());

    // The final link follows what the list now shows, and the scanning tick is set to match it.
    if (const auto sync = deviceAt(*w.cb_axisSyncDev_2, scanDevs)) {
        axis->setSyncDevice(sync);
        w.cb_axisScanning_2->setChecked(true);
    } else {
        axis->clearSyncDev();
        w.cb_axisScanning_2->setChecked(false);
    }

    // "None" in the servo list leaves the axis with no linked device.
    if (const auto primary = deviceAt(*w.cb_axisDevicesAssign_2, stand->servo_devices()))
        axis->setLinkedDevices({primary});
    else
        axis->setLinkedDevices({});
    return axis;
}

std::shared_ptr<AxisRecord> AxisSettingsTab::applyModernApiAxisEdit(int axisIndex) {
    const auto axis = std::dynamic_pointer_cast<ModernApiAxis>(stand->getAxisData(axisIndex));
    if (!axis)
        return nullptr;
    auto& w = *modernApiAxisWidget->ui;

    MoveApi move = axis->moveApi();
    // The move-API combo's indexes are the MoveApiType values.
    move.setMoveApiType(static_cast<MoveApi::MoveApiType>(w.cb_moveapi_type->currentIndex()));
    std::shared_ptr<DeviceRecord> driver;
    // "None" is known by its place, whatever a device may be called.
    if (w.cb_moveApiDriver->currentIndex() != w.cb_moveApiDriver->count() - 1)
        for (const auto& dev : stand->devices())
            if (dev && dev->name() == w.cb_moveApiDriver->currentText()) {
                driver = dev;
                break;
            }
    move.setCncDriver(driver);
    move.setUseCncFeedback(w.chbx_moveapi_cnc_feedback->isChecked());
    move.setDefaultSpeedRpm(w.sb_moveapi_def_speed->value());
    move.setDefaultAccelTimeMs(w.sb_moveapi_def_acc->value());
    move.setMaxSpeedRpm(w.sb_moveapi_max_speed->value());
    move.setTandemSyncLimit(w.tandem_sync_lim->value());
    move.setMinAccelTimeMs(w.sb_moveapi_max_acc->value());
    move.setCalcSettings(edited_gear_calc_settings);
    move.setSubAxes(_subAxes);
    move.setReverse(w.axis_reverse->isChecked());
    axis->setMoveApi(move);

    ScanApi scan = axis->scanApi();
    scan.setScanApiType(static_cast<ScanApiType>(w.cb_scanApiType->currentIndex()));
    scan.setDriver(w.cb_scanApiDriver->currentText());
    scan.setReverse(w.chbx_isReversed->isChecked());
    bool isNumber = false;
    // The address is read in base 10. Text that is not a whole number, such as "12a" or an empty
    // field, stores 0.
    const int address = w.le_scanApiAdress->text().toInt(&isNumber, 10);
    scan.setAddress(isNumber ? address : 0);
    // The sync device is the one the scan-driver list shows; "None" clears it.
    if (const auto sync = deviceAt(*w.cb_scanApiDriver, stand->scan_devices()))
        axis->setSyncDevice(sync);
    else
        axis->clearSyncDev();
    axis->setScanApi(scan);
    return axis;
}
