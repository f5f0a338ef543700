/*
 * Stores the window, stand and client under the given parent. The configuration calls do nothing,
 * and the list reports row -1, so setting a row has no effect.
 */
#include "devicesettingstab.h"

DeviceSettingsTab::DeviceSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client,
                                     QWidget* parent)
    : ApplicationTab(parent), mw(mw), stand(stand), client(client) {}

void DeviceSettingsTab::setConfigEditControlsEnabled(bool) {}

void DeviceSettingsTab::update_config() {}

void DeviceSettingsTab::config_file_parsing_finished(
    const QVector<std::shared_ptr<DeviceRecord>>&) {}

// The page has no list yet: no row.
int DeviceSettingsTab::currentListRow() const {
    return -1;
}

void DeviceSettingsTab::setCurrentListRow(int) {}
