// Configuration and file actions, and the shared error box, loading dialog
// and file writer. The shared services work; the menu actions are in place
// for the window's connections and do nothing yet.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>

#include "AxisRecord.h"
#include "DeviceRecord.h"
#include "SystemSettings.h"

void MainWindow::on_config_preview() {}

void MainWindow::on_last_config_preview() {}

void MainWindow::logsLoaded(const QStringList&, const QStringList&) {}

void MainWindow::on_configFileParsingFinished(const QVector<std::shared_ptr<DeviceRecord>>&,
                                              const QVector<std::shared_ptr<AxisRecord>>&,
                                              const SystemSettings&) {}

void MainWindow::on_readConfigFromFile() {}

void MainWindow::on_saveConfigToFile() {}

void MainWindow::on_actionWriteStartupScript() {}

void MainWindow::on_actionReadStartupScript() {}

void MainWindow::on_actionCreateNewConfig() {}

void MainWindow::remote_config_file_upload_action() {}

// A stage title that arrives before setupLoadingMsg has created the dialog is dropped.
void MainWindow::multipacketStageUpdate(QString stageTitle) {
    if (loadingMsg)
        loadingMsg->setLabelText(stageTitle);
}

void MainWindow::showErrorMsg(const QString& text) {
    // Errors that arrive while the box is open are collected in it.
    if (errorMsg->isVisible()) {
        // For example, a box showing "A" that receives "B" then shows "A" and "B" on two lines.
        errorMsg->setText(errorMsg->text() + "\n" + text);
        return;
    }
    errorMsg->setText(text);
    errorMsg->show();
}

void MainWindow::setupLoadingMsg(const QString& caption) {
    // The dialog is created once and reused; each later call only resets its caption, flags and
    // value.
    if (!loadingMsg)
        loadingMsg = new QProgressDialog(this, Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    // Removing the close button keeps the user from dismissing the dialog while the work runs.
    loadingMsg->setWindowFlags(loadingMsg->windowFlags() & ~Qt::WindowCloseButtonHint);
    loadingMsg->setLabelText(caption);
    // A minimum duration of 0 shows the dialog at once instead of after the usual delay.
    loadingMsg->setMinimumDuration(0);
    loadingMsg->setModal(true);
    loadingMsg->show();
    loadingMsg->setValue(0);
}

void MainWindow::writeFile(const QString& path, const QByteArray& data) {
    // The folder is everything up to the last slash. For "out/cfg/a.txt" the slash is at 7, so the
    // folder is "out/cfg/". A bare name (-1) or a root path such as "/a" (0) skips the folder
    // step.
    const int slash = path.lastIndexOf('/');
    if (slash >= 1) {
        const QString folder = path.left(slash + 1);
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }
    bool ok = false;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // A partial write or a failed flush counts as failure, the same as a file that would not
        // open.
        ok = file.write(data) == data.size() && file.flush();
        file.close();
    }
    // Every kind of failure produces the same generic message, through the shared error box.
    if (!ok)
        showErrorMsg(tr("Unable to write file, unknown error."));
}
