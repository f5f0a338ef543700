// The Connect button, the link status labels and the restart cycle.
//
// The button is disabled by every press and enabled again by a link event
// (link up, link closed, a failed dial reported as an error) or, where no
// event will follow, by the press itself. The two links report on their own
// and in any order; `btConnectedState` says whether a press disconnects.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <vyrn/print.h>

#include "link/RemoteStand.h"
#include "ui/widgets/applicationtab.h"
#include "ui/control/axiscontroltab.h"
#include "ui/control/devicecontroltab.h"
#include "ui/widgets/ipaddress_msgbox.h"
#include "model/settings.h"
#include "ui/tools/taskmanagertab.h"
#include "model/util.h"

namespace {
// Kept as the key of the status bar's error, so a language switch can say it again.
const char* const kServerLinkDown =
    QT_TRANSLATE_NOOP("MainWindow", "The motion server link is down");
const char* const kNotAnswering =
    QT_TRANSLATE_NOOP("MainWindow", "The controller is not answering");
} // namespace

const char* MainWindow::standErrorKey(Error code) {
    switch (code) {
    case Error::OK:
        return QT_TR_NOOP("The link to the stand was closed");
    case Error::SERVER_NOT_FOUND:
        return QT_TR_NOOP("Stand not found");
    case Error::SERVER_SHUTDOWN:
        return QT_TR_NOOP("Connection terminated by stand");
    case Error::CONN_TIMEOUT:
        return QT_TR_NOOP("Connection timeout");
    case Error::TRANSMIT_ERROR:
        return QT_TR_NOOP("Transmitting error");
    case Error::CONN_NOT_OPENED:
        return QT_TR_NOOP("Connection not established");
    case Error::CONN_NOT_CREATED:
        return QT_TR_NOOP("The connection to the stand could not be created");
    case Error::EMPTY_FILE_SEND:
        return QT_TR_NOOP("Attempt to send an empty file");
    case Error::CRC_ERROR:
        return QT_TR_NOOP("CRC error during communication");
    case Error::APP_FAILED_ON_START:
        return QT_TR_NOOP("Some of the applications hadn't run at last system power on");
    case Error::READ_CFG_FAILED_ON_START:
        return QT_TR_NOOP("Failed to read config file at last system power on");
    case Error::READ_RUNTIME_FAILED_ON_START:
        return QT_TR_NOOP("Failed to read runtime file at last system power on");
    case Error::READ_APPS_LIST_FAILED_ON_START:
        return QT_TR_NOOP("Failed to read apps file at last system power on");
    case Error::ERRORS_IN_CFG:
        return QT_TR_NOOP("Errors found in config file");
    case Error::ERRORS_IN_RUNTIME_CFG:
        return QT_TR_NOOP("Errors found in runtime file");
    case Error::ERRORS_IN_APPS_LIST:
        return QT_TR_NOOP("Errors found in apps file");
    case Error::CFG_BUILDING_ERRORS:
        return QT_TR_NOOP("Errors in current configuration, please check it.");
    case Error::CFG_BUILDING_AXIS_ERROR:
        return QT_TR_NOOP("Some axes are not linked to devices.");
    case Error::CFG_REMOTE_SAVE_ERROR:
        return QT_TR_NOOP("The controller could not save the configuration");
    case Error::FILE_OPEN_ERROR:
        return QT_TR_NOOP("Unable to read a file");
    case Error::READ_CFG_ERROR:
        return QT_TR_NOOP("The controller has no configuration");
    case Error::TEMP_CTRL_APP_NOTFOUND:
        return QT_TR_NOOP("Temperature control block not found");
    case Error::UNKNOWN_ERROR:
        break;
    }
    // The code comes off the wire: any other value is possible.
    return QT_TR_NOOP("Unknown error");
}

QString MainWindow::standErrorText(Error code) {
    return tr(standErrorKey(code));
}

void MainWindow::setButtonIdle() {
    ui->pb_connect->setText(tr("Connect"));
    ui->pb_connect->setEnabled(true);
    btConnectedState = false;
}

void MainWindow::setButtonJustConnected() {
    ui->pb_connect->setText(tr("Disconnect"));
    btConnectedState = true;
    // A second link coming up within the delay does not put it off.
    if (!connectButtonTimer->isActive())
        connectButtonTimer->start();
}

void MainWindow::on_pb_connect_clicked() {
    ui->pb_connect->setEnabled(false);
    device_control_tab->tableChanged = false;
    const bool daemonUp = stand->getConnState() == QAbstractSocket::ConnectedState;
    const bool serverUp = scpiClient->isConnected();

    if (!btConnectedState) {
        disconnecting = false;
        serverLinkLost = false;
        daemonLinkError = nullptr;
        showLinkStatus();
        task_manager_tab->appsColumnsAutoResized = false;
        const QString typed = ui->le_ip->text();
        if (!check_ipaddress_msgbox(typed)) {
            ui->pb_connect->setEnabled(true);
            return;
        }
        Settings::instance()->setIpAddress(typed);
        Settings::instance()->save();
        // The links get the plain form: a padded part such as "010" must
        // not be read as octal anywhere down the line.
        const QString address = plain_ipaddress(typed);
        const Settings* s = Settings::instance();
        if (!daemonUp)
            emit connectServer(address, s->daemonPort());
        if (!serverUp)
            emit connectScpi(address, s->tolvarkPort(), s->tolvarkNcpiPort(), s->protobufPort());
        // Both links already up: no event will come to enable the button.
        if (daemonUp && serverUp) {
            setButtonJustConnected();
            ui->pb_connect->setEnabled(true);
        }
        return;
    }

    if (serverUp || daemonUp) {
        disconnecting = true;
        statusBar()->clearMessage();
        emit disconnectServer();
        // A connect sequence still building the tables stops at its next
        // query instead of holding the close queued behind it.
        scpiClient->interruptConnecting();
        emit disconnectScpi();
        setRemoteControlsEnabled(false);
        axis_control_tab->setAxisControlsEnabled(false);
        device_control_tab->setDeviceControlsEnabled(false);
        // Shown closed at once; the closes that follow only confirm it.
        daemonLinkUp = false;
        serverLinkUp = false;
        showLinkStatus();
        return;
    }
    // Both links went down without the window seeing it: nothing will report.
    daemonLinkUp = false;
    serverLinkUp = false;
    showLinkStatus();
    setButtonIdle();
}

void MainWindow::connSuccess() {
    daemonLinkUp = true;
    controllerSilent = false;
    setButtonJustConnected();
    showLinkStatus();
    setRemoteControlsEnabled(true);
}

void MainWindow::connClosed() {
    task_manager_tab->actionReadAppsListTriggered = false;
    daemonLinkUp = false;
    controllerSilent = false;
    showLinkStatus();
    if (!scpiClient->isConnected()) {
        ui->pb_connect->setText(tr("Connect"));
        btConnectedState = false;
    }
    ui->pb_connect->setEnabled(true);
}

void MainWindow::standError(Error code) {
    showErrorMsg(standErrorText(code));
    if (static_cast<uint8_t>(code) <= static_cast<uint8_t>(Error::CONN_NOT_OPENED)) {
        // The daemon link is gone: the status bar says so until the next Connect.
        if (code != Error::OK)
            daemonLinkError = standErrorKey(code);
        emit disconnectServer();
        connClosed();
        setRemoteControlsEnabled(false);
        ui->pb_connect->setEnabled(true);
    }
    task_manager_tab->actionReadAppsListTriggered = false;
}

void MainWindow::on_tolvarkConnStatusChange(bool status) {
    // The identification of an earlier link is not this link's.
    ctrStatusText.clear();
    serverLinkUp = status;
    if (status) {
        serverLinkLost = false;
        statusBar()->clearMessage();
        showLinkStatus();
        setButtonJustConnected();
        emit scpiGetIdn();
        return;
    }
    device_control_tab->tableChanged = false;
    // Lost while the daemon link stays: the pages say so, and so does the
    // status bar, until the link is back.
    if (!disconnecting && stand->getConnState() == QAbstractSocket::ConnectedState)
        statusBar()->showMessage(tr("The motion server link is down"));
    // A loss is an error until the next Connect or the link's return.
    if (!disconnecting)
        serverLinkLost = true;
    showLinkStatus();
    if (stand->getConnState() != QAbstractSocket::ConnectedState)
        setButtonIdle();
}

void MainWindow::tolvarIdnUpdated(const QString& idn) {
    ctrStatusText = QString::fromStdString(
        vyrn::format("{}(version:{})", idn.toStdString(), scpiClient->api_version()));
    showLinkStatus();
}

void MainWindow::on_commandNotSent(const QString& cmd) {
    // A stop that did not go out must never look like one that did.
    static const QRegularExpression stop(QStringLiteral("^(AXIS-?\\d+:STOP|SYST:STOP)$"));
    if (stop.match(cmd).hasMatch())
        showErrorMsg(tr("The stop was not sent: the motion server link is down"));
    else
        showErrorMsg(tr("The command \"%1\" was not sent: the motion server link is down")
                         .arg(cmd.left(80)));
}

void MainWindow::on_controllerAnswering(bool answering) {
    if (stand->getConnState() != QAbstractSocket::ConnectedState)
        return;
    // Said where the status is, not in a box: a modal box would hold every
    // click (Stop all, the window's close) until it was answered, and would
    // stay after the controller answers again.
    controllerSilent = !answering;
    showLinkStatus();
}

void MainWindow::showLinkStatus() {
    const bool silent = daemonLinkUp && controllerSilent;
    ui->l_sysStatus->setText(!daemonLinkUp ? tr("Disconnected")
                             : silent      ? tr("Not answering")
                                           : tr("Connected"));
    // An open server link to a controller that answers nobody is no
    // controller to count on; before its identification is read, it is
    // still a link that is up.
    QString server = tr("Connected");
    if (!serverLinkUp)
        server = tr("Disconnected");
    else if (silent)
        server = tr("Not answering");
    else if (!ctrStatusText.isEmpty())
        server = ctrStatusText;
    ui->l_ctrStatus->setText(server);
    // One error is said at a time, the widest first: a silent controller
    // covers a server link lost with it (the label still shows that link),
    // and both links down say the server link's loss before how the daemon
    // link ended. Each comes back once what covered it goes.
    const char* error = QT_TR_NOOP("None");
    if (silent)
        error = kNotAnswering;
    else if (serverLinkLost)
        error = kServerLinkDown;
    else if (!daemonLinkUp && daemonLinkError)
        error = daemonLinkError;
    setErrorStatus(error);
}

void MainWindow::on_scpiError(ScpiClientError code) {
    switch (code) {
    case ScpiClientError::CONNECT_FAILED:
        qDebug() << "CONNECT_FAILED";
        showErrorMsg(tr("Controller server not found"));
        device_control_tab->setDeviceControlsEnabled(false);
        axis_control_tab->setAxisControlsEnabled(false);
        ui->pb_connect->setEnabled(true);
        // The client closes the link right after it says so.
        serverLinkUp = false;
        showLinkStatus();
        break;
    case ScpiClientError::WRITE_FAILED:
        qDebug() << "WRITE_FAILED";
        break;
    case ScpiClientError::READ_FAILED:
        qDebug() << "READ_FAILED";
        break;
    case ScpiClientError::PARSING_FAILED:
        qDebug() << "PARSING_FAILED";
        break;
    }
}

void MainWindow::_on_pb_restart_clicked() {
    // A clean slate, but for what the links' state still says.
    daemonLinkError = nullptr;
    showLinkStatus();
    startRestartCycle();
}

void MainWindow::startRestartCycle() {
    setRemoteControlsEnabled(false);
    device_control_tab->setDeviceControlsEnabled(false);
    axis_control_tab->setAxisControlsEnabled(false);
    ui->pb_connect->setEnabled(false);
    restartAppsTimer->start();
}

void MainWindow::onAppRestartTimeout() {
    setRemoteControlsEnabled(true);
    ui->pb_connect->setEnabled(true);
    // The field may hold anything by now (it is emptied by a language
    // switch, or edited without Connect): only a checked address is dialled,
    // the field's first, else the stored one.
    QString address = ui->le_ip->text();
    if (!check_ipaddress(address))
        address = Settings::instance()->ipaddress();
    if (!check_ipaddress(address)) {
        showErrorMsg(tr("Invalid IP address"));
        return;
    }
    const Settings* s = Settings::instance();
    emit connectScpi(plain_ipaddress(address), s->tolvarkPort(), s->tolvarkNcpiPort(),
                     s->protobufPort());
}

void MainWindow::onConnectButtonTimeout() {
    ui->pb_connect->setEnabled(true);
}

void MainWindow::setRemoteControlsEnabled(bool enabled) {
    ui->actionRead_configuration->setEnabled(enabled);
    ui->actionWrite_configuration->setEnabled(enabled);
    ui->actionRead_startup_script->setEnabled(enabled);
    ui->actionWrite_startup_script->setEnabled(enabled);
    vyrn::println("SETREMOTECONTROLS", enabled ? "true" : "false");
}

void MainWindow::setConfigEditControlsEnabled(bool enabled) {
    for (ApplicationTab* tab : application_tabs)
        tab->setConfigEditControlsEnabled(enabled);
}
