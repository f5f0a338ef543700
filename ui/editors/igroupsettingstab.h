// The "InterpolationGroups" page: the list of the held project's groups, one
// row per group in project order and an add row at the end, and below it the
// editor of the current row's group.
//
// The page rebuilds its rows and editors only in update_list(), which the
// main window runs through config_file_parsing_finished() after every parsed
// or replaced configuration; until then the rows show the groups of the last
// rebuild. Groups are added through the add row's button and a kind-choice
// dialog; they are not removed here, and nothing in a group is validated.
#pragma once

#include <vector>

#include "model/GroupRecord.h"
#include "ui/widgets/applicationtab.h"

class ConfigListItem;
class GroupSettings;
class MainWindow;
class ProjectState;
class RemoteStand;
class ScpiClient;

namespace Ui {
class IGroupSettingsTab;
}

class IGroupSettingsTab : public ApplicationTab {
    Q_OBJECT
public:
    // mw and client are kept for the window's services; the page uses only
    // stand, whose project it edits.
    IGroupSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client,
                      QWidget* parent = nullptr);
    ~IGroupSettingsTab() override;
    IGroupSettingsTab(const IGroupSettingsTab&) = delete;
    IGroupSettingsTab& operator=(const IGroupSettingsTab&) = delete;

    // A configuration has been parsed into the project: update_list().
    void config_file_parsing_finished();
    // New rows and editors for the project's groups, then the add row. The
    // editor area is left empty and no row is made current.
    void update_list();
    void add_adder_item();
    // Appends a default group of the given kind, then update_list().
    void add_config_list_item(GroupTypeEnum type = GroupTypeEnum::Unknown);
    // The editor shown for a row; null for the add row or a null row.
    GroupSettings* group_settings_for_item(ConfigListItem* item) const;
    ProjectState& project();

    // Nothing: the group editors are always editable.
    void setConfigEditControlsEnabled(bool enabled) override;
    // Nothing: the page is not retranslated.
    void update_config() override;
    void tab_selected_event() override;

private slots:
    void on_lw_currentRowChanged(int currentRow);
    // The add row's button: asks for the kind and adds the group.
    void on_ListButtonClicked();

private:
    Ui::IGroupSettingsTab* ui;
    MainWindow* _mw;
    RemoteStand* _stand;
    ScpiClient* _client;
    std::vector<GroupSettings*> group_settings;
};
