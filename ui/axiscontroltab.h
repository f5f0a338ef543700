// The "Axis control" page: moves, speeds, limits and zeroing of the live axes.
// Not built yet: an empty page with the members the window calls.
#pragma once

#include "applicationtab.h"

class MainWindow;
class RemoteStand;
class ScpiClient;

class AxisControlTab : public ApplicationTab {
    Q_OBJECT
public:
    AxisControlTab(MainWindow* mw, RemoteStand* stand, ScpiClient* scpiclient,
                   QWidget* parent = nullptr);

    void setConfigEditControlsEnabled(bool enabled) override;
    void update_config() override;
    void setAxisControlsEnabled(bool enabled);

private:
    MainWindow* mw;
    RemoteStand* stand;
    ScpiClient* scpiclient;
};
