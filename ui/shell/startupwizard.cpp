/*
 * The layout is built in code: the editor on the left, Pull above Push to its right, and Ok below.
 * Both requests go through task_manager->ask_line, which takes a job run against a
 * TaskManagerClient and a callback that receives its Outcome. That callback is the only place
 * set_waiting(false) is called. Ok stays enabled and simply accepts, even while a request is
 * pending. waiting() reads the state back from the Pull button, because set_waiting is the one
 * place that state is kept.
 */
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
    // The widgets start without a parent. The layouts installed on this dialog adopt them, so the
    // dialog deletes them.
    edit = new QTextEdit();
    // The button texts do not go through tr(), so they stay English whatever the interface
    // language is.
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
        [this](const request::Outcome<std::string>& outcome) {
            // Every outcome ends the wait.
            set_waiting(false);
            // get() is read only after ok(). An outcome that is neither ok nor an error is the
            // cancelled case and changes nothing.
            if (outcome.ok())
                edit->setText(QString::fromStdString(outcome.get()));
            else if (outcome.is_error())
                show_failure(QString::fromStdString(outcome.text()));
            // Cancelled: the daemon link went down or came back; the text
            // stays as it was.
        });
}

void StartupWizard::push_clicked() {
    set_waiting(true);
    // The text is copied now and captured by value, so the job holds its own copy, separate from
    // the editor.
    const std::string text = edit->toPlainText().toStdString();
    task_manager->ask_line(
        this,
        [text](TaskManagerClient& line) {
            line.set_apps_config(text);
            // The empty string only satisfies the Outcome's type, and a success shows nothing.
            return std::string();
        },
        [this](const request::Outcome<std::string>& outcome) {
            set_waiting(false);
            if (outcome.is_error())
                show_failure(QString::fromStdString(outcome.text()));
            else if (outcome.is_cancelled())
                show_failure(QStringLiteral("The startup configuration may not have been sent: "
                                            "the link to the controller's daemon went down or "
                                            "came back while it was on its way."));
        });
}

void StartupWizard::show_failure(const QString& text) {
    // Plain text format keeps any markup-like characters in the daemon's message from being
    // rendered as rich text.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void StartupWizard::ok_clicked() {
    accept();
}

bool StartupWizard::waiting() const {
    // Pull's enabled flag stands for all three controls, since set_waiting switches them together.
    return !pull_button->isEnabled();
}
