// The "Axis settings" page: the axes of the edited project.
// Not built yet: an empty page with the members the window calls.
#pragma once

#include <memory>

#include <QVector>

#include "applicationtab.h"

class AxisRecord;
class MainWindow;
class RemoteStand;
class ScpiClient;

class AxisSettingsTab : public ApplicationTab {
    Q_OBJECT
public:
    AxisSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client);

    void setConfigEditControlsEnabled(bool enabled) override;
    void update_config() override;
    // Rebuilds the page from the axes of a parsed or replaced configuration.
    void config_file_parsing_finished(const QVector<std::shared_ptr<AxisRecord>>& axes);

private:
    MainWindow* mw;
    RemoteStand* stand;
    ScpiClient* client;
};
