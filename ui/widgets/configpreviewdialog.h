// Shows a text, as a rule a configuration document, read-only in a window of
// its own. The text is always plain: angle brackets and ampersands in a
// configuration are shown as they are, never taken as markup.
#pragma once

#include <QDialog>
#include <QString>

class QTextEdit;

class ConfigPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ConfigPreviewDialog(QString text, QWidget* parent);

    QTextEdit* textEdit;
};
