// The "System tasks" page: the controller's applications through the daemon.
// Not built yet: an empty page that already makes its connections to the
// daemon channel, and whose line link to the daemon is missing.
#pragma once

#include <string>

#include <QString>
#include <QVector>

#include "applicationtab.h"
#include "appinfo.h"

class MainWindow;
class RemoteStand;

class TaskManagerTab : public ApplicationTab {
    Q_OBJECT
public:
    TaskManagerTab(MainWindow* mainwindow, RemoteStand* stand);

    void setConfigEditControlsEnabled(bool enabled) override;
    void update_config() override;

    // The application configuration as text, and sending it back. Both throw
    // std::runtime_error while the page has no line link to the daemon.
    std::string get_apps_config();
    void set_apps_config(const std::string& text);

    // The table's columns were fitted to their contents since the last
    // Connect.
    bool appsColumnsAutoResized = false;
    // The application list was asked for from the menu.
    bool actionReadAppsListTriggered = false;

public slots:
    void updateAppsInfo(const QVector<AppInfo>& info);
    void updateAppsList(QVector<QString> names);
    void on_actionReadStartupScript();
    void stand_connected_slot();
    void stand_disconnected_slot();

signals:
    void startApps();
    void stopApps();
    void restartApps();
    void getAppsList();
    void getAppLogs();

private:
    MainWindow* mainwindow;
    RemoteStand* stand;
};
