/*
 * Stores the window, stand and client it is given; its config, refresh and axis-enabling calls
 * leave the page unchanged.
 */
#include "axiscontroltab.h"

AxisControlTab::AxisControlTab(MainWindow* mw, RemoteStand* stand, ScpiClient* scpiclient,
                               QWidget* parent)
    : ApplicationTab(parent), mw(mw), stand(stand), scpiclient(scpiclient) {}

void AxisControlTab::setConfigEditControlsEnabled(bool) {}

void AxisControlTab::update_config() {}

void AxisControlTab::setAxisControlsEnabled(bool) {}
