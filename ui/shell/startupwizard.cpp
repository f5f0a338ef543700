#include "startupwizard.h"

#include <exception>
#include <string>

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/tools/taskmanagertab.h"

namespace {

// Pull blocks the GUI thread until the daemon answers; the cursor says so,
// and goes back to normal however the call ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

StartupWizard::StartupWizard(TaskManagerTab* manager, QWidget* parent)
    : QDialog(parent), task_manager(manager) {
    edit = new QTextEdit();
    pull_button = new QPushButton(QStringLiteral("Pull"));
    push_button = new QPushButton(QStringLiteral("Push"));
    ok_button = new QPushButton(QStringLiteral("Ok"));

    auto* buttons = new QVBoxLayout();
    buttons->addWidget(pull_button);
    buttons->addWidget(push_button);
    auto* row = new QHBoxLayout();
    row->addWidget(edit);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ok_button);

    connect(pull_button, &QPushButton::clicked, this, &StartupWizard::pull_clicked);
    connect(push_button, &QPushButton::clicked, this, &StartupWizard::push_clicked);
    connect(ok_button, &QPushButton::clicked, this, &StartupWizard::ok_clicked);
    resize(800, 600);
}

void StartupWizard::pull_clicked() {
    std::string text;
    try {
        WaitCursor wait;
        text = task_manager->get_apps_config();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
        return;
    } catch (...) {
        QMessageBox::critical(this, QStringLiteral("Error"), tr("Unknown error"));
        return;
    }
    edit->setText(QString::fromStdString(text));
}

void StartupWizard::push_clicked() {
    try {
        task_manager->set_apps_config(edit->toPlainText().toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
    } catch (...) {
        QMessageBox::critical(this, QStringLiteral("Error"), tr("Unknown error"));
    }
}

void StartupWizard::ok_clicked() {
    accept();
}
