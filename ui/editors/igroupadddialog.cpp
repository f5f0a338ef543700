/*
 * Lists group kinds for the user to pick from and records whether OK was pressed. The buttons do
 * not end the dialog through accept or reject: each sets _accepted and closes the window.
 */
#include "igroupadddialog.h"

#include "ui_igroupadddialog.h"

#include <QDialogButtonBox>
#include <QListWidget>

IGroupAddDialog::IGroupAddDialog(QWidget* parent) : QDialog(parent), ui(new Ui::IGroupAddDialog) {
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &IGroupAddDialog::accept_button);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &IGroupAddDialog::cancel_button);
}

IGroupAddDialog::~IGroupAddDialog() {
    delete ui;
}

void IGroupAddDialog::set_group_type_vector(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        ui->listWidget->addItem(QString::fromStdString(name));
    // On an empty list no row can be made current, so get_selected_index then gives -1.
    ui->listWidget->setCurrentRow(0);
}

int IGroupAddDialog::get_selected_index() const {
    return ui->listWidget->currentRow();
}

void IGroupAddDialog::accept_button() {
    _accepted = true;
    // Closing here makes exec return whatever result close leaves, so the flag is the only answer.
    close();
}

void IGroupAddDialog::cancel_button() {
    _accepted = false;
    close();
}
