/*
 * Stores the window, stand and client it is given, with no parent. The three calls do nothing.
 */
#include "devicecontroltab.h"

DeviceControlTab::DeviceControlTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client)
    : ApplicationTab(nullptr), mw(mw), stand(stand), client(client) {}

void DeviceControlTab::setConfigEditControlsEnabled(bool) {}

void DeviceControlTab::update_config() {}

void DeviceControlTab::setDeviceControlsEnabled(bool) {}
