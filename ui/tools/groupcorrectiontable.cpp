/*
 * Edits a group's multi-axis correction table: each axis has a coordinate list typed into
 * grid_table, and _model holds those grids and the correction tensor built over them. The vertical
 * and horizontal combos pick two axes for the 2-D slice shown in slice_table, and one
 * OverDimWidget per remaining axis picks the index that axis is held at. slice_selection() reads
 * all of these widgets at each call, so every refresh sees the current choice. Downloads and
 * uploads run through ScpiClient::ask, with _busy keeping one of them in flight at a time, and CSV
 * files are read and written through the model. Edits that rebuild the tensor run inside
 * guarded(), which puts the model back after an allocation failure.
 */
#include "groupcorrectiontable.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>

#include "link/Group.h"
#include "model/RaiiSignalBlocker.h"
#include "model/user_file.h"
#include "link/ScpiClient.h"
#include "ui/widgets/configpreviewdialog.h"
#include "ui/widgets/filedialogs.h"
#include "ui/widgets/statusnote.h"
#include "ui_groupcorrectiontable.h"

namespace {

// Qt's own file dialog takes "*.csv;*.txt" for one pattern that matches no
// file; a named filter with the patterns separated by a space works in both.
const char* const kCsvFilter = "CSV (*.csv *.txt)";

// Six significant digits: 0.1234567 shows as "0.123457" and 1234567 as "1.23457e+06".
QString number_text(double v) {
    return QString::number(v, 'g', 6);
}

} // namespace

// ---------------------------------------------------------------- selector

OverDimWidget::OverDimWidget(const std::string& name, GroupCorrectionTable* table)
    : QWidget(table), _combo(new QComboBox), _name(name), _table(table) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(name)));
    layout->addWidget(_combo);
}

// The combo's index matches the coordinate's position on the axis; slice_selection sends that
// index, not the text.
void OverDimWidget::update() {
    _combo->clear();
    for (double c : _table->coords_of_axis(_name))
        _combo->addItem(number_text(c));
}

// ---------------------------------------------------------------- dialog

GroupCorrectionTable::GroupCorrectionTable(ScpiClient* client, QWidget* parent)
    : QDialog(parent), _client(client), _ui(std::make_unique<Ui_GroupCorrectionTable>()) {
    _ui->setupUi(this);
    setup_grid_table();
    // A cell shows a node's coordinates and value whole: each column is as
    // wide as its widest cell (a slice wider than the dialog scrolls). The
    // columns are measured once after a refresh has written its cells, not
    // once per cell.
    auto* fit_columns = new QTimer(this);
    // A zero-interval single-shot timer merges the many dataChanged signals of one refresh into
    // one resize on the next event-loop turn. Starting it again while it is pending only restarts
    // it.
    fit_columns->setSingleShot(true);
    fit_columns->setInterval(0);
    connect(fit_columns, &QTimer::timeout, this,
            [this] { _ui->slice_table->resizeColumnsToContents(); });
    QAbstractItemModel* cells = _ui->slice_table->model();
    const auto refit = [fit_columns] { fit_columns->start(); };
    // The timer is the context of each connection, so the connections end with it.
    connect(cells, &QAbstractItemModel::dataChanged, fit_columns, refit);
    connect(cells, &QAbstractItemModel::columnsInserted, fit_columns, refit);
    connect(cells, &QAbstractItemModel::headerDataChanged, fit_columns, refit);
    _ui->table_type->addItem(QStringLiteral("Real"));
    _ui->table_type->addItem(QStringLiteral("Deltas"));
    _ui->table_type->setCurrentIndex(0);
    // The model's type matches the combo's index 0. Both are set before table_type_changed is
    // connected, so they print and refresh nothing.
    _model._table_type = TableType::Real;

    // Shown in place of the slice for a group that has no two axes to span it.
    _slice_note =
        new QLabel(QStringLiteral("The group has fewer than two axes: there is no slice to show."));
    _slice_note->setObjectName(QStringLiteral("slice_note"));
    _slice_note->hide();
    // Row 8 of the form's layout, taken as a grid, spans its four columns.
    static_cast<QGridLayout*>(layout())->addWidget(_slice_note, 8, 0, 1, 4);

    connect(_ui->show_correction_table, &QPushButton::clicked, this,
            &GroupCorrectionTable::show_correction_table);
    connect(_ui->vercombo, &QComboBox::currentTextChanged, this,
            &GroupCorrectionTable::update_slice_axes_combos);
    connect(_ui->horcombo, &QComboBox::currentTextChanged, this,
            &GroupCorrectionTable::update_slice_axes_combos_hor);
    connect(_ui->download_table, &QPushButton::clicked, this,
            &GroupCorrectionTable::download_table);
    connect(_ui->upload_table, &QPushButton::clicked, this, &GroupCorrectionTable::upload_table);
    connect(_ui->slice_table, &QTableWidget::itemChanged, this,
            &GroupCorrectionTable::slice_table_item_changed);
    connect(_ui->import_button, &QPushButton::clicked, this,
            &GroupCorrectionTable::import_button_clicked);
    connect(_ui->export_button, &QPushButton::clicked, this,
            &GroupCorrectionTable::export_button_clicked);
    connect(_ui->table_type, &QComboBox::currentTextChanged, this,
            &GroupCorrectionTable::table_type_changed);
}

GroupCorrectionTable::~GroupCorrectionTable() = default;

void GroupCorrectionTable::setup_grid_table() {
    _ui->grid_table->setColumnCount(2);
    _ui->grid_table->setHorizontalHeaderLabels(
        {QStringLiteral("Axis"), QStringLiteral("Cooordinates")});
    _ui->grid_table->setColumnWidth(0, 100);
    _ui->grid_table->setColumnWidth(1, 600);
}

void GroupCorrectionTable::show_error(const QString& title, const QString& text) {
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
}

// ---------------------------------------------------------------- binding

void GroupCorrectionTable::set_group(Group* group) {
    // A null group leaves the rows, combos and table of any earlier group as they are.
    _group = group;
    if (!group)
        return;
    // Stored because download_table sends the name. The axes go to the model before the download,
    // which sends their count.
    _group_name = group->name();
    set_group_axes_names(group->axes_names());
    download_table();
}

void GroupCorrectionTable::set_group_axes_names(const std::vector<std::string>& names) {
    // The model learns the axes before any row is built, since the combos and tensor built below
    // read its axis names.
    _model.set_axes_names(names, slice_selection());
    for (size_t k = 0; k < names.size(); ++k) {
        // Rows are appended after those already in grid_table; row k matches axis k only while the
        // table starts empty.
        const int row = _ui->grid_table->rowCount();
        _ui->grid_table->insertRow(row);
        _ui->grid_table->setCellWidget(row, 0, new QLabel(QString::fromStdString(names[k])));
        auto* editor = new QPlainTextEdit(QStringLiteral("10,20,30"));
        _ui->grid_table->setCellWidget(row, 1, editor);
        // Connected after the starting text is in, so that it runs nothing.
        connect(editor, &QPlainTextEdit::textChanged, this, &GroupCorrectionTable::grid_changed);
    }
    setup_slice_axes_combos();
    update_correction_tensor();
    const int rows = static_cast<int>(names.size());
    // Fits every row without scrolling: a row height of 30, 3 axes and a header of 25 give 90 + 25
    // + 2 = 117.
    _ui->grid_table->setFixedHeight(_ui->grid_table->rowHeight(0) * rows +
                                    _ui->grid_table->horizontalHeader()->height() + 2);
    // With fewer than two axes there is no horizontal axis, so the note replaces the slice.
    _slice_note->setVisible(names.size() < 2);
}

// ---------------------------------------------------------------- slice axes

void GroupCorrectionTable::setup_slice_axes_combos() {
    // With signals blocked, adding each name does not call update_slice_axes_combos per item. It
    // is called once at the end, with the first axis as the vertical.
    RaiiSignalBlocker ver(_ui->vercombo);
    RaiiSignalBlocker hor(_ui->horcombo);
    for (const std::string& name : _model._axis_names)
        _ui->vercombo->addItem(QString::fromStdString(name));
    update_slice_axes_combos();
}

void GroupCorrectionTable::update_slice_axes_combos() {
    RaiiSignalBlocker ver(_ui->vercombo);
    RaiiSignalBlocker hor(_ui->horcombo);
    // The horizontal axis is kept when it is still offered. For axes X, Y, Z with horizontal X,
    // choosing Y as vertical keeps X. Choosing X as vertical offers Y and Z, and X is not found,
    // so index 0 (Y) is taken.
    const QString remembered = _ui->horcombo->currentText();
    _ui->horcombo->clear();
    const QString vertical = _ui->vercombo->currentText();
    for (const std::string& name : _model._axis_names) {
        const QString n = QString::fromStdString(name);
        if (n != vertical)
            _ui->horcombo->addItem(n);
    }
    const int kept = _ui->horcombo->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    _ui->horcombo->setCurrentIndex(kept >= 0 ? kept : 0);

    // Order matters: the selectors are rebuilt before the tensor and table, since slice_selection
    // reads them.
    update_grid_from_ui();
    update_overdimmensioned_axes_widgets();
    update_correction_tensor();
    update_correction_ui_table();
}

// The vertical choice is unchanged, so the horizontal list stays as it is and only the slice is
// rebuilt.
void GroupCorrectionTable::update_slice_axes_combos_hor() {
    RaiiSignalBlocker ver(_ui->vercombo);
    RaiiSignalBlocker hor(_ui->horcombo);
    update_grid_from_ui();
    update_overdimmensioned_axes_widgets();
    update_correction_tensor();
    update_correction_ui_table();
}

void GroupCorrectionTable::update_overdimmensioned_axes_widgets() {
    // Created once on the form's container and then reused.
    if (!_overdim_layout) {
        _overdim_layout = new QVBoxLayout(_ui->overdimensioned_axes);
    }
    // Empties the layout, including the stretch added last, whose item has no widget, so deleting
    // it is a no-op.
    while (QLayoutItem* item = _overdim_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared before the list is asked for, so the slice_selection made for it holds no held
    // indexes.
    _overdim_widgets.clear();
    for (const std::string& name : list_of_overdimensioned_axes()) {
        auto* selector = new OverDimWidget(name, this);
        _overdim_layout->addWidget(selector);
        selector->update();
        // Connected after update() filled the combo, so filling does not redraw the slice per
        // item; each selector starts at index 0.
        connect(selector->combo_widget(), &QComboBox::currentTextChanged, this,
                &GroupCorrectionTable::on_overdim_combo_changed);
        _overdim_widgets.push_back(selector);
    }
    _overdim_layout->addStretch();
}

void GroupCorrectionTable::on_overdim_combo_changed(const QString&) {
    // Only the held indexes changed: the tensor is re-permuted from the model's grid without
    // rereading the editors.
    _model.update_permuted_tensor(slice_selection());
    update_correction_ui_table();
}

// ---------------------------------------------------------------- grid

void GroupCorrectionTable::grid_changed() {
    // Runs on every textChanged of an axis editor, keystrokes included. Text the model rejects
    // leaves the model and slice unchanged.
    const QString title = QStringLiteral("Wrong grid");
    guarded(title, [this, &title] {
        const std::string error = update_grid_from_ui();
        if (!error.empty()) {
            show_error(
                title,
                QStringLiteral("The coordinates were not taken (%1): the table shown is unchanged.")
                    .arg(QString::fromStdString(error)));
            return;
        }
        update_correction_tensor();
        update_correction_ui_table();
    });
}

std::string GroupCorrectionTable::update_grid_from_ui() {
    std::vector<std::string> texts;
    for (int k = 0; k < static_cast<int>(_model.count_of_axes()); ++k)
        texts.push_back(text_of_grid_cell_from_ui(k).toStdString());
    // One text per axis, in axis order. An empty result means the grid was taken.
    return _model.update_grid_from_ui(texts);
}

bool GroupCorrectionTable::guarded(const QString& title, const std::function<void()>& step) {
    // The tensors are replaced, never changed in place, on these paths: the
    // copy keeps the table as it was.
    const CorrectionTensorModel kept = _model;
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        _model = kept;
    }
    // The widgets are redrawn from the restored copy, so they match the model again.
    update_grid_ui_from_model();
    update_correction_ui_table();
    show_error(title, QStringLiteral("Out of memory: the table shown is unchanged."));
    return false;
}

void GroupCorrectionTable::update_correction_tensor() {
    _model.update_correction_tensor(slice_selection());
    // Headers follow, since a grid change can change the slice's coordinates.
    update_slice_headers();
}

void GroupCorrectionTable::update_grid_ui_from_model() {
    for (int k = 0; k < static_cast<int>(_model.count_of_axes()); ++k) {
        auto* editor = qobject_cast<QPlainTextEdit*>(_ui->grid_table->cellWidget(k, 1));
        if (!editor)
            continue;
        std::string text;
        // Coordinates are joined with a trailing comma: {10, 20.5} gives "10,20.5,".
        for (double c : _model._grid[static_cast<size_t>(k)])
            text += vyrn::format("{}", c) + ",";
        // Blocked so that writing the text does not start grid_changed again.
        RaiiSignalBlocker quiet(editor);
        editor->setPlainText(QString::fromStdString(text));
    }
}

QString GroupCorrectionTable::text_of_grid_cell_from_ui(int k) const {
    auto* editor = qobject_cast<QPlainTextEdit*>(_ui->grid_table->cellWidget(k, 1));
    // An empty text when row k has no editor.
    return editor ? editor->toPlainText() : QString();
}

// ---------------------------------------------------------------- selections

std::vector<double> GroupCorrectionTable::coords_of_axis(const std::string& name) {
    if (!_model.has_axis(name)) {
        // The caller gets an empty list, so an OverDimWidget for an unknown name shows an empty
        // combo.
        show_error(QStringLiteral("Wrong axis name"), QStringLiteral("Wrong axis name"));
        return {};
    }
    return _model.coords_of(name);
}

std::string GroupCorrectionTable::vertical_axis_name() const {
    return _ui->vercombo->currentText().toStdString();
}

std::string GroupCorrectionTable::horizontal_axis_name() const {
    return _ui->horcombo->currentText().toStdString();
}

OverDimWidget* GroupCorrectionTable::overdim_widget_for_name(const std::string& name) const {
    for (OverDimWidget* w : _overdim_widgets)
        if (w->name() == name)
            return w;
    return nullptr;
}

std::vector<std::string> GroupCorrectionTable::list_of_overdimensioned_axes() const {
    return _model.list_of_overdimensioned_axes(slice_selection());
}

SliceSelection GroupCorrectionTable::slice_selection() const {
    SliceSelection sel;
    sel.vertical = vertical_axis_name();
    sel.horizontal = horizontal_axis_name();
    for (OverDimWidget* w : _overdim_widgets)
        sel.overdim[w->name()] = w->combo_widget()->currentIndex();
    return sel;
}

// ---------------------------------------------------------------- the slice

void GroupCorrectionTable::update_correction_ui_table() {
    const SliceSelection sel = slice_selection();
    const std::vector<double> horizontal = _model.horizontal_coords(sel);
    const std::vector<double> vertical = _model.vertical_coords(sel);
    RaiiSignalBlocker quiet(_ui->slice_table);
    // The cells are kept: only those whose text changes are written.
    _ui->slice_table->setColumnCount(static_cast<int>(horizontal.size()));
    _ui->slice_table->setRowCount(static_cast<int>(vertical.size()));
    update_correction_table_cells(horizontal, vertical);
    set_slice_table_headers(horizontal, vertical);
}

void GroupCorrectionTable::update_correction_table_cells(const std::vector<double>& horizontal,
                                                         const std::vector<double>& vertical) {
    RaiiSignalBlocker quiet(_ui->slice_table);
    const SliceSelection sel = slice_selection();
    size_t changed = 0;
    for (size_t r = 0; r < vertical.size(); ++r) {
        for (size_t c = 0; c < horizontal.size(); ++c) {
            QTableWidgetItem* item =
                _ui->slice_table->item(static_cast<int>(r), static_cast<int>(c));
            if (!item) {
                // Created on first use, so a grown slice gets items only in its new cells.
                item = new QTableWidgetItem;
                _ui->slice_table->setItem(static_cast<int>(r), static_cast<int>(c), item);
            }
            const std::string text = _model.text_for_cell(r, c, sel);
            const QString shown = QString::fromStdString(text);
            // A line per cell on every refresh would grow with the square
            // of the slice's side.
            if (item->text() == shown)
                continue;
            ++changed;
            if (!_one_line_for_cells)
                vyrn::println("text:", text);
            // Only an actual change emits dataChanged, which restarts the column-fit timer;
            // itemChanged is blocked by the blocker above.
            item->setText(shown);
        }
    }
    // During an import, a single count replaces the per-cell lines: for a 3 x 4 slice with 5 new
    // values it prints "text: 5 cells changed".
    if (_one_line_for_cells)
        vyrn::fprintln("text: {} cells changed", changed);
}

void GroupCorrectionTable::set_slice_table_headers(const std::vector<double>& horizontal,
                                                   const std::vector<double>& vertical) {
    QStringList columns;
    for (double h : horizontal)
        columns << number_text(h);
    QStringList rows;
    for (double v : vertical)
        rows << number_text(v);
    _ui->slice_table->setHorizontalHeaderLabels(columns);
    _ui->slice_table->setVerticalHeaderLabels(rows);
}

void GroupCorrectionTable::update_slice_headers() {
    const SliceSelection sel = slice_selection();
    set_slice_table_headers(_model.horizontal_coords(sel), _model.vertical_coords(sel));
}

void GroupCorrectionTable::slice_table_item_changed(QTableWidgetItem* item) {
    vyrn::println("SLICE_ITEM_CHANGED");
    // Keeps the rewrite at the end from coming back here as a second edit.
    RaiiSignalBlocker quiet(_ui->slice_table);
    if (!item)
        return;
    const int r = item->row();
    const int c = item->column();
    if (r < 0 || c < 0 || r >= _ui->slice_table->rowCount() || c >= _ui->slice_table->columnCount())
        return;
    const QString text = item->text();
    // Empty cells and "N/A" are passed over, so clearing or restoring the placeholder changes no
    // value.
    if (text.isEmpty() || text == QLatin1String("N/A"))
        return;
    const SliceSelection sel = slice_selection();
    const size_t row = static_cast<size_t>(r);
    const size_t column = static_cast<size_t>(c);
    _model.set_cell_text(row, column, text.toStdString(), sel);
    // The cell shows what the model gives back for it, so the user's text is replaced by its
    // formatting.
    item->setText(QString::fromStdString(_model.text_for_cell(row, column, sel)));
}

void GroupCorrectionTable::table_type_changed() {
    const QString text = _ui->table_type->currentText();
    if (text == QLatin1String("Deltas")) {
        vyrn::println("Deltas");
        _model._table_type = TableType::Deltas;
    } else if (text == QLatin1String("Real")) {
        vyrn::println("Real");
        _model._table_type = TableType::Real;
    } else {
        show_error(QStringLiteral("Wrong table type"), QStringLiteral("Wrong table type"));
    }
    // Cell text depends on the table type, so the whole slice is written again.
    update_correction_ui_table();
}

// ---------------------------------------------------------------- the server

void GroupCorrectionTable::set_active_checkbox_state(bool enabled) {
    _ui->active_checkbox->setChecked(enabled);
}

void GroupCorrectionTable::set_busy(bool busy) {
    // The table shown is what a download replaces and an upload sends: it
    // is neither fetched nor sent again while one is on its way.
    _busy = busy;
    _ui->download_table->setEnabled(!busy);
    _ui->upload_table->setEnabled(!busy);
}

void GroupCorrectionTable::download_table() {
    const QString title = QStringLiteral("Download failed");
    if (!_client) {
        show_error(title, QStringLiteral("There is no server link: the table shown is unchanged."));
        return;
    }
    if (_busy)
        return;
    // Two states end the wait together: ok shows the table and error shows the reason. Any other
    // outcome is a cancel, which shows nothing.
    set_busy(true);
    // Asked on the client's job thread; the window goes on meanwhile. The
    // one completion ends the wait, whatever the outcome.
    ScpiClient* client = _client;
    // The job lambda holds copies of the name and axis count and no dialog pointer, so the job
    // thread reads no widgets. The dialog is passed to ask as the context of the completion that
    // uses this.
    const std::string name = _group_name;
    const size_t axes = _model.count_of_axes();
    client->ask<vyrn::vtree>(
        this,
        [client, name, axes](const request::Ticket& ticket) {
            return client->read_multiple_axis_correction_table(name, axes, ticket);
        },
        [this, title](const request::Outcome<vyrn::vtree>& outcome) {
            set_busy(false);
            if (outcome.ok())
                show_downloaded(outcome.get());
            else if (outcome.is_error())
                show_error(title, QStringLiteral("The correction table was not read (%1): the "
                                                 "table shown is unchanged.")
                                      .arg(QString::fromStdString(outcome.text())));
            // Cancelled: the link's session ended, and the table shown stays.
        });
}

void GroupCorrectionTable::show_downloaded(const vyrn::vtree& reply) {
    const QString title = QStringLiteral("Download failed");
    vyrn::println(reply);
    DownloadedTable table;
    // The reply is checked against the current axis count before anything is changed.
    const std::string error =
        CorrectionTensorModel::read_download(reply, _model.count_of_axes(), &table);
    if (!error.empty()) {
        show_error(
            title,
            QStringLiteral("The correction table was not read (%1): the table shown is unchanged.")
                .arg(QString::fromStdString(error)));
        return;
    }
    const bool taken = guarded(title, [this, &table] {
        // The editors are written from the downloaded grid and read back, so the model's grid
        // state comes from the same path as typed input. The tensor is rebuilt to that shape
        // before the deltas are set, then rebuilt again for the slice.
        _model.set_grid(table.grid);
        update_grid_ui_from_model();
        // Within the limit: read_download checked the grid.
        update_grid_from_ui();
        update_correction_tensor();
        _model.set_correction(table.deltas);
        update_correction_tensor();
        update_correction_ui_table();
    });
    // The active checkbox follows the download only when the table was taken.
    if (taken)
        set_active_checkbox_state(table.enable);
}

void GroupCorrectionTable::upload_table() {
    const QString title = QStringLiteral("Upload failed");
    // Written out, an element or coordinate list without values would read
    // back as nothing a table can hold.
    if (_model.count_of_axes() == 0) {
        show_error(title, QStringLiteral("The group has no axes: the table is not sent."));
        return;
    }
    for (size_t k = 0; k < _model.count_of_axes(); ++k) {
        if (_model._grid[k].empty()) {
            show_error(title, QStringLiteral("Axis %1 has no coordinate: the table is not sent.")
                                  .arg(QString::fromStdString(_model._axis_names[k])));
            return;
        }
    }
    if (!_client) {
        show_error(title, QStringLiteral("There is no server link: the table is not sent."));
        return;
    }
    if (_busy)
        return;
    set_busy(true);
    ScpiClient* client = _client;
    const std::string name = _group_name;
    const bool enable = _ui->active_checkbox->isChecked();
    // The table as it is at the click, in copies of the job's own: the
    // dialog stays editable while the upload waits behind other requests or
    // builds its message, and a copy of the tensor would share its elements
    // with the cells and imports that rewrite them meanwhile.
    std::vector<std::vector<double>> grid(_model._grid.begin(), _model._grid.end());
    // clone gives the job its own elements; the grid is copied row by row.
    quelt::tensor<std::vector<double>> deltas = _model._correction.clone();
    client->ask<request::Done>(
        this,
        [client, name, enable, grid = std::move(grid),
         deltas = std::move(deltas)](const request::Ticket& ticket) {
            client->set_multiple_axis_correction_table(name, enable, grid, deltas, ticket);
            return request::Done{};
        },
        [this, title](const request::Outcome<request::Done>& outcome) {
            set_busy(false);
            // A success says nothing; an error and a closed link get different texts.
            if (outcome.ok())
                return;
            const QString why = QString::fromStdString(outcome.text());
            show_error(title,
                       outcome.is_error()
                           ? QStringLiteral("The correction table was not sent (%1).").arg(why)
                           : QStringLiteral("The correction table may not have been sent: the "
                                            "link to the motion server closed while it was on "
                                            "its way (%1).")
                                 .arg(why));
        });
}

void GroupCorrectionTable::show_correction_table() {
    // Modal and parentless; the unique_ptr deletes the preview once exec returns.
    std::unique_ptr<ConfigPreviewDialog> preview(new ConfigPreviewDialog(
        QString::fromStdString(_model.correction_table_as_string()), nullptr));
    preview->exec();
}

// ---------------------------------------------------------------- CSV files

std::string GroupCorrectionTable::correction_table_to_csv() {
    // The error is shown, yet the text is still returned; an empty text makes the export stop
    // before asking for a file.
    const CsvExport csv = _model.correction_table_to_csv();
    if (!csv.error.empty())
        show_error(QStringLiteral("Wrong file format"), QString::fromStdString(csv.error));
    return csv.text;
}

void GroupCorrectionTable::apply_import_information(const QString& text) {
    const std::string error =
        _model.apply_import_information(text.toStdString(), slice_selection());
    if (!error.empty()) {
        show_error(QStringLiteral("Wrong file format"), QString::fromStdString(error));
        return;
    }
    show_imported();
}

void GroupCorrectionTable::show_imported() {
    update_slice_headers();
    // An import changes up to every cell of the slice: one console line for
    // them all, as the import itself prints one.
    _one_line_for_cells = true;
    update_correction_ui_table();
    _one_line_for_cells = false;
}

void GroupCorrectionTable::export_button_clicked() {
    // A table that cannot be written asks for no file, so none is emptied.
    const std::string text = correction_table_to_csv();
    if (text.empty())
        return;
    const QString path = FileDialogs::get().getSaveFileName(
        this, QStringLiteral("Save file"), QString(), QString::fromLatin1(kCsvFilter));
    if (path.isEmpty())
        return;
    // A file that does not open, or takes less than the whole text (a full
    // disk), is said in the box the one-axis panel gives, never as written.
    QFile file(path);
    std::string error;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = "cannot open";
    } else {
        // A short write, a failed flush or a device error after close all count as a failure.
        const bool whole = file.write(text.data(), qint64(text.size())) == qint64(text.size());
        const bool flushed = whole && file.flush();
        file.close();
        if (!flushed || file.error() != QFileDevice::NoError)
            error = "cannot write";
    }
    if (!error.empty()) {
        vyrn::fprintln("export: {} '{}'", error, path.toStdString());
        show_error(QStringLiteral("Export failed"),
                   QStringLiteral("The table was not written to '%1': %2.")
                       .arg(quote_field(path, 200), QString::fromStdString(error)));
        return;
    }
    // Newlines minus the header line: a header and 3 nodes, each ending in '\n', give 4 - 1 =
    // "nodes: 3"; a text with no newline gives 0.
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
    showStatusNote(this, tr("Table saved to %1, nodes: %2")
                             .arg(QFileInfo(path).fileName())
                             .arg(lines > 0 ? lines - 1 : 0));
}

void GroupCorrectionTable::import_button_clicked() {
    const QString path = FileDialogs::get().getOpenFileName(
        this, QStringLiteral("Open file"), QString(), QString::fromLatin1(kCsvFilter));
    if (path.isEmpty())
        return;
    // Read line by line within the bound of the largest table the model
    // takes: a device, a FIFO, a file of gigabytes, a line of megabytes or
    // one damaged by NUL bytes is refused before any of it is applied.
    const CsvFileImport read = _model.import_csv_file(path, slice_selection());
    // A file that cannot be read and a file of the wrong format get separate boxes; in both cases
    // nothing is shown as imported.
    if (!read.file_error.empty()) {
        show_error(QStringLiteral("Import failed"),
                   QStringLiteral("The file was not imported: %1.")
                       .arg(QString::fromStdString(read.file_error)));
        return;
    }
    if (!read.format_error.empty()) {
        show_error(QStringLiteral("Wrong file format"), QString::fromStdString(read.format_error));
        return;
    }
    show_imported();
    showStatusNote(
        this, tr("Table read from %1, lines: %2").arg(QFileInfo(path).fileName()).arg(read.lines));
}

void GroupCorrectionTable::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Texts from the form are translated again. Items added in code, such as the table types, keep
    // their text.
    if (event->type() == QEvent::LanguageChange)
        _ui->retranslateUi(this);
}
