/*
 * Edits one group record through a name field, a kind box, an axes field and a driver box.
 * update_ui fills the inputs from the weakly held record with writing suppressed. User edits reach
 * update_group_record, which writes all four fields back at once. Both paths then refresh the list
 * row through update_config_list_item, which skips the row once it is gone.
 */
#include "groupsettings.h"

#include "ui_groupsettings.h"

#include <QComboBox>
#include <QLineEdit>

#include <vyrn/print.h>
#include <vyrn/util/strings.h>

#include "model/GroupRecord.h"
#include "model/RaiiSignalBlocker.h"

GroupSettings::GroupSettings() : QWidget(nullptr), ui(new Ui::GroupSettings) {
    ui->setupUi(this);
    // Unknown is added first and MovrixCncType second, so a box index equals a GroupTypeEnum
    // value; update_ui relies on this.
    ui->cb_type->addItem(GroupRecord::group_type_to_qstring(GroupTypeEnum::Unknown));
    ui->cb_type->addItem(GroupRecord::group_type_to_qstring(GroupTypeEnum::MovrixCncType));

    // textEdited fires only on typing, never on setText, so update_ui's writes to the axes field
    // reach no record.
    connect(ui->le_name, &QLineEdit::textEdited, this, &GroupSettings::update_group_record);
    // currentTextChanged also fires on setCurrentIndex, which is why update_ui blocks this box.
    connect(ui->cb_type, &QComboBox::currentTextChanged, this, &GroupSettings::update_group_record);
    connect(ui->le_subaxes, &QLineEdit::textEdited, this, &GroupSettings::update_group_record);
    // Only the engineer's choice: filling the box and selecting the stored
    // driver must not write.
    connect(ui->cb_driver, QOverload<int>::of(&QComboBox::activated), this,
            &GroupSettings::update_group_record);
}

// Delegates to the default constructor for the form and connections, then shows the record.
GroupSettings::GroupSettings(std::weak_ptr<GroupRecord> record, ConfigListItem* row)
    : GroupSettings() {
    _group_record = std::move(record);
    _config_list = row;
    update_ui();
}

GroupSettings::~GroupSettings() {
    delete ui;
}

void GroupSettings::set_group_record(std::weak_ptr<GroupRecord> record) {
    _group_record = std::move(record);
    update_ui();
}

void GroupSettings::set_drivers_list(const std::vector<std::string>& names) {
    // Appends without clearing, so calling this twice lists every driver twice.
    for (const std::string& name : names)
        ui->cb_driver->addItem(QString::fromStdString(name));
}

void GroupSettings::update_ui() {
    const std::shared_ptr<GroupRecord> record = _group_record.lock();
    // Locking fails once the project has dropped the record.
    if (!record) {
        vyrn::println("GroupSettings: no group to show");
        return;
    }
    // Only these two inputs are blocked: the axes field and the driver box emit their connected
    // signals only on user action.
    RaiiSignalBlocker nameBlocker(ui->le_name);
    RaiiSignalBlocker typeBlocker(ui->cb_type);

    vyrn::println("GroupSettings: showing group", record->name());
    ui->le_name->setText(QString::fromStdString(record->name()));
    ui->cb_type->setCurrentIndex(int(record->type()));
    set_subaxes_names(record->childrens());
    // Matching is exact and case-sensitive, so a stored "cnc1" does not select "CNC1", and the box
    // keeps its current entry.
    const int driver = ui->cb_driver->findText(QString::fromStdString(record->driver()),
                                               Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (driver >= 0)
        ui->cb_driver->setCurrentIndex(driver);
    update_config_list_item();
}

void GroupSettings::update_group_record() {
    const std::shared_ptr<GroupRecord> record = _group_record.lock();
    if (!record) {
        vyrn::println("GroupSettings: the group is no longer in the project, nothing written");
        return;
    }
    record->set_name(ui->le_name->text().toStdString());
    // The kind is read back from the box text, not its index.
    record->set_type(qstring_to_group_type(ui->cb_type->currentText()));
    record->set_childrens(subaxes_from_ui());
    record->set_driver(ui->cb_driver->currentText().toStdString());
    update_config_list_item();
}

void GroupSettings::update_config_list_item() {
    const std::shared_ptr<GroupRecord> record = _group_record.lock();
    if (!_config_list || !record)
        return;
    _config_list->set_name(QString::fromStdString(record->name()));
    _config_list->set_type(GroupRecord::group_type_to_qstring(record->type()));
    _config_list->set_api_type(QString());
}

std::vector<std::string> GroupSettings::subaxes_from_ui() const {
    // "x,,y" gives ["x", "y"], but " y" keeps its leading blank.
    return vyrn::split(ui->le_subaxes->text().toStdString(), ',');
}

void GroupSettings::set_subaxes_names(const std::vector<std::string>& names) {
    vyrn::println("GroupSettings: axes", names.size(), names);
    ui->le_subaxes->setText(QString::fromStdString(vyrn::join(names, ',')));
}
