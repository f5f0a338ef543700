/*
 * Fills a given dialog with a notice that its tool is unavailable and a Close button; the dialog
 * is the parent of every widget made here.
 */
#include "unavailabletool.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

void setUpUnavailableTool(QDialog* dialog, const QString& title) {
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(
        QCoreApplication::translate("UnavailableTool", "This tool is not available yet."), dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close carries the reject role, so pressing it emits rejected and the dialog ends as
    // cancelled.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}
