#include "startupwizard.h"

#include <exception>
#include <string>

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/tools/taskmanagertab.h"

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

void StartupWizard::set_waiting(bool waiting) {
    // The editor's text is what Push sends and Pull replaces: it stays as
    // it is while either is on its way.
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(pull_button),
                       static_cast<QWidget*>(push_button)})
        w->setEnabled(!waiting);
}

void StartupWizard::pull_clicked() {
    set_waiting(true);
    task_manager->ask_line(
        this, [](TaskManagerClient& line) { return line.get_apps_config(); },
        [this](bool ok, const std::string& text) {
            set_waiting(false);
            if (!ok) {
                QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(text));
                return;
            }
            edit->setText(QString::fromStdString(text));
        });
}

void StartupWizard::push_clicked() {
    set_waiting(true);
    const std::string text = edit->toPlainText().toStdString();
    task_manager->ask_line(
        this,
        [text](TaskManagerClient& line) {
            line.set_apps_config(text);
            return std::string();
        },
        [this](bool ok, const std::string& error) {
            set_waiting(false);
            if (!ok)
                QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(error));
        });
}

void StartupWizard::ok_clicked() {
    accept();
}

bool StartupWizard::waiting() const {
    return !pull_button->isEnabled();
}
