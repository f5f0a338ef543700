// The "Axis settings" page: lists the axes of the project held by the daemon
// channel, adds and deletes them, and edits one at a time in the legacy or the
// modern editor (Edit, then Apply or Cancel).
//
// The page changes the held records in place; nothing reaches the controller
// or a file until the configuration is next sent or saved. Every row of the
// list but the last (the adder) stands for the axis at the same index of the
// holder, and the page keeps it so through adding, deleting and rebuilds.
// Records are taken from the holder by index whenever they are needed; the
// page keeps no pointer to one. While no axis row is current (after a
// rebuild, or with the adder current, as after deleting the last axis) the
// editors are empty and disabled, so that no edit is typed in vain.
// Everything runs on the GUI thread.
//
// The main window, after a configuration has been parsed:
//
//     int row = tab->currentListRow();             // -1: none
//     if (row < 0) row = 0;
//     tab->config_file_parsing_finished(stand->axes());
//     tab->setConfigEditControlsEnabled(true);
//     tab->setCurrentListRow(row);             // a row that is gone: none
//
// and the device page, after every device change:
//
//     tab->updateAxisAssignCtrl(stand->servo_devices(), stand->scan_devices(),
//                               stand->cnc_devices());
#pragma once

#include <memory>

#include <QString>
#include <QVector>

#include "model/MoveApi.h"
#include "model/PulseCalcSettings.h"
#include "ui/widgets/applicationtab.h"

class AxisRecord;
class ConfigListItem;
class DeviceRecord;
class MainWindow;
class ModernApiAxis;
class ModernApiAxisWidget;
class OldApiAxisWidget;
class QMessageBox;
class RemoteStand;
class ScpiClient;

namespace Ui {
class AxisSettingsTab;
}

class AxisSettingsTab : public ApplicationTab {
    Q_OBJECT
public:
    // Also the item indexes of the API list.
    enum AxisApiType : unsigned { OldApi = 0, ModernApi = 1 };

    // The window and the server client are kept, not used. No parent: the
    // window's tab page adopts the page.
    AxisSettingsTab(MainWindow* mainwindow, RemoteStand* stand, ScpiClient* scpiClient);
    ~AxisSettingsTab() override;

    AxisSettingsTab(const AxisSettingsTab&) = delete;
    AxisSettingsTab& operator=(const AxisSettingsTab&) = delete;

    // Enables or disables Edit, and nothing else; Edit is enabled only while
    // an axis row is current and no new axis's API is being chosen.
    void setConfigEditControlsEnabled(bool enabled) override;
    // Sets the page's own texts and the "None" entries of the device lists
    // again in the current language; the editors follow a language switch
    // by themselves.
    void update_config() override;

    // Rebuilds the device lists from the holder and the list from `axes`
    // (the holder's): one row per axis, then the adder. No row is current
    // afterwards: an edit under way ends unwritten, and the editors are
    // emptied and disabled (Edit too) until an axis row is made current.
    // Any state; a choice of a new axis's API goes on.
    void config_file_parsing_finished(const QVector<std::shared_ptr<AxisRecord>>& axes);

    // Refills the four device lists of the editors, each ending with "None".
    // Each list then shows its first entry until an axis is shown again.
    void updateAxisAssignCtrl(const QVector<std::shared_ptr<DeviceRecord>>& movDevs,
                              const QVector<std::shared_ptr<DeviceRecord>>& syncDevs,
                              const QVector<std::shared_ptr<DeviceRecord>>& cncDevs);

    // The list's current row, -1 when there is none, and its rows, the adder
    // included; the window keeps the current row across a refresh.
    int currentListRow() const;
    int rowCount() const;
    // Makes the row current when the list has it, which shows its record;
    // otherwise nothing changes.
    void setCurrentListRow(int row);

public slots:
    void handle_lw_axesList_currentRowChanged(int row);
    void handle_pb_autoCalcPulsesClicked();
    void handle_pb_ModernApiSubAxesClicked();
    void on_pb_edit_clicked();
    void on_pb_apply_clicked();
    void on_pb_cancel_clicked();

protected:
    // The page's form and the "None" entries, in the current language.
    void retranslate() override;

private:
    // The button of a row: true from the adder (add an axis), false from an
    // axis row (delete it). Not a slot, so that connecting the form's slots
    // by name leaves it alone.
    void on_AxesListButtonClicked(bool addNew);

    void setEnabledForEdit(bool enabled);
    void setAxisApiTypeChoosingMode(bool on);
    void addNewAxis();
    void deleteAxis(int row);
    void add_adder_item();
    ConfigListItem* add_axis_item(const std::shared_ptr<AxisRecord>& axis);
    ConfigListItem* make_row(ConfigListItem* row);
    void clear_axis_widget_lists();
    void add_move_devices_names_to_axis_widgets(const QVector<std::shared_ptr<DeviceRecord>>& devs);
    void add_sync_devices_names_to_axis_widgets(const QVector<std::shared_ptr<DeviceRecord>>& devs);
    void add_cnc_devices_names_to_axis_widgets(const QVector<std::shared_ptr<DeviceRecord>>& devs);
    void enable_or_disable_sync_ctrl();
    void add_none_elements();
    bool is_edited_axis_rounded() const;
    void showEditorOf(AxisApiType api);
    bool axisRowCurrent() const;
    // No axis shown (none current, or the adder): the header fields and both
    // editors empty and disabled, the working copies of gear and sub-axes
    // back to their defaults.
    void showNoAxis();

    void fillWidgetsFromAxis(const AxisRecord& axis);
    void set_movable_device_name_for_old_api_axis(const AxisRecord& axis);
    void set_cnc_driver_for_modern_api_axis(const ModernApiAxis& axis);
    void init_calc_settings_dialog_data(const AxisRecord& axis);
    void applySettingsEditToAxis();
    std::shared_ptr<AxisRecord> applyOldApiAxisEdit(int axisIndex);
    std::shared_ptr<AxisRecord> applyModernApiAxisEdit(int axisIndex);

    [[maybe_unused]] MainWindow* mainwindow;
    RemoteStand* stand;
    [[maybe_unused]] ScpiClient* scpiClient;
    Ui::AxisSettingsTab* ui;
    PulseCalcSettings edited_gear_calc_settings;
    QMessageBox* actionConfirmMsg;
    OldApiAxisWidget* oldApiAxisWidget;
    ModernApiAxisWidget* modernApiAxisWidget;
    int edited_axis = -1;
    QVector<QString> _saved_movDevNames;
    AxisApiType _currentApi = OldApi;
    QVector<SubAxis> _subAxes;
    int _addNewAxisMode = 0;
};
