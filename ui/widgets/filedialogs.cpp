#include "filedialogs.h"

namespace {
FileDialogs* installed = nullptr;
} // namespace

QString FileDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter, QString* selectedFilter,
                                     QFileDialog::Options options) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter, options);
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

FileDialogs& FileDialogs::get() {
    static FileDialogs standard;
    return installed ? *installed : standard;
}

FileDialogs* FileDialogs::install(FileDialogs* dialogs) {
    FileDialogs* before = installed;
    installed = dialogs;
    return before;
}
