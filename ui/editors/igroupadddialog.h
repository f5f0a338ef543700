// Asks for the kind of a new interpolation group. The caller runs it with
// exec() and then reads accepted(), not exec()'s result: only OK counts,
// while Cancel, Escape and the window's close button all leave it false.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

namespace Ui {
class IGroupAddDialog;
}

class IGroupAddDialog : public QDialog {
    Q_OBJECT
public:
    explicit IGroupAddDialog(QWidget* parent = nullptr);
    ~IGroupAddDialog() override;
    IGroupAddDialog(const IGroupAddDialog&) = delete;
    IGroupAddDialog& operator=(const IGroupAddDialog&) = delete;

    // Appends the kinds to the list and makes the first one current.
    void set_group_type_vector(const std::vector<std::string>& names);
    // The current row of the list, -1 when there is none.
    int get_selected_index() const;
    // Hides the signal QDialog::accepted(), which is left to exec()'s caller.
    bool accepted() const { return _accepted; }

private slots:
    void accept_button();
    void cancel_button();

private:
    Ui::IGroupAddDialog* ui;
    bool _accepted = false;
};
