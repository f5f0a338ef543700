// The "System settings" page: edits the controller-side settings block of the
// held project (model and serial strings, the SCPI and NCPI ports, the serial
// ports of the devices, the laser rangefinder, the synchroniser board and the
// CAN interface, and the log level). Every finished edit and every choice in
// a box is written into the project at once.
//
// Serial-port boxes: entry n is port n ("COM1".."COM4", "нет" for 4, no
// port). Log-level box: entry n is level n ("Debug", "Info", "Trace").
// A stored number without an entry (a port of 5 to 9 from a configuration,
// a level above 2) is shown as an extra last entry naming it ("ttyS7", "5");
// it stays stored until the engineer picks another entry.
//
// Ports: a number from 0 to 65535 is stored, a text that is not a number
// stores 0 (the configuration then carries the default port), and a number
// outside that range is refused: the field shows the stored port again.
#pragma once

#include "ui/widgets/applicationtab.h"

class QComboBox;
class QLineEdit;
class RemoteStand;
class SystemSettings;

namespace Ui {
class SystemSettingsTab;
}

class SystemSettingsTab : public ApplicationTab {
    Q_OBJECT
public:
    SystemSettingsTab(RemoteStand* stand, QWidget* parent = nullptr);
    ~SystemSettingsTab() override;
    SystemSettingsTab(const SystemSettingsTab&) = delete;
    SystemSettingsTab& operator=(const SystemSettingsTab&) = delete;

    // Shows the settings without writing anything into the project.
    void fill_from_settings(const SystemSettings& settings);

    // The nine fields.
    void setConfigEditControlsEnabled(bool enabled) override;
    // Texts again in the current language; contents and choices stay.
    void update_config() override;

private slots:
    void on_serialNumberEditingFinished();
    void on_modelNumberEditingFinished();
    // Tells the four port boxes apart by the sender; any other sender, or
    // none, changes nothing.
    void on_serialPortChanged(int index);
    void on_logLevelChanged(int index);
    void on_scpiPortEditingFinished();
    void on_ncpiPortEditingFinished();

private:
    Ui::SystemSettingsTab* ui;
    RemoteStand* stand;
};
