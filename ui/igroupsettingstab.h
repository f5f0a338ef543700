// The "InterpolationGroups" page: the interpolation groups of the edited
// project. Not built yet: an empty page with the members the window calls.
#pragma once

#include "applicationtab.h"

class MainWindow;
class RemoteStand;
class ScpiClient;

class IGroupSettingsTab : public ApplicationTab {
    Q_OBJECT
public:
    IGroupSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client,
                      QWidget* parent = nullptr);

    void setConfigEditControlsEnabled(bool enabled) override;
    void update_config() override;
    // Rebuilds the page from the groups of a parsed or replaced configuration.
    void config_file_parsing_finished();

private:
    MainWindow* mw;
    RemoteStand* stand;
    ScpiClient* client;
};
