/*
 * Wraps QFileDialog's static functions behind a replaceable object: get() hands out the installed
 * one or a built-in default, whose open dialog alone passes its answer through refuseUnreadable.
 * install swaps the pointer and returns the previous one, so a test can put it back.
 */
#include "filedialogs.h"

#include <string>

#include <QCoreApplication>
#include <QMessageBox>

#include "model/user_file.h"

namespace {
// Null while nothing is installed, which makes get() fall back to the default.
FileDialogs* installed = nullptr;
} // namespace

QString FileDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter, QString* selectedFilter,
                                     QFileDialog::Options options) {
    return refuseUnreadable(parent, QFileDialog::getOpenFileName(parent, caption, dir, filter,
                                                                 selectedFilter, options));
}

QString FileDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter, QString* selectedFilter,
                                     QFileDialog::Options options) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter, options);
}

QString FileDialogs::getExistingDirectory(QWidget* parent, const QString& caption,
                                          const QString& dir, QFileDialog::Options options) {
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QString FileDialogs::refuseUnreadable(QWidget* parent, const QString& path) {
    // A cancelled dialog gives an empty path, passed on with no check and no warning.
    if (path.isEmpty())
        return path;
    const std::string refusal = user_file_refusal(path);
    // An empty refusal text from user_file_refusal means the file may be read.
    if (refusal.empty())
        return path;
    QMessageBox::warning(parent, QCoreApplication::translate("FileDialogs", "File not read"),
                         QCoreApplication::translate("FileDialogs", "This file is not read: %1")
                             .arg(QString::fromStdString(refusal)));
    return QString();
}

FileDialogs& FileDialogs::get() {
    // Made on the first call and kept until exit; install never replaces it.
    static FileDialogs standard;
    return installed ? *installed : standard;
}

FileDialogs* FileDialogs::install(FileDialogs* dialogs) {
    FileDialogs* before = installed;
    installed = dialogs;
    return before;
}
