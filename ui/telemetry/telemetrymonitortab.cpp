#include "telemetry/telemetrymonitortab.h"

TelemetryMonitorTab::TelemetryMonitorTab(QWidget* parent, ScpiClient* scpiclient)
    : ApplicationTab(parent), scpiclient(scpiclient) {}

void TelemetryMonitorTab::setConfigEditControlsEnabled(bool) {}

void TelemetryMonitorTab::update_config() {}

void TelemetryMonitorTab::tab_selected_event() {}
