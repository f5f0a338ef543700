/*
 * Builds the preview window: the text goes into a read-only text edit, the only widget of a
 * vertical layout, and the window starts at 800 by 600 pixels.
 */
#include "configpreviewdialog.h"

#include <QTextEdit>
#include <QVBoxLayout>

ConfigPreviewDialog::ConfigPreviewDialog(QString text, QWidget* parent) : QDialog(parent) {
    textEdit = new QTextEdit(this);
    textEdit->setPlainText(text);
    // Selecting and copying still work.
    textEdit->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textEdit);
    setWindowTitle(QStringLiteral("Preview"));
    resize(800, 600);
}
