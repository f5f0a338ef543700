// Reading the multi-axis correction dialog's widgets in tests.
#pragma once

#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTableWidget>

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include "ui/tools/groupcorrectiontable.h"

// The dialog's form widgets, found by their names.
struct CorrectionForm {
    // Each pointer is looked up once, by object name, among the dialog's children. findChild gives
    // null when no child has that name, so a renamed widget shows up as a null pointer at its
    // first use in a test, not here.
    explicit CorrectionForm(GroupCorrectionTable& d)
        : grid_table(d.findChild<QTableWidget*>("grid_table")),
          slice_table(d.findChild<QTableWidget*>("slice_table")),
          vercombo(d.findChild<QComboBox*>("vercombo")),
          horcombo(d.findChild<QComboBox*>("horcombo")),
          table_type(d.findChild<QComboBox*>("table_type")),
          overdimensioned_axes(d.findChild<QWidget*>("overdimensioned_axes")),
          active_checkbox(d.findChild<QCheckBox*>("active_checkbox")),
          download_table(d.findChild<QPushButton*>("download_table")),
          upload_table(d.findChild<QPushButton*>("upload_table")),
          import_button(d.findChild<QPushButton*>("import_button")),
          export_button(d.findChild<QPushButton*>("export_button")),
          show_correction_table(d.findChild<QPushButton*>("show_correction_table")) {}
    // These pointers do not own anything: the widgets belong to the dialog, so a CorrectionForm
    // must not outlive the GroupCorrectionTable it was built from.
    QTableWidget* grid_table;
    QTableWidget* slice_table;
    QComboBox* vercombo;
    QComboBox* horcombo;
    QComboBox* table_type;
    QWidget* overdimensioned_axes;
    QCheckBox* active_checkbox;
    QPushButton* download_table;
    QPushButton* upload_table;
    QPushButton* import_button;
    QPushButton* export_button;
    QPushButton* show_correction_table;
};

// Each call builds a new form, so the lookups always see the dialog's current children.
inline CorrectionForm form(GroupCorrectionTable& d) {
    return CorrectionForm(d);
}

// Row k of the coordinate grid belongs to the k-th axis named, and its column 1 holds that axis'
// editor. The result is null if that cell holds another widget type.
inline QPlainTextEdit* coordinate_editor(GroupCorrectionTable& d, int k) {
    return qobject_cast<QPlainTextEdit*>(form(d).grid_table->cellWidget(k, 1));
}

inline QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

inline QStringList header_texts(const QTableWidget* table, Qt::Orientation orientation) {
    QStringList out;
    const int n = orientation == Qt::Horizontal ? table->columnCount() : table->rowCount();
    for (int i = 0; i < n; ++i) {
        const QTableWidgetItem* h = orientation == Qt::Horizontal ? table->horizontalHeaderItem(i)
                                                                  : table->verticalHeaderItem(i);
        out << (h ? h->text() : QString("<none>"));
    }
    return out;
}

inline QString slice_cell(GroupCorrectionTable& d, int row, int column) {
    const QTableWidgetItem* item = form(d).slice_table->item(row, column);
    return item ? item->text() : QString("<none>");
}

// Every cell of the slice, row by row.
inline QStringList slice_cells(GroupCorrectionTable& d) {
    // The cells are read row-major: in a 3×3 slice, cell (r, c) is at index r*3 + c.
    QStringList out;
    for (int r = 0; r < form(d).slice_table->rowCount(); ++r)
        for (int c = 0; c < form(d).slice_table->columnCount(); ++c)
            out << slice_cell(d, r, c);
    return out;
}
