// The one-axis correction panel of the "Axis control" page: a table of points
// with the value measured at each, from which the panel derives the delta
// (point minus value) that the motion server applies at that point.
//
// The table's columns are Point, Value and Delta; every cell holds text, and
// numbers are read from and written to those texts. Below the data rows there
// is always exactly one more row, the trailing row, where a new point is typed;
// it is never data, every reader stops before it, and it cannot be deleted.
// Typing into it appends a new trailing row below.
//
// The panel never talks to the server: its owner fetches a table into it
// (update_table_with_relative_delta) and sends get_table_as_vector_relative()
// with correction_is_enabled() when the Send button is pressed, and it says
// in the panel's note when the rows are not the controller's table. Sort,
// Reverse, Delete, Import and Export work on the panel alone. GUI thread only.
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

struct OneAxisCsvRow;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class OneAxisCorrectionTable : public QWidget {
    Q_OBJECT // for tr(): the panel has no signals or slots of its own
        public : explicit OneAxisCorrectionTable(QWidget* parent = nullptr);
    ~OneAxisCorrectionTable() override;

    // The width that shows every column whole (its columns, fitted to their
    // texts, its row header and a margin); the height its layout asks for.
    QSize sizeHint() const override;

    // The owner connects it; the panel does not.
    QPushButton* get_send_button() const { return sendButton; }

    // (point, point minus value) for every data row. A text that is not a
    // number reads as 0.
    std::vector<std::pair<double, double>> get_table_as_vector_relative() const;
    // (point, value) for every data row.
    std::vector<std::pair<double, double>> get_table_as_vector() const;

    // Replaces the table by (points, deltas, enabled): one row per point, its
    // Value being the point minus its delta. A point without a delta (a
    // shorter deltas list) gets delta 0; surplus deltas are ignored.
    void update_table_with_relative_delta(
        std::tuple<std::vector<double>, std::vector<double>, bool> table);
    // The same from (point, delta) pairs.
    void update_table_with_relative_delta(std::vector<std::pair<double, double>> table,
                                          bool enabled);

    // A line under the caption saying what the rows are not: the controller's
    // table still being read, or why it could not be. Empty hides it.
    void set_note(const QString& text);
    QString note() const;
    // The panel holds no table of the controller's (it is being read, or
    // could not be): no data rows are left, so nothing that Send could take
    // for the controller's table, the switch is off, and the note says why.
    void show_no_table(const QString& why);
    // A Send that failed, in a box: the panel reports its failures in boxes.
    void show_send_failure(const QString& text);

    // The switch is checked and there is at least one data row.
    bool correction_is_enabled() const;
    bool correction_is_disabled() const { return !correction_is_enabled(); }

    // Empty when every data row's Point and Value are numbers
    // (OneAxisCorrectionCsv::is_number), else why the table must not be
    // sent, naming the first bad row (counted from 1) and cell. An empty
    // cell would go out as 0 and a text such as "1-2" as 0 too: a
    // correction the engineer never entered.
    std::string send_refusal() const;
    // For the owner's Send: true when send_refusal() is empty; otherwise
    // shows it in a message box and returns false, and nothing must be sent.
    bool table_can_be_sent();

    // A cell's text; empty for a cell without an item or outside the table.
    QString get_item_text(int row, int column) const;

    // Replaces the data rows by the rows of a CSV text, all or none
    // (OneAxisCorrectionCsv::read: every line that is not blank must be two
    // numbers). The switch does not change. A refused text leaves the table
    // as it was and says why in a message box, naming the line.
    void import_csv(QString text);
    // "point,value\n" for every data row, the texts as they stand.
    QString export_csv() const;

private:
    void setup_ui();
    void init_row(int row);
    void set_field_as_readonly(int row, int column);
    // Empties a text holding anything but digits, '-' and '.', and then
    // throws std::runtime_error("not a number").
    void clean_if_not_valid(QTableWidgetItem* item);
    void delete_row(int row);
    std::pair<double, double> get_row_as_pair(int row) const;
    std::pair<double, double> get_row_as_pair_relative(int row) const;
    void show_import_error(const std::string& error);
    // Number of data rows: every row but the trailing one.
    int data_rows() const;
    // Appends a row with these texts and runs the Delta rule for it (the
    // bulk fills, with the table's notifications blocked).
    void append_row(const QString& point, const QString& value);
    // The data rows' Point and Value texts as they stand.
    std::vector<OneAxisCsvRow> data_row_texts() const;
    // Replaces the data rows by these texts (the CSV import's bulk fill,
    // with the table's notifications blocked) and appends the trailing row.
    void fill_from(const std::vector<OneAxisCsvRow>& rows);

    void table_edited_finish_handler();
    void item_edited_finish_handler(int row, int column);
    void delete_row_handler();
    void import_csv_handler();
    void export_csv_handler();
    void sort_handler();
    void reverse_handler();
    void checkBox_state_changed_handler(int state);
    // Each column as wide as its widest text (at least its first width),
    // and the panel as wide as its columns.
    void fit_columns();

    QLabel* help_label;
    QLabel* note_label;
    QTableWidget* tableWidget;
    QPushButton* sendButton;
    QPushButton* deleteButton;
    QPushButton* importButton;
    QPushButton* exportButton;
    QPushButton* sortButton;
    QPushButton* reverseButton;
    QCheckBox* checkBox;
    int natural_width = 0;
    bool fit_pending = false;
};
