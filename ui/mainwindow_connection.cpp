// The Connect button, the link status labels and the restart cycle. Only the
// remote-actions switch works yet; the other slots are in place for the
// window's connections and do nothing.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <vyrn/print.h>

#include "applicationtab.h"

void MainWindow::on_pb_connect_clicked() {}

void MainWindow::standError(Error) {}

void MainWindow::connSuccess() {}

void MainWindow::connClosed() {}

void MainWindow::onAppRestartTimeout() {}

void MainWindow::onConnectButtonTimeout() {}

void MainWindow::tolvarIdnUpdated(const QString&) {}

void MainWindow::on_tolvarkConnStatusChange(bool) {}

void MainWindow::on_scpiError(ScpiClientError) {}

void MainWindow::_on_pb_restart_clicked() {}

void MainWindow::setRemoteControlsEnabled(bool enabled) {
    ui->actionRead_configuration->setEnabled(enabled);
    ui->actionWrite_configuration->setEnabled(enabled);
    ui->actionRead_startup_script->setEnabled(enabled);
    ui->actionWrite_startup_script->setEnabled(enabled);
    vyrn::println("SETREMOTECONTROLS", enabled ? "true" : "false");
}

void MainWindow::setConfigEditControlsEnabled(bool enabled) {
    for (ApplicationTab* tab : application_tabs)
        tab->setConfigEditControlsEnabled(enabled);
}
