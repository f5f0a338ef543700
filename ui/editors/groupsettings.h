// The editor of one interpolation group: its name, kind, member axis names
// and CNC driver device. Every edit by the engineer writes all four fields
// into the record at once and refreshes the group's list row.
//
// The editor holds its record weakly: once the project has dropped the
// record (a configuration replaced it), the editor shows and writes nothing,
// although the page rebuilds its editors only when told to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "configlistitem.h"

class GroupRecord;

namespace Ui {
class GroupSettings;
}

class GroupSettings : public QWidget {
    Q_OBJECT
public:
    // No parent, no record and no row; the kind box holds "unknown" and
    // "movrixcnc_igroup", the index being the record's GroupTypeEnum value.
    GroupSettings();
    // Edits record and keeps row up to date; fills the inputs at once.
    GroupSettings(std::weak_ptr<GroupRecord> record, ConfigListItem* row);
    ~GroupSettings() override;
    GroupSettings(const GroupSettings&) = delete;
    GroupSettings& operator=(const GroupSettings&) = delete;

    // Edits record from now on and fills the inputs from it.
    void set_group_record(std::weak_ptr<GroupRecord> record);
    // Appends the names to the driver box (not cleared first). Filling the
    // box writes nothing.
    void set_drivers_list(const std::vector<std::string>& names);

    // Fills the inputs from the record and refreshes the row; writes nothing.
    // The driver box keeps its entry when no entry names the stored driver.
    void update_ui();
    // Writes name, kind, axis names and driver from the inputs into the
    // record, then refreshes the row; nothing once the record is gone.
    void update_group_record();
    // Name and kind of the record on the row; empty API kind.
    void update_config_list_item();

    // The axes field split at ",": empty pieces dropped, nothing trimmed.
    std::vector<std::string> subaxes_from_ui() const;
    // The axes field becomes the names joined with "," (no blanks).
    void set_subaxes_names(const std::vector<std::string>& names);

    ConfigListItem* config_item() const { return _config_list; }

private:
    Ui::GroupSettings* ui;
    std::weak_ptr<GroupRecord> _group_record;
    // The row is deleted with the list; the editor may outlive it briefly.
    QPointer<ConfigListItem> _config_list;
};
