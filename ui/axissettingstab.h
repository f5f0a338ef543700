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
    // The current row of the list (lw_axesList_2), -1 when there is none; the
    // window keeps it across a refresh.
    int currentListRow() const;
    // Makes the row current when the list has it; otherwise nothing changes.
    void setCurrentListRow(int row);

private:
    MainWindow* mw;
    RemoteStand* stand;
    ScpiClient* client;
};
