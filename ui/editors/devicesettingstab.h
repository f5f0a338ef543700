// The "Device settings" page: lists the devices of the project held by the
// daemon channel, adds and deletes them, and edits the selected one's name,
// kind, addresses, CNC prefix and, for MR-J4-A drives, two drive options.
//
// Every finished edit goes straight into the held record; nothing reaches the
// controller or a file until the configuration is next sent or saved. Every
// row but the last (the adder) stands for the device at the same index of the
// holder. A change of a device's name or kind, and adding or deleting one,
// refills the device lists of the axis page. Records are taken from the holder
// by index when an edit arrives; the page keeps no pointer to one. While no
// device row is current (after a rebuild, or with the adder current, as after
// deleting the last device) the fields are empty and disabled, so that no
// edit is typed in vain. Everything runs on the GUI thread.
//
// The main window, after a configuration has been parsed:
//
//     int row = tab->currentListRow();             // -1: none
//     if (row < 0) row = 0;
//     tab->config_file_parsing_finished(stand->devices());
//     tab->setConfigEditControlsEnabled(true);
//     tab->setCurrentListRow(row);             // a row that is gone: none
//
// and, once both pages exist, tab->setAxisSettingsTab(axisSettingsTab).
#pragma once

#include <memory>

#include <QPointer>
#include <QVector>

#include "ui/widgets/applicationtab.h"
#include "model/status.h"

class AxisSettingsTab;
class ConfigListItem;
class DeviceRecord;
class MainWindow;
class QVBoxLayout;
class RemoteStand;
class ScpiClient;

namespace Ui {
class DeviceSettingsTab;
class DeviceSettings_MitsuServo;
} // namespace Ui

class DeviceSettingsTab : public ApplicationTab {
    Q_OBJECT
public:
    // The compensation period stored with the compensation switch: one
    // revolution of the Renishaw circular encoder (2^23 counts).
    static constexpr long long CompensationPeriod = 8388608;

    // The window and the server client are kept, not used; the page whose
    // device lists follow the devices is given with setAxisSettingsTab.
    DeviceSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client,
                      QWidget* parent = nullptr);
    ~DeviceSettingsTab() override;

    DeviceSettingsTab(const DeviceSettingsTab&) = delete;
    DeviceSettingsTab& operator=(const DeviceSettingsTab&) = delete;

    // The axis page whose device lists are refilled after every change of a
    // device's name or kind and after adding or deleting one; none: no
    // refill.
    void setAxisSettingsTab(AxisSettingsTab* tab);

    // Enables or disables the name, both addresses, the kind, the prefix and
    // the compensation switch; the list and the limit-switch box stay.
    void setConfigEditControlsEnabled(bool enabled) override;
    // Sets the form's texts (title and labels) again in the current
    // language; kind names and the MR-J4-A options keep theirs.
    void update_config() override;

    // Rebuilds the list: one row per device, then the adder. No row is
    // current afterwards and no row change is announced; the fields are
    // emptied and disabled until a device row is selected.
    void config_file_parsing_finished(const QVector<std::shared_ptr<DeviceRecord>>& devices);

    // The current row's list row, null when there is none.
    ConfigListItem* get_current_item() const;
    // The list's current row, -1 when there is none, and its rows, the adder
    // included; the window keeps the current row across a refresh.
    int currentListRow() const;
    int rowCount() const;
    // Makes the row current when the list has it, which shows its record;
    // otherwise nothing changes.
    void setCurrentListRow(int row);

private:
    void on_lw_devicesList_currentRowChanged(int row);
    void on_deviceEditingFinished();
    // true: the adder's button (add a device); false: a device row's button
    // (delete that device).
    void on_DevsListButtonClicked(bool addNew);

    ConfigListItem* add_device_item(const DeviceRecord& device);
    void add_adder_item();
    ConfigListItem* make_row(ConfigListItem* row);
    void updateDevOptionsAvailability(DeviceType kind);
    void update_ui_for_choisen_type();
    void set_ui_to_slot(QWidget* widget);
    void unbind_all_layout_widgets();
    void elementsBlockSignal(bool block);
    void refreshAxisDeviceLists();
    // No device shown (none current, or the adder): the fields empty and
    // disabled until a device row is selected.
    void showNoDevice();

    Ui::DeviceSettingsTab* ui;
    Ui::DeviceSettings_MitsuServo* ui_mitsuServo_A;
    QWidget* wdg_mitsuServo_A;
    [[maybe_unused]] MainWindow* _mw;
    RemoteStand* _stand;
    [[maybe_unused]] ScpiClient* _client;
    QVBoxLayout* slot_layout;
    QPointer<AxisSettingsTab> _axisTab;
};
