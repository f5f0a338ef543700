// Configuration and file actions, and the shared error box, loading dialog
// and file writer.
//
// The held project changes only through a complete parse or a complete
// replacement, so a failing action leaves it as it was. A configuration that
// cannot be written as text (a modern axis without its CNC driver) throws
// when its text is built: save, preview and send all build the text before
// anything is written or sent, and show the failure in the "Error" box.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <exception>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "model/AxisRecord.h"
#include "model/DeviceRecord.h"
#include "model/ProjectState.h"
#include "link/RemoteStand.h"
#include "link/daemon_reply.h"
#include "model/SystemSettings.h"
#include "ui/editors/axissettingstab.h"
#include "ui/widgets/configpreviewdialog.h"
#include "ui/editors/devicesettingstab.h"
#include "ui/widgets/filedialogs.h"
#include "ui/widgets/statusnote.h"
#include "ui/editors/igroupsettingstab.h"
#include "logfilepath.h"
#include "model/settings.h"
#include "model/configmanager.h"
#include "model/user_file.h"
#include "ui/editors/systemsettingstab.h"
#include "ui/tools/taskmanagertab.h"

namespace {

// Why a file the user picked is no text to take (its reading failed, or it
// holds NUL bytes or bytes that are not UTF-8), naming the file; empty when
// it is one.
std::string picked_text_problem(const QString& path, const UserFileBytes& read) {
    if (!read.error.empty())
        return read.error;
    const std::string refusal = user_text_refusal(read.bytes);
    if (refusal.empty())
        return refusal;
    return "'" + quote_field(path, 200).toStdString() + "': " + refusal;
}

} // namespace

namespace {

void rememberConfigFolder(const QString& file) {
    Settings* settings = Settings::instance();
    settings->setConfigPath(QFileInfo(file).absolutePath());
    settings->save();
}

} // namespace

void MainWindow::showExceptionBox(const std::exception& e) {
    QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()),
                          QMessageBox::Ok);
}

void MainWindow::showPreview(const QString& text) {
    auto* dialog = new ConfigPreviewDialog(text, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

void MainWindow::on_config_preview() {
    QString text;
    try {
        text = QString::fromUtf8(stand->exportConfig());
    } catch (const std::exception& e) {
        showExceptionBox(e);
        return;
    }
    showPreview(text);
}

void MainWindow::on_last_config_preview() {
    showPreview(QString::fromStdString(stand->last_config_file()));
}

void MainWindow::on_readConfigFromFile() {
    const QString path = FileDialogs::get().getOpenFileName(this, tr("Open configuration file"),
                                                            Settings::instance()->configPath(),
                                                            tr("JSON files (*.json)"));
    if (path.isEmpty())
        return;
    // Checked whole before anything changes: a device or a FIFO is not
    // opened, a file beyond the bound is not read to its end, and a text
    // with NUL bytes or bytes that are not UTF-8 is no configuration.
    const UserFileBytes read = read_user_file(path, ConfigBounds::MaxBytes);
    const std::string problem = picked_text_problem(path, read);
    if (!problem.empty()) {
        if (user_file_did_not_open(read.kind))
            showErrorMsg(tr("Unable to open file, unknown error."));
        else
            showErrorMsg(tr("Configuration not loaded: %1").arg(QString::fromStdString(problem)));
        return;
    }
    if (!mayDiscardEdits())
        return;
    rememberConfigFolder(path);
    // Parses into a fresh project: a text that does not parse reports
    // ERRORS_IN_CFG, one beyond the bounds configRefused, and the held
    // project stays as it was. Success is emitted before the call returns.
    bool opened = false;
    const QMetaObject::Connection parsed =
        connect(stand, &RemoteStand::configFileParsingSuccess, this, [&opened] { opened = true; });
    stand->configFileOpened(read.bytes);
    disconnect(parsed);
    if (opened)
        showStatusNote(this, tr("Opened %1 (%2)").arg(QFileInfo(path).fileName(), projectCounts()));
}

QString MainWindow::projectCounts() const {
    const ProjectState& project = stand->project();
    return tr("%1 devices, %2 axes").arg(project.devices().size()).arg(project.axes().size());
}

void MainWindow::onConfigRefused(const QString& reason) {
    showErrorMsg(tr("Configuration not loaded: %1").arg(reason));
}

void MainWindow::onReplyTooLarge(quint32 announced, quint32 limit) {
    showErrorMsg(tr("The controller sent a reply of %1 bytes, more than the %2 bytes this "
                    "program reads; nothing of it was taken (a configuration that large "
                    "cannot be loaded).")
                     .arg(announced)
                     .arg(limit));
}

bool MainWindow::hasUnsavedEdits() const {
    try {
        return stand->exportConfig() != keptConfigText;
    } catch (const std::exception&) {
        // No text: the project has been edited into a state it could not be
        // saved in.
        return true;
    }
}

void MainWindow::markProjectKept() {
    try {
        keptConfigText = stand->exportConfig();
    } catch (const std::exception&) {
        keptConfigText.clear();
    }
}

bool MainWindow::mayDiscardEdits() {
    if (!hasUnsavedEdits())
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Unsaved changes"),
                    tr("The configuration has changes that are not saved. Save them first?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return saveConfigToChosenFile();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

bool MainWindow::confirmSend() {
    const ProjectState& project = stand->project();
    const int devices = project.devices().size();
    const int axes = project.axes().size();
    const QString address = stand->ip();
    const QString what =
        devices == 0 && axes == 0
            ? tr("an EMPTY configuration (no devices, no axes)")
            : tr("this configuration (%1 devices, %2 axes)").arg(devices).arg(axes);
    QMessageBox box(
        QMessageBox::Question, tr("Send configuration"),
        tr("Replace the configuration of the controller at %1 with %2?").arg(address, what),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::on_saveConfigToFile() {
    saveConfigToChosenFile();
}

bool MainWindow::saveConfigToChosenFile() {
    const QString path = FileDialogs::get().getSaveFileName(this, tr("Save configuration file"),
                                                            Settings::instance()->configPath(),
                                                            tr("JSON files (*.json)"));
    if (path.isEmpty())
        return false;
    bool written = false;
    try {
        const QByteArray text = stand->exportConfig();
        written = writeFile(path, text);
        if (written) {
            keptConfigText = text;
            showStatusNote(this, tr("Saved the configuration to %1 (%2)")
                                     .arg(QFileInfo(path).fileName(), projectCounts()));
        }
    } catch (const std::exception& e) {
        showExceptionBox(e);
    }
    // Remembered also when nothing could be written.
    rememberConfigFolder(path);
    return written;
}

void MainWindow::on_actionCreateNewConfig() {
    if (!mayDiscardEdits())
        return;
    // Emits configFileParsingSuccess with empty lists: every page empties.
    stand->setProject(ProjectState());
}

void MainWindow::on_readConfigurationFromController() {
    if (!mayDiscardEdits())
        return;
    // The request goes out in the daemon channel's thread; the reply
    // replaces the project there and arrives as configFileParsingSuccess.
    QMetaObject::invokeMethod(stand, &RemoteStand::readConfigFile, Qt::QueuedConnection);
}

void MainWindow::remote_config_file_upload_action() {
    QByteArray text;
    try {
        // A project without a text is refused before anything is asked.
        text = stand->exportConfig();
    } catch (const std::exception& e) {
        showExceptionBox(e);
        return;
    }
    if (!confirmSend())
        return;
    try {
        // An empty or erroneous text is refused with a daemon error, which
        // reaches standError before the call returns.
        if (stand->writeConfigFile(stand->project()) == Error::OK) {
            keptConfigText = text;
            showStatusNote(this, tr("Configuration sent to the controller at %1 (%2)")
                                     .arg(stand->ip(), projectCounts()));
        }
    } catch (const std::exception& e) {
        showExceptionBox(e);
    }
}

void MainWindow::on_actionWriteStartupScript() {
    const QString path = FileDialogs::get().getOpenFileName(this, tr("Open startup file"),
                                                            QString(), tr("JSON files (*.json)"));
    if (path.isEmpty())
        return;
    // Read and checked once, here, where a refusal can be shown: the daemon
    // channel is handed the checked bytes and sends them as they are.
    const UserFileBytes read = read_user_file(path, RemoteStand::MaxAppsListBytes);
    const std::string problem = picked_text_problem(path, read);
    if (!problem.empty()) {
        if (user_file_did_not_open(read.kind))
            showErrorMsg(tr("Unable to open file, unknown error."));
        else
            showErrorMsg(tr("Startup script not sent: %1").arg(QString::fromStdString(problem)));
        return;
    }
    // A byte-order mark is no part of the list.
    QByteArray list = read.bytes;
    if (list.startsWith("\xEF\xBB\xBF"))
        list.remove(0, 3);
    QVector<QString> names;
    const std::string refusal = daemon_reply::appsListRefusal(list, &names);
    if (!refusal.empty()) {
        showErrorMsg(tr("Startup script not sent: %1")
                         .arg(quote_field(QFileInfo(path).fileName()) + ": " +
                              QString::fromStdString(refusal)));
        return;
    }
    // The controller's applications restart with the new list; the error
    // label is left as it is.
    startRestartCycle();
    emit setAppsList(list);
    showStatusNote(this, tr("Sent the startup script %1 (applications: %2); they restart")
                             .arg(QFileInfo(path).fileName())
                             .arg(names.size()));
}

void MainWindow::on_actionReadStartupScript() {
    task_manager_tab->on_actionReadStartupScript();
}

void MainWindow::on_configFileParsingFinished(const QVector<std::shared_ptr<DeviceRecord>>& devs,
                                              const QVector<std::shared_ptr<AxisRecord>>& axes,
                                              const SystemSettings& settings) {
    const int deviceRow = qMax(device_settings_tab->currentListRow(), 0);
    const int axisRow = qMax(axis_settings_tab->currentListRow(), 0);

    device_settings_tab->config_file_parsing_finished(devs);
    axis_settings_tab->config_file_parsing_finished(axes);
    igroup_settings_tab->config_file_parsing_finished();
    setConfigEditControlsEnabled(true);
    system_settings_tab->fill_from_settings(settings);

    // Rows that no longer exist are left alone by the pages.
    axis_settings_tab->setCurrentListRow(axisRow);
    device_settings_tab->setCurrentListRow(deviceRow);
    // What was read or created is what the engineer has.
    markProjectKept();
}

void MainWindow::logsLoaded(const QStringList& logs, const QStringList& paths) {
    // The task page disabled them before asking.
    setRemoteControlsEnabled(true);
    if (logs.isEmpty() && paths.isEmpty()) {
        showErrorMsg(tr("No logs available"));
        return;
    }
    const QString folder = FileDialogs::get().getExistingDirectory(
        this, tr("Pick root folder"), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    // The i-th path names the file of the i-th text. The controller's tree is
    // recreated under the folder; a name that would leave it is refused.
    const int count = qMin(logs.size(), paths.size());
    int saved = 0;
    for (int i = 0; i < count; ++i) {
        const QString file = logFilePath(folder, paths[i]);
        if (file.isEmpty()) {
            showErrorMsg(tr("Log not saved, unsafe name: \"%1\"").arg(printableLogName(paths[i])));
            continue;
        }
        qDebug() << file;
        if (writeFile(file, logs[i].toUtf8()))
            ++saved;
    }
    showStatusNote(this, tr("Logs saved under %1: %2 of %3").arg(folder).arg(saved).arg(count));
}

void MainWindow::logsNotLoaded(RemoteStand::LogsFailure why) {
    // The wait the task page began is over, whatever ended it. A link that
    // is down keeps the actions off until it is up again.
    if (stand->getConnState() == QAbstractSocket::ConnectedState)
        setRemoteControlsEnabled(true);
    switch (why) {
    case RemoteStand::LogsFailure::TooLarge:
        showErrorMsg(tr("The logs were not exported: the controller's reply was larger than "
                        "this program reads"));
        break;
    case RemoteStand::LogsFailure::BadCrc:
        showErrorMsg(tr("The logs were not exported: a reply of the controller failed its "
                        "check (CRC)"));
        break;
    case RemoteStand::LogsFailure::TimedOut:
        showErrorMsg(tr("The logs were not exported: the controller did not send them within "
                        "%1 s")
                         .arg(stand->logsTimeout().count() / 1000.0));
        break;
    case RemoteStand::LogsFailure::LinkDown:
        // The link's own loss is reported (or Disconnect was pressed).
        break;
    }
}

void MainWindow::multipacketStageUpdate(QString stageTitle) {
    if (loadingMsg)
        loadingMsg->setLabelText(stageTitle);
}

void MainWindow::showErrorMsg(const QString& text) {
    // Texts may carry names from the network: never taken as markup.
    errorMsg->setTextFormat(Qt::PlainText);
    // Errors that arrive while the box is open are collected in it, the
    // newest kMaxErrorLines of them: a text that grew without end would be
    // laid out again, whole, with every error.
    constexpr int kMaxErrorLines = 50;
    const bool open = errorMsg->isVisible();
    if (!open) {
        errorLines.clear();
        errorLinesDropped = 0;
    }
    errorLines += text.split('\n');
    if (errorLines.size() > kMaxErrorLines) {
        const int over = errorLines.size() - kMaxErrorLines;
        errorLines.erase(errorLines.begin(), errorLines.begin() + over);
        errorLinesDropped += over;
    }
    QString shown = errorLines.join('\n');
    if (errorLinesDropped > 0)
        shown = tr("… %1 more").arg(errorLinesDropped) + "\n" + shown;
    errorMsg->setText(shown);
    if (!open)
        errorMsg->show();
}

void MainWindow::setupLoadingMsg(const QString& caption) {
    if (!loadingMsg)
        loadingMsg =
            new QProgressDialog(this, Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    loadingMsg->setWindowFlags(loadingMsg->windowFlags() & ~Qt::WindowCloseButtonHint);
    loadingMsg->setLabelText(caption);
    loadingMsg->setMinimumDuration(0);
    loadingMsg->setModal(true);
    loadingMsg->show();
    loadingMsg->setValue(0);
}

void MainWindow::endLoadingMsg() {
    if (!loadingMsg)
        return;
    // setupLoadingMsg's setValue(0) started the dialog's own timer that
    // shows it after the minimum duration; hide() leaves that timer running,
    // so a transfer that ended before the event loop ran would see the dialog
    // come back at 0 %. reset() ends the progress as reaching the maximum
    // does: it hides the dialog (autoClose) and drops that pending show.
    loadingMsg->reset();
}

bool MainWindow::writeFile(const QString& path, const QByteArray& bytes) {
    // The folder is made from the second character on, so that a name like
    // "/file" does not try to create the root.
    const int slash = path.lastIndexOf('/');
    if (slash >= 1) {
        const QString folder = path.left(slash + 1);
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }
    bool ok = false;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ok = file.write(bytes) == bytes.size() && file.flush();
        file.close();
    }
    if (!ok)
        showErrorMsg(tr("Unable to write file, unknown error."));
    return ok;
}
