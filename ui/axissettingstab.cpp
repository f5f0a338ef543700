/*
 * Stores the window, stand and client with no Qt parent. Every other call the window makes leaves
 * the page unchanged, and the current row is always -1.
 */
#include "axissettingstab.h"

AxisSettingsTab::AxisSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client)
    : ApplicationTab(nullptr), mw(mw), stand(stand), client(client) {}

void AxisSettingsTab::setConfigEditControlsEnabled(bool) {}

void AxisSettingsTab::update_config() {}

void AxisSettingsTab::config_file_parsing_finished(const QVector<std::shared_ptr<AxisRecord>>&) {}

// The page has no list yet: no row.
int AxisSettingsTab::currentListRow() const {
    return -1;
}

void AxisSettingsTab::setCurrentListRow(int) {}
