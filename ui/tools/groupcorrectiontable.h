// The multi-axis correction table of one interpolation group: the engineer
// sets the coordinates of every axis, picks two axes whose plane is shown as
// a table (the slice) and the position of every further axis, reads and
// edits the correction of each node as deltas or as real positions, and
// reads the table from the server, writes it back, shows its serialised
// form, and imports or exports it as CSV.
//
// The data and everything done to it live in CorrectionTensorModel; this
// dialog owns one, hands it the texts of its editors and its slice
// selection, and shows what comes back. Failures (a table the server does
// not deliver, a link that is down, a refused file) are shown in critical
// message boxes; none of them changes the table.
//
// Everything runs on the GUI thread; the table's download and upload are
// requests of the server client (ScpiClient::ask), whose one completion ends
// the dialog's busy state, whatever the outcome.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vyrn/vtree/vtree.h>

#include "model/correction_tensor_model.h"

class Group;
class GroupCorrectionTable;
class QComboBox;
class QLabel;
class QTableWidgetItem;
class QVBoxLayout;
class ScpiClient;
class Ui_GroupCorrectionTable;

// The position chosen on one further axis: a label with the axis name above
// a list of its coordinates. The entry's index is the axis' tensor index.
class OverDimWidget : public QWidget {
public:
    OverDimWidget(const std::string& name, GroupCorrectionTable* table);

    QComboBox* combo_widget() const { return _combo; }
    std::string name() const { return _name; }
    // Refills the list with the axis' current coordinates ("10", "0.25",
    // "1.23457e+06").
    void update();

private:
    QComboBox* _combo;
    std::string _name;
    GroupCorrectionTable* _table;
};

class GroupCorrectionTable : public QDialog {
    Q_OBJECT
public:
    GroupCorrectionTable(ScpiClient* client, QWidget* parent);
    ~GroupCorrectionTable() override;

    // Binds the dialog to a group for its whole life and reads its table.
    // The group's name and axes are taken now: the live group may be gone
    // by the time the engineer presses a button.
    void set_group(Group* group);
    void set_group_axes_names(const std::vector<std::string>& names);

    // Reads the group's table from the server, on the client's job thread:
    // the window never waits for it, and the dialog's download and upload
    // buttons are disabled until it has come. A table that does not come,
    // or does not fit the group, keeps the current one and says why; a
    // link that ends meanwhile keeps it too, silently.
    void download_table();
    // Writes the table and the switch to the server, the same way; a link
    // that is down, or ends before the table has gone, is reported. Refused for a group without
    // axes and while an axis has no coordinate: the server's table could not say where that axis'
    // nodes lie, and would not read back.
    void upload_table();
    // A download or upload is on its way.
    bool busy() const { return _busy; }

    // ---- handlers
    void show_correction_table();
    void update_slice_axes_combos();
    void update_slice_axes_combos_hor();
    void slice_table_item_changed(QTableWidgetItem* item);
    void import_button_clicked();
    void export_button_clicked();
    void table_type_changed();
    void grid_changed();
    void on_overdim_combo_changed(const QString& text);

    // ---- what the model reads from the dialog
    // The coordinates of an axis; a name the group lacks opens the "Wrong
    // axis name" box and gives none.
    std::vector<double> coords_of_axis(const std::string& name);
    std::string vertical_axis_name() const;
    std::string horizontal_axis_name() const;
    OverDimWidget* overdim_widget_for_name(const std::string& name) const;
    std::vector<std::string> list_of_overdimensioned_axes() const;
    QString text_of_grid_cell_from_ui(int k) const;
    SliceSelection slice_selection() const;

    void update_correction_ui_table();
    void update_slice_headers();

    // The CSV text of the table; empty after the error box when a node
    // lacks a coordinate.
    std::string correction_table_to_csv();
    // Applies an imported text; a refused one is shown in the "Wrong file
    // format" box and changes nothing.
    void apply_import_information(const QString& text);
    // The slice redrawn after an import.
    void show_imported();

    CorrectionTensorModel& model() { return _model; }
    const CorrectionTensorModel& model() const { return _model; }

protected:
    // A language switch: the form follows it at once, the table stays.
    void changeEvent(QEvent* event) override;

private:
    void setup_grid_table();
    void setup_slice_axes_combos();
    // The model's grid from the editors; the reason when it is refused.
    std::string update_grid_from_ui();
    // Runs a step that builds tensors and cells of the grid's size. Memory
    // running out on the way puts the table back as it was and says so in
    // a box with this title; false then.
    bool guarded(const QString& title, const std::function<void()>& step);
    void update_overdimmensioned_axes_widgets();
    void update_correction_tensor();
    void update_grid_ui_from_model();
    void set_active_checkbox_state(bool enabled);
    void update_correction_table_cells(const std::vector<double>& horizontal,
                                       const std::vector<double>& vertical);
    void set_slice_table_headers(const std::vector<double>& horizontal,
                                 const std::vector<double>& vertical);
    void show_error(const QString& title, const QString& text);
    void set_busy(bool busy);
    // Takes a downloaded reply into the table, or says why not.
    void show_downloaded(const vyrn::vtree& reply);

    ScpiClient* _client;
    Group* _group = nullptr;
    std::string _group_name;
    std::unique_ptr<Ui_GroupCorrectionTable> _ui;
    QVBoxLayout* _overdim_layout = nullptr;
    std::vector<OverDimWidget*> _overdim_widgets;
    QLabel* _slice_note;
    // While set, a redraw of the slice prints one line with the number of
    // cells it changed instead of a line per cell.
    bool _one_line_for_cells = false;
    CorrectionTensorModel _model;
    bool _busy = false;
};
