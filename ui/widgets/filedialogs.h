// Every open, save and folder question of the window and its pages goes
// through here, so that tests can answer them without a real dialog.
//
//     const QString path = FileDialogs::get().getOpenFileName(
//         this, tr("Open config"), folder, tr("JSON (*.json)"));
//
// By default each call is the QFileDialog static function of the same name,
// with the same arguments. A test installs a replacement for its duration.
#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    virtual QString getOpenFileName(QWidget* parent = nullptr, const QString& caption = QString(),
                                    const QString& dir = QString(),
                                    const QString& filter = QString(),
                                    QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = QFileDialog::Options());
    virtual QString getSaveFileName(QWidget* parent = nullptr, const QString& caption = QString(),
                                    const QString& dir = QString(),
                                    const QString& filter = QString(),
                                    QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = QFileDialog::Options());
    virtual QString getExistingDirectory(QWidget* parent = nullptr,
                                         const QString& caption = QString(),
                                         const QString& dir = QString(),
                                         QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    // The dialogs in use: the installed ones, else QFileDialog's. GUI thread.
    static FileDialogs& get();
    // Puts `dialogs` in place (not owned; null restores QFileDialog's) and
    // returns what was in place before.
    static FileDialogs* install(FileDialogs* dialogs);
};
