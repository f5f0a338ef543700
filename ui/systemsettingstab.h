// The "System settings" page: the controller-side block of the configuration.
// Not built yet: an empty page with the members the window calls.
#pragma once

#include "applicationtab.h"

class RemoteStand;
class SystemSettings;

class SystemSettingsTab : public ApplicationTab {
    Q_OBJECT
public:
    explicit SystemSettingsTab(RemoteStand* stand, QWidget* parent = nullptr);

    void setConfigEditControlsEnabled(bool enabled) override;
    void update_config() override;
    // Shows the settings of a parsed or replaced configuration.
    void fill_from_settings(const SystemSettings& settings);

private:
    RemoteStand* stand;
};
