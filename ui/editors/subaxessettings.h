// Modal dialog that edits the sub-axes of a modern-interface axis: up to six
// rows of symbol (X, Y, Z, A, B, C by row count), servo device and reverse
// flag; the first row is the main sub-axis and may not be reversed.
//
// One dialog serves one edit:
//
//     SubAxesSettings dlg(this);
//     dlg.updateDevList(servoNames);
//     dlg.updateSubAxesList(axis.moveApi().subAxes());
//     if (dlg.exec() == QDialog::Accepted)
//         ... store dlg.get_subaxes() ...
//
// Rejection (Cancel, Escape, closing the window) leaves the caller's list as
// it was; the dialog emits no signal of its own.
#pragma once

#include <QDialog>
#include <QString>
#include <QVector>

#include <string>
#include <vector>

class SubAxis;
class SubAxisItem;

namespace Ui {
class SubAxesSettings;
}

class SubAxesSettings : public QDialog {
    Q_OBJECT
public:
    explicit SubAxesSettings(QWidget* parent = nullptr);
    ~SubAxesSettings() override;

    SubAxesSettings(const SubAxesSettings&) = delete;
    SubAxesSettings& operator=(const SubAxesSettings&) = delete;

    // Offers these device names (in this order) as servos. Not to be called
    // once the dialog was cancelled.
    void updateDevList(const QVector<QString>& devices);
    // Replaces the rows by one per sub-axis, in order; more than six are
    // shown too.
    void updateSubAxesList(const QVector<SubAxis>& subAxes);
    // Appends a row; it is not selected.
    void add_subaxis_row(const std::string& symbol, const std::string& servo, bool reverse);
    // One sub-axis per row, in list order.
    std::vector<SubAxis> get_subaxes();

    bool hasAnySelection();
    // The row of the first selected item; null when nothing is selected.
    SubAxisItem* get_selected_item();

    // "X", "Y", "Z", "A", "B", "C" for 0 to 5; "X" for any other count.
    static std::string count_to_symbol(int count);

    // The servo choice, the reverse box and Delete follow `enable`; the
    // symbol field stays disabled whatever `enable` says.
    void enable_editor_fields(bool enable);

    // Add: refused with a warning when six rows are there already.
    void on_pb_add_clicked();
    void on_pb_delete_clicked();
    // OK: refused with a warning while the first row is reversed.
    void on_pb_ok_clicked();
    void on_pb_cancel_clicked();

private slots:
    void on_closing();
    void on_selectionChanged();
    void on_le_symbol_textChanged(const QString& text);
    void on_cb_device_currentTextChanged(const QString& text);
    void on_cb_reverse_stateChanged(int state);

protected:
    // A language switch: the form follows it at once, the rows and values stay.
    void changeEvent(QEvent* event) override;

private:
    // Each heading over its column of the rows.
    void align_headings();
    std::vector<std::string> _devlist;
    bool _rejected = false;
    Ui::SubAxesSettings* ui;
};
