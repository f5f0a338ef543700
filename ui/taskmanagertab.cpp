/*
 * The constructor routes five request signals to RemoteStand slots and listens for the stand's
 * connect and disconnect, whose handlers do nothing. The configuration accessors throw on every
 * call, so any caller must expect std::runtime_error. The list, info and logs handlers are empty.
 */
#include "taskmanagertab.h"

#include <stdexcept>

#include "RemoteStand.h"

TaskManagerTab::TaskManagerTab(MainWindow* mainwindow, RemoteStand* stand)
    : ApplicationTab(nullptr), mainwindow(mainwindow), stand(stand) {
    // The daemon channel lives in its own thread: the requests are queued
    // into it.
    connect(this, &TaskManagerTab::startApps, stand, &RemoteStand::startApps,
            Qt::QueuedConnection);
    connect(this, &TaskManagerTab::stopApps, stand, &RemoteStand::stopApps,
            Qt::QueuedConnection);
    connect(this, &TaskManagerTab::restartApps, stand, &RemoteStand::restartApps,
            Qt::QueuedConnection);
    connect(this, &TaskManagerTab::getAppsList, stand, &RemoteStand::readAppsList,
            Qt::QueuedConnection);
    connect(this, &TaskManagerTab::getAppLogs, stand, &RemoteStand::readAppsLogs,
            Qt::QueuedConnection);
    // These are default (auto) connections: when emitted from the stand's thread, the signals
    // arrive queued in this page's thread.
    connect(stand, &TcpCustomClient::connected, this, &TaskManagerTab::stand_connected_slot);
    connect(stand, &TcpCustomClient::disconnected, this,
            &TaskManagerTab::stand_disconnected_slot);
}

void TaskManagerTab::setConfigEditControlsEnabled(bool) {}

void TaskManagerTab::update_config() {}

// The throw is unconditional: no path returns a configuration.
std::string TaskManagerTab::get_apps_config() {
    throw std::runtime_error("Task manager link is not available");
}

void TaskManagerTab::set_apps_config(const std::string&) {
    throw std::runtime_error("Task manager link is not available");
}

void TaskManagerTab::updateAppsInfo(const QVector<AppInfo>&) {}

void TaskManagerTab::updateAppsList(QVector<QString>) {}

void TaskManagerTab::on_actionReadStartupScript() {
    // The flag is set before the signal is emitted, so it is already true when the queued request
    // reaches the stand.
    actionReadAppsListTriggered = true;
    emit getAppsList();
}

void TaskManagerTab::stand_connected_slot() {}

void TaskManagerTab::stand_disconnected_slot() {}
