/*
 * Runs the interpolation group page: one list row and one GroupSettings editor per project group,
 * then an adder row. A selected row shows its editor in the container, bound to the group at the
 * same index. The adder opens IGroupAddDialog; the chosen kind becomes a new group in the project,
 * and the whole list and all editors are rebuilt. Editors live in group_settings and are found by
 * their list row.
 */
#include "igroupsettingstab.h"

#include "ui_igroupsettingstab.h"

#include <QListWidget>

#include <vyrn/print.h>

#include "model/RaiiSignalBlocker.h"
#include "link/RemoteStand.h"
#include "configlistitem.h"
#include "ui/widgets/containerwidget.h"
#include "groupsettings.h"
#include "igroupadddialog.h"
#include "model/status.h"

namespace {

// The add dialog offers the live group kinds; a record keeps its kind in
// another enumeration.
GroupTypeEnum recordKindOf(int groupTypeIndex) {
    // Any index other than MovrixCNC, negative ones included, gives Unknown.
    switch (static_cast<GroupType>(groupTypeIndex)) {
    case GroupType::MovrixCNC:
        return GroupTypeEnum::MovrixCncType;
    default:
        return GroupTypeEnum::Unknown;
    }
}

} // namespace

IGroupSettingsTab::IGroupSettingsTab(MainWindow* mw, RemoteStand* stand, ScpiClient* client,
                                     QWidget* parent)
    : ApplicationTab(parent), ui(new Ui::IGroupSettingsTab), _mw(mw), _stand(stand),
      _client(client) {
    ui->setupUi(this);
    connect(ui->igroup_lw, &QListWidget::currentRowChanged, this,
            &IGroupSettingsTab::on_lw_currentRowChanged);
}

IGroupSettingsTab::~IGroupSettingsTab() {
    // Editors never shown have no parent.
    for (GroupSettings* editor : group_settings)
        delete editor;
    delete ui;
}

void IGroupSettingsTab::config_file_parsing_finished() {
    update_list();
}

void IGroupSettingsTab::update_list() {
    // The editors go at once, and first, so that no row change while the
    // list empties can reach one.
    const std::vector<GroupSettings*> editors = std::move(group_settings);
    group_settings.clear();
    for (GroupSettings* editor : editors)
        delete editor;

    {
        // The rows go later: the add row's button that asked for this
        // rebuild is still on the call stack.
        RaiiSignalBlocker blocker(ui->igroup_lw);
        while (ui->igroup_lw->count() > 0) {
            // takeItem only unlinks the row; this loop owns it from here.
            QListWidgetItem* item = ui->igroup_lw->takeItem(0);
            if (auto* row = dynamic_cast<ConfigListItem*>(item))
                row->deleteLater();
            else
                delete item;
        }
    }

    const std::vector<std::string> drivers = project().cnc_driver_device_names();
    vyrn::println("Driver list:", drivers.size());

    // Groups are walked in project order, so list row i stands for groups[i];
    // on_lw_currentRowChanged relies on this.
    for (const std::shared_ptr<GroupRecord>& group : project().groups()) {
        auto* row = new ConfigListItem(this);
        // The editor's constructor already fills the inputs and writes the group's name and kind
        // onto the row.
        auto* editor = new GroupSettings(group, row);
        editor->set_drivers_list(project().cnc_driver_device_names());
        group_settings.push_back(editor);
        row->set_name(QString::fromStdString(group->name()));
        ui->igroup_lw->addItem(row);
        ui->igroup_lw->setItemWidget(row, row->getWidget());
    }
    // The adder always comes last, after every group row.
    add_adder_item();
}

void IGroupSettingsTab::add_adder_item() {
    auto* row = new ConfigListItem(this);
    // Only the adder's button is connected to this page.
    connect(row, &ConfigListItem::buttonClicked, this, &IGroupSettingsTab::on_ListButtonClicked);
    ui->igroup_lw->addItem(row);
    ui->igroup_lw->setItemWidget(row, row->getWidget());
}

void IGroupSettingsTab::add_config_list_item(GroupTypeEnum type) {
    // The new group is appended, so groups().last() is that group; update_list then rebuilds every
    // row and editor.
    project().add_group();
    project().groups().last()->set_type(type);
    update_list();
}

GroupSettings* IGroupSettingsTab::group_settings_for_item(ConfigListItem* item) const {
    // A null row, such as the adder's, has no editor.
    if (!item)
        return nullptr;
    for (GroupSettings* editor : group_settings)
        if (editor->config_item() == item)
            return editor;
    return nullptr;
}

ProjectState& IGroupSettingsTab::project() {
    return _stand->project();
}

void IGroupSettingsTab::setConfigEditControlsEnabled(bool) {}

void IGroupSettingsTab::update_config() {}

void IGroupSettingsTab::tab_selected_event() {
    vyrn::println("tab_selected_event : common handler");
}

void IGroupSettingsTab::on_lw_currentRowChanged(int currentRow) {
    vyrn::println("on_lw_currentRowChanged", currentRow);
    // Tries row 0, which re-enters this handler with 0 when the list has rows; an empty list stays
    // at -1.
    if (currentRow == -1) {
        ui->igroup_lw->setCurrentRow(0);
        return;
    }
    auto* row = dynamic_cast<ConfigListItem*>(ui->igroup_lw->item(currentRow));
    GroupSettings* editor = group_settings_for_item(row);
    // The container is emptied before the checks, so the adder row shows no editor rather than a
    // stale one.
    ui->container->unset_widget();
    const auto& groups = project().groups();
    // Only rows below the group count have a group; the adder has no editor and stops here.
    if (!editor || currentRow >= groups.size()) {
        vyrn::println("wdg == nullptr");
        return;
    }
    ui->container->set_widget(editor);
    const std::shared_ptr<GroupRecord> record = groups[currentRow];
    vyrn::println("group_record", record->name());
    vyrn::println("group_record", record->childrens());
    // The record is re-bound by index on each selection, and then the inputs are filled again.
    editor->set_group_record(record);
    editor->update_ui();
}

void IGroupSettingsTab::on_ListButtonClicked() {
    const std::vector<std::string> kinds = group_type_as_string_vector();
    IGroupAddDialog dialog(nullptr);
    dialog.set_group_type_vector(kinds);
    // exec blocks until the dialog closes; its result is ignored in favour of accepted().
    dialog.exec();
    if (!dialog.accepted())
        return;
    const int chosen = dialog.get_selected_index();
    // An empty kind list gives -1, which falls back to Unknown.
    const bool known = chosen >= 0 && size_t(chosen) < kinds.size();
    add_config_list_item(known ? recordKindOf(chosen) : GroupTypeEnum::Unknown);
    vyrn::println("on_ListButtonClicked", known ? kinds[size_t(chosen)] : std::string());
}
