// The "Device control" page: the servo-parameter table of a live device.
// Not built yet: an empty page with the members the window uses.
#pragma once

#include "applicationtab.h"

class MainWindow;
class RemoteStand;
class ScpiClient;

class DeviceControlTab : public ApplicationTab {
    Q_OBJECT
public:
    DeviceControlTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client);

    void setConfigEditControlsEnabled(bool enabled) override;
    void update_config() override;
    void setDeviceControlsEnabled(bool enabled);

    // The parameter table holds edits not yet written to the drive.
    bool tableChanged = false;

private:
    MainWindow* mw;
    RemoteStand* stand;
    ScpiClient* client;
};
