/*
 * Stores the window, stand and client pointers it is given; the settings, update and parsing
 * methods have empty bodies and change nothing.
 */
#include "igroupsettingstab.h"

IGroupSettingsTab::IGroupSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client,
                                     QWidget* parent)
    : ApplicationTab(parent), mw(mw), stand(stand), client(client) {}

void IGroupSettingsTab::setConfigEditControlsEnabled(bool) {}

void IGroupSettingsTab::update_config() {}

void IGroupSettingsTab::config_file_parsing_finished() {}
