/*
 * Keeps the stand pointer; both overrides and fill_from_settings have empty bodies, so calls from
 * the window have no effect.
 */
#include "systemsettingstab.h"

SystemSettingsTab::SystemSettingsTab(RemoteStand* stand, QWidget* parent)
    : ApplicationTab(parent), stand(stand) {}

void SystemSettingsTab::setConfigEditControlsEnabled(bool) {}

void SystemSettingsTab::update_config() {}

void SystemSettingsTab::fill_from_settings(const SystemSettings&) {}
