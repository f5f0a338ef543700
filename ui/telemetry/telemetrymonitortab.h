// The "Telemetry" page: live tiles of the axes, devices and groups.
// Not built yet: an empty page with the members the window calls.
#pragma once

#include "applicationtab.h"

class ScpiClient;

class TelemetryMonitorTab : public ApplicationTab {
    Q_OBJECT
public:
    TelemetryMonitorTab(QWidget* parent, ScpiClient* scpiclient);

    void setConfigEditControlsEnabled(bool enabled) override;
    void update_config() override;
    // Rebuilds the tiles from the live tables; the common line is not written.
    void tab_selected_event() override;

private:
    ScpiClient* scpiclient;
};
