// Every open, save and folder question of the window and its pages goes
// through here, so that tests can answer them without a real dialog.
//
//     const QString path = FileDialogs::get().getOpenFileName(
//         this, tr("Open config"), folder, tr("JSON (*.json)"));
//
// By default each call is the QFileDialog static function of the same name,
// with the same arguments; an open dialog's answer that is no regular file
// (a device such as /dev/zero, a FIFO, a folder: a name can be typed) is
// refused with a warning box and given as a cancelled dialog, so that
// nothing opens it. A test installs a replacement for its duration.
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

    // `path` when it is empty or names a regular file; otherwise shows why it
    // is not read in a warning box over `parent` and gives an empty text.
    static QString refuseUnreadable(QWidget* parent, const QString& path);

    // The dialogs in use: the installed ones, else QFileDialog's. GUI thread.
    static FileDialogs& get();
    // Puts `dialogs` in place (not owned; null restores QFileDialog's) and
    // returns what was in place before.
    static FileDialogs* install(FileDialogs* dialogs);
};
