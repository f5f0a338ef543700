// The "Device control" page: the servo-parameter table of one live device at
// a time. The engineer picks a device, reads its parameters from the drive,
// edits values within their ranges, writes all or the selected values back,
// fills in the catalogue defaults, and saves or loads the device's stored
// values as a parameter file.
//
// Rows come from the device type's catalogue (default_parameters_table);
// values travel through the main window's relay signals to the server client
// on its thread, and its replies come back queued. Everything here runs on
// the GUI thread.
//
// Transfers. Read all, Write all and Write selected each open the main
// window's loading dialog and run a ServoParamTransfer, which counts the
// replies the server owes and ends at the last one, at the time-out (with a
// message here) or at Cancel, after which the late replies drain with the
// transfer and import buttons disabled. Read replies fill the row of their
// own name; a reply of no running read is never shown.
//
// Stored values (what the device holds from the last read, write or import)
// are reached only through the live device's locked accessors: the client
// thread stores into the same table.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "link/ScpiClient.h"
#include "link/ServoParamTransfer.h"
#include "ui/widgets/applicationtab.h"
#include "ui/tools/loadencodertab.h"
#include "model/status.h"

class Device;
class WindowRelay;
class PulseCalcSettings;
class QTableWidgetItem;
class RemoteStand;
class TableValueDelegate;

namespace Ui {
class DeviceControlTab;
}

class DeviceControlTab : public ApplicationTab, public LoadEncoderTab {
    Q_OBJECT
public:
    // The table's columns.
    enum Column {
        NameColumn = 0,
        DescriptionColumn,
        UnitColumn,
        FormatColumn,
        RangeColumn,
        ValueColumn
    };

    DeviceControlTab(WindowRelay* mw, RemoteStand* stand, ScpiClient* client);
    ~DeviceControlTab() override;

    void setConfigEditControlsEnabled(bool enabled) override;
    // Re-applies the form's texts in the current language.
    void update_config() override;
    // The device list, the transfer, default and file buttons and the Value
    // cells' editing, and the load-encoder button.
    void setDeviceControlsEnabled(bool enabled);

    // The Value column holds edits not yet written to the drive.
    bool tableChanged = false;

    // ---- for the load-encoder set-up
    int current_device_no() const override;
    // The live device at the list's index; null for -1 and for an index
    // past the client's device table (after a disconnect).
    Device* current_device() const;
    void update_parameter(const QString& name, const QString& value) override;
    QString get_parameter_value(const QString& name) const override;
    QString get_paired_axis_name() const override;
    PulseCalcSettings get_gear_settings() const override;
    RemoteStand* stand() const override { return stand_; }

    // Replaces the device list's entries without running the selection.
    void updateDevicesList(const QList<QString>& names);
    // Position of the device in the client's table, -1 when absent.
    int index_for_device(Device* device) const;

    // The transfer time-out; tests make it shorter.
    void setTransferTimeout(int ms);
    int transferTimeout() const;
    // A transfer runs, or a cancelled one is draining.
    bool transferBusy() const { return transfer->busy(); }

    // ---- handlers, connected in the constructor
    // Refills the device list after the client built its tables.
    void on_tables_inited();
    void on_cb_devices_currentIndexChanged(int index);
    void on_pb_readAllParamsClicked();
    void on_pb_writeAllParamsClicked();
    void on_pb_writeSelectedParamClicked();
    void on_pb_setParamsToDefaultClicked();
    void on_pb_exportParamsClicked();
    void on_pb_importParamsClicked();
    // Opens a new load-encoder set-up for this page without waiting for it;
    // a failure while it is built is shown in a message box.
    void on_loadEncoderMasterClicked();
    void on_devParamLoaded(int dev, const QString& name, const QString& value);
    void on_sysStatusLoaded(bool systemIsReady);
    // A running transfer ended at the time-out.
    void onParamRWTimeoutTimer();
    void on_cancelLoading();

signals:
    // All carry the device's index in the client's table.
    void scpiGetDevParam(int dev, const QString& param);
    void scpiDevWriteParam(int dev, const QString& param, const QString& value, ParamType type);
    // The reply acknowledges the writes sent before it.
    void scpiGetSysStatus();

private:
    using RowToWrite = ServoParamTransfer::ParamWrite;

    // Rebuilds the rows for a device type's catalogue with empty Value
    // cells; a type without a catalogue leaves no rows. False then.
    bool fillTableAttributes(const QString& type);
    // Shows the device: its catalogue's rows, each with the value the device
    // stores (or, with fromDrive, asks the drive for them).
    void fillTableValues(int index, bool fromDrive);
    // Starts the read of every catalogue parameter of the device.
    void requestAllParams(int index);
    // The value check, each time the Value editor closes.
    void checkEditedValue();

    QString cellText(int row, int column) const;
    ParamType rowType(int row) const;
    // The rows refused for a write: values that do not fit their row's
    // format (by name), and values outside their row's range ("PA06 = 5
    // (1-16777215)").
    struct RefusedRows {
        QStringList format;
        QStringList range;
        bool isEmpty() const { return format.isEmpty() && range.isEmpty(); }
    };
    // The row's value if it may be sent: empty values are left out, and a
    // value that does not fit the row's format or range goes into refused
    // instead.
    bool takeRow(int row, QList<RowToWrite>& rows, RefusedRows& refused) const;
    bool rowsShowCatalogueOf(const Device& device) const;
    // Sends the rows to the selected device, each followed by a status query.
    void writeRows(const QList<RowToWrite>& rows, const RefusedRows& refused);
    void applyValueFlags();
    void updateButtons();
    // Opens the loading dialog for a transfer about to start. Before the
    // transfer counts anything: replies the dialog's start lets through
    // are not the new transfer's.
    void openLoadingDialog(const QString& caption);
    // A read reply of the running transfer fills its row while the device
    // is shown.
    void showReadValue(int dev, const QString& name, const QString& value);
    void showProgress(int percent);
    QString deviceCaption(const QString& what, const Device& device) const;

    WindowRelay* mainwindow;
    RemoteStand* stand_;
    // The window deletes its client before its pages: an editor closed
    // while the window goes must find none.
    QPointer<ScpiClient> scpiClient;
    ServoParamTransfer* transfer;
    DeviceType currentTableType = DeviceType::Unknown;
    Ui::DeviceControlTab* ui;
    TableValueDelegate* delegate;
    bool controlsEnabled = false;
    // Said in the status bar when the running write has been acknowledged.
    QString writtenNote;
};
