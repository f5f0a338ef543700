// The main window's tests against the simulated controller: the preferences
// pointed at a simulator's ports, and the window's shared error box.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "model/settings.h"
#include "support/sim_fixture.h"

// Sets the preferences' ports to the simulator's, before the window dials.
inline void usePortsOf(SimFixture& sim) {
    Settings* s = Settings::instance();
    s->setDaemonPort(QString::number(sim.daemonPort()));
    s->setTolvarkPort(QString::number(sim.commandPort()));
    s->setTolvarkNcpiPort(QString::number(sim.notificationPort()));
    s->setProtobufPort(QString::number(sim.jsonApiPort()));
}

// The window's shared error box while it is shown, else null.
inline QMessageBox* shownErrorBox(QWidget& window) {
    for (QMessageBox* b : window.findChildren<QMessageBox*>())
        if (b->isVisible() && b->icon() == QMessageBox::Critical)
            return b;
    return nullptr;
}
