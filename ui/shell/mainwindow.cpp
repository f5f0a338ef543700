/*
 * Builds and runs the program's main window. It creates the two link objects and the pages that
 * share them, puts each page into a scroll area on its form tab, sizes the window to the screen,
 * and wires menus, pages and links before starting each link's worker thread. Each link object is
 * moved to its thread before the window connects to it, so the automatic connections between them
 * cross threads queued. The destructor reverses this in stopLinks: each link is closed and handed
 * back in its own thread, the threads are joined and deleted, and only then are the link objects
 * freed.
 */
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QAbstractSocket>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QMetaType>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <quelt/syncxx/handover.h>
#include <vyrn/print.h>

#include "link/Axis.h"
#include "model/AxisRecord.h"
#include "link/Device.h"
#include "model/DeviceRecord.h"
#include "link/RemoteStand.h"
#include "model/SystemSettings.h"
#include "address_field.h"
#include "model/appinfo.h"
#include "ui/control/axiscontroltab.h"
#include "ui/editors/axissettingstab.h"
#include "ui/control/devicecontroltab.h"
#include "ui/editors/devicesettingstab.h"
#include "ui/editors/igroupsettingstab.h"
#include "ui/provisioning/networkmaster.h"
#include "model/settings.h"
#include "settingswidget.h"
#include "ui/tools/snapshotwidget.h"
#include "startupwizard.h"
#include "model/status.h"
#include "ui/editors/systemsettingstab.h"
#include "ui/tools/taskmanagertab.h"
#include "ui/telemetry/telemetrymonitortab.h"
#include "ui/provisioning/updaterwidget.h"
#include "model/util.h"

namespace {

// Queued signals find their argument types by name; Qt compares normalised
// names ("QVector<int>" and "QVector<int >" are one type).
template <typename T> void registerType(const char* name) {
    qRegisterMetaType<T>(QMetaObject::normalizedType(name).constData());
}

// The page object a tab page holds, inside the scroll area that carries it.
QWidget* page_object(QWidget* page) {
    // Gives null when the page has no layout, the layout is empty, or its first item is not a
    // scroll area; callers must check.
    if (!page || !page->layout())
        return nullptr;
    // Only the first item is looked at, so the scroll area added by replace_tabs_placeholders is
    // found only while it is the layout's first item.
    QLayoutItem* item = page->layout()->itemAt(0);
    auto* scroll = item ? qobject_cast<QScrollArea*>(item->widget()) : nullptr;
    return scroll ? scroll->widget() : nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow) {
    stand = new RemoteStand();
    scpiClient = new ScpiClient();
    currentLanguage = "default";
    loadingMsg = nullptr;
    btConnectedState = false;

    // The pages are built from the link objects just created and before the form, which
    // replace_tabs_placeholders then needs in order to adopt them.
    construct_objects();
    init_translators();

    ui->setupUi(this);
    // The form's width is a minimum: the field shows a whole address in any font.
    fitAddressField(ui->le_ip, ui->le_ip->minimumWidth());
    // The form does not connect slots by name (two connections of one
    // handler would run it twice per signal): each is connected here once.
    connect(ui->pb_connect, &QPushButton::clicked, this, &MainWindow::on_pb_connect_clicked);
    // Runs after setupUi, whose tab pages and their layouts receive the page objects.
    replace_tabs_placeholders();
    // This first fit happens before the window is shown, when it may have no frame yet; showEvent
    // fits it once more.
    fit_into_screen();

    statusString = new QLabel(this);
    setErrorStatus(QT_TR_NOOP("None"));
    statusBar()->addPermanentWidget(statusString, 0);

    qDebug() << QLocale::languageToString(QLocale::system().language());

    // Registered before the link threads start below, so an argument type is known by the time
    // either link can emit a queued signal carrying it.
    registerMetaTypes();

    // Both boxes are children of the window and are deleted with it.
    errorMsg = new QMessageBox(this);
    errorMsg->setIcon(QMessageBox::Critical);

    actionConfirmMsg = new QMessageBox(this);
    actionConfirmMsg->setIcon(QMessageBox::Question);
    actionConfirmMsg->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    actionConfirmMsg->setText(tr("Do you want to overwrite your changes?"));

    restartAppsTimer = new QTimer();
    restartAppsTimer->setInterval(1000);
    restartAppsTimer->setSingleShot(true);
    // restartAppsTimer fires once, one second after each start; connectButtonTimer fires once, 100
    // ms after each start.
    connect(restartAppsTimer, &QTimer::timeout, this, &MainWindow::onAppRestartTimeout);
    connectButtonTimer = new QTimer();
    connectButtonTimer->setInterval(100);
    connectButtonTimer->setSingleShot(true);
    connect(connectButtonTimer, &QTimer::timeout, this, &MainWindow::onConnectButtonTimeout);

    connect(ui->tabWidget, &QTabWidget::currentChanged, this,
            &MainWindow::on_tabWidget_currentChanged);

    // Both links are wired before their threads start; the daemon link's wiring also needs
    // task_manager_tab from construct_objects.
    setUpDaemonLink();
    setUpServerLink();

    // The server client's thread starts first, then the daemon channel's.
    scpiClient->thread()->start();
    stand->thread()->start();

    update_tabs_config();
    updateLanguageFromSettings();
    ui->le_ip->setText(zerify_ipaddress(Settings::instance()->ipaddress()));
    // The empty project at start holds nothing to lose.
    markProjectKept();
}

MainWindow::~MainWindow() {
    // The threads are joined before the link objects are deleted; deleting a link while its thread
    // could still run one of its slots would race with that slot.
    stopLinks();
    delete stand;
    stand = nullptr;
    delete scpiClient;
    scpiClient = nullptr;
    // The timers have no parent, so nothing else deletes them.
    delete restartAppsTimer;
    delete connectButtonTimer;
    // An installed translator takes itself out of the application.
    for (auto& entry : translators)
        delete entry.second;
    delete ui;
}

void MainWindow::construct_objects() {
    system_settings_tab = new SystemSettingsTab(stand, nullptr);
    device_control_tab = new DeviceControlTab(this, stand, scpiClient);
    axis_settings_tab = new AxisSettingsTab(this, stand, scpiClient);
    axis_control_tab = new AxisControlTab(this, stand, scpiClient, nullptr);
    task_manager_tab = new TaskManagerTab(this, stand);
    telemetry_monitor_tab = new TelemetryMonitorTab(this, scpiClient);
    // Created after axis_settings_tab, whose pointer it is handed on the next line.
    device_settings_tab = new DeviceSettingsTab(this, stand, scpiClient, nullptr);
    // Every device change refills the axis page's device lists.
    device_settings_tab->setAxisSettingsTab(axis_settings_tab);
    igroup_settings_tab = new IGroupSettingsTab(this, stand, scpiClient, nullptr);

    // This order is the order in which update_tabs_config refreshes the pages.
    application_tabs = {system_settings_tab, device_control_tab, axis_settings_tab,
                        axis_control_tab,    task_manager_tab,   telemetry_monitor_tab};
}

void MainWindow::replace_tabs_placeholders() {
    // Each page adopts its object through its layout, inside a scroll area:
    // on a small screen a page that needs more room than the window has
    // scrolls, where its layout would otherwise squeeze and cut its texts.
    const std::pair<QWidget*, QWidget*> pages[] = {
        {ui->t_control, axis_control_tab},        {ui->t_sysSettings, system_settings_tab},
        {ui->t_devices_tab, device_control_tab},  {ui->t_axisSettings, axis_settings_tab},
        {ui->t_tasks, task_manager_tab},          {ui->t_igroups_settings, igroup_settings_tab},
        {ui->t_telemetry, telemetry_monitor_tab}, {ui->t_devSettings, device_settings_tab},
    };
    // Eight form pages each receive one page object; each form page must already have a layout
    // from the form.
    for (const auto& [page, object] : pages) {
        // The scroll area is a child of the form page, and setWidget below makes it the owner of
        // the page object, so everything added here is deleted with the form's pages.
        auto* scroll = new QScrollArea(page);
        scroll->setFrameShape(QFrame::NoFrame);
        // The Tab key goes from the page tabs straight into the page.
        scroll->setFocusPolicy(Qt::NoFocus);
        // A resizable scroll area stretches the page to the visible area when there is room, and
        // shows scroll bars only when the page's minimum size exceeds that area.
        scroll->setWidgetResizable(true);
        scroll->setWidget(object);
        page->layout()->addWidget(scroll);
    }
}

void MainWindow::fit_into_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The form's size suits a large screen; a smaller one gets a window no
    // larger than its free area (nor smaller than the window's minimum).
    const QSize frame = frameGeometry().size() - size();
    // Example: a free area of 1366×728, a frame of 16×39, a window of 1600×900 and a minimum of
    // 800×600 give min(1600, 1350)×min(900, 689) = 1350×689. That is above the minimum, so it
    // stays; a minimum larger than the free area would win over it.
    resize(size().boundedTo(area.size() - frame).expandedTo(minimumSizeHint()));
    // placed is the window's outer rectangle at its current position.
    QRect placed(pos(), size() + frame);
    if (!area.contains(placed)) {
        // Right and bottom are pulled in first, then left and top pushed out, so for a window
        // wider than the area the last step wins and the top-left corner stays visible. Example:
        // left 1000, outer width 1366, area 0…1365. The right edge at 2365 moves to 1365, so left
        // becomes 0.
        placed.moveRight(std::min(placed.right(), area.right()));
        placed.moveBottom(std::min(placed.bottom(), area.bottom()));
        placed.moveLeft(std::max(placed.left(), area.left()));
        placed.moveTop(std::max(placed.top(), area.top()));
        move(placed.topLeft());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The flag limits the refit to the first show; later shows keep whatever size the window then
    // has.
    if (!fitted_with_frame) {
        fitted_with_frame = true;
        fit_into_screen();
    }
}

void MainWindow::registerMetaTypes() {
    // A type that is not registered cannot be carried by a queued connection: Qt drops such a call
    // with a warning.
    registerType<DeviceType>("DeviceType");
    registerType<QVector<Device>>("QVector<Device>");
    registerType<QVector<std::shared_ptr<DeviceRecord>>>("QVector<std::shared_ptr<DeviceRecord>>");
    registerType<QVector<bool>>("QVector<bool>");
    registerType<QVector<quint16>>("QVector<quint16>");
    registerType<QVector<std::shared_ptr<Axis>>>("QVector<std::shared_ptr<Axis>>");
    registerType<QVector<std::shared_ptr<AxisRecord>>>("QVector<std::shared_ptr<AxisRecord>>");
    registerType<SystemSettings>("SystemSettings");
    registerType<QVector<qreal>>("QVector<qreal>");
    registerType<QVector<int>>("QVector<int>");
    registerType<ScpiClientError>("ScpiClientError");
    registerType<ParamType>("ParamType");
    registerType<Error>("Error");
    registerType<QVector<AppInfo>>("QVector<AppInfo>");
    registerType<QVector<QString>>("QVector<QString>");
    registerType<QList<QString>>("QList<QString>");
    registerType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}

void MainWindow::setUpDaemonLink() {
    // The thread has no parent; stopLinks later joins and deletes it.
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("daemon link"));
    // With stand in its own thread, the automatic connections below reach its slots queued, and
    // those slots run in that thread.
    stand->moveToThread(thread);

    connect(this, &MainWindow::connectServer, stand, &TcpCustomClient::connOpen);
    connect(this, &MainWindow::disconnectServer, stand, &TcpCustomClient::connClose);
    connect(this, &MainWindow::setAppsList, stand, &RemoteStand::writeAppsList);
    connect(stand, &TcpCustomClient::error, this, &MainWindow::standError);
    connect(stand, &RemoteStand::appsInfoLoaded, task_manager_tab, &TaskManagerTab::updateAppsInfo);
    connect(stand, &RemoteStand::appsListLoaded, task_manager_tab, &TaskManagerTab::updateAppsList);
    // The page's Restart and Export logs run the window's part first.
    connect(task_manager_tab, &TaskManagerTab::restartCycleRequested, this,
            &MainWindow::_on_pb_restart_clicked, Qt::DirectConnection);
    // Both page requests use DirectConnection. The window's slot runs inside the page's emit and
    // has finished before the page's own handling goes on.
    connect(task_manager_tab, &TaskManagerTab::remoteControlsEnabledRequested, this,
            &MainWindow::setRemoteControlsEnabled, Qt::DirectConnection);
    connect(stand, &RemoteStand::logsLoaded, this, &MainWindow::logsLoaded);
    connect(stand, &RemoteStand::logsNotLoaded, this, &MainWindow::logsNotLoaded);
    connect(stand, &TcpCustomClient::connected, this, &MainWindow::connSuccess);
    connect(stand, &RemoteStand::answeringChanged, this, &MainWindow::on_controllerAnswering);
    connect(stand, &TcpCustomClient::disconnected, this, &MainWindow::connClosed);
    connect(stand, &TcpCustomClient::multipacketStageChanged, this,
            &MainWindow::multipacketStageUpdate);
    connect(stand, &RemoteStand::configFileParsingSuccess, this,
            &MainWindow::on_configFileParsingFinished);
    connect(stand, &TcpCustomClient::replyTooLarge, this, &MainWindow::onReplyTooLarge);
    connect(stand, &RemoteStand::configRefused, this, &MainWindow::onConfigRefused);

    // Exit only quits the event loop; no closeEvent is involved, and the window is destroyed when
    // main returns.
    connect(ui->actionExit, &QAction::triggered, &QCoreApplication::quit);
    connect(ui->actionSettings, &QAction::triggered, this,
            &MainWindow::settingsWidgetActionHandler);
    connect(ui->actionCreatenew_config, &QAction::triggered, this,
            &MainWindow::on_actionCreateNewConfig);
    connect(ui->actionRead_configuration, &QAction::triggered, this,
            &MainWindow::on_readConfigurationFromController);
    connect(ui->actionWrite_configuration, &QAction::triggered, this,
            &MainWindow::remote_config_file_upload_action);
    connect(ui->actionRead_config_from_file, &QAction::triggered, this,
            &MainWindow::on_readConfigFromFile);
    connect(ui->actionSave_config_to_file, &QAction::triggered, this,
            &MainWindow::on_saveConfigToFile);
    connect(ui->actionWrite_startup_script, &QAction::triggered, this,
            &MainWindow::on_actionWriteStartupScript);
    connect(ui->actionRead_startup_script, &QAction::triggered, this,
            &MainWindow::on_actionReadStartupScript);
    connect(ui->actionRussian, &QAction::triggered, this, &MainWindow::on_SwitchLangToRus);
    connect(ui->actionEnglish, &QAction::triggered, this, &MainWindow::on_SwitchLangToEng);
}

void MainWindow::setUpServerLink() {
    // Same pattern as the daemon link: an unparented thread that stopLinks joins and deletes.
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("server link"));
    scpiClient->moveToThread(thread);

    connect(this, &MainWindow::connectScpi, scpiClient, &ScpiClient::openConnection);
    connect(this, &MainWindow::disconnectScpi, scpiClient, &ScpiClient::closeConnection);
    connect(this, &MainWindow::scpiGetIdn, scpiClient, &ScpiClient::requestSysIdn);
    connect(this, &MainWindow::scpiGetSysStatus, scpiClient, &ScpiClient::requestSysStatus);
    connect(this, &MainWindow::scpiGetDevParam, scpiClient, &ScpiClient::requestDevParam);
    connect(this, &MainWindow::scpiDevWriteParam, scpiClient, &ScpiClient::devWriteParam);
    connect(scpiClient, &ScpiClient::connectionChanged, this,
            &MainWindow::on_tolvarkConnStatusChange);
    connect(scpiClient, &ScpiClient::error, this, &MainWindow::on_scpiError);
    connect(scpiClient, &ScpiClient::commandNotSent, this, &MainWindow::on_commandNotSent);
    connect(scpiClient, &ScpiClient::sysIdnLoaded, this, &MainWindow::tolvarIdnUpdated);

    connect(ui->action_startup_wizard, &QAction::triggered, this,
            &MainWindow::on_action_startup_wizard);
    connect(ui->actionConfig_preview, &QAction::triggered, this, &MainWindow::on_config_preview);
    connect(ui->actionLastConfig_preview, &QAction::triggered, this,
            &MainWindow::on_last_config_preview);
    connect(ui->actionUpload_master, &QAction::triggered, this,
            &MainWindow::on_upload_master_action);
    connect(ui->action_network_settings, &QAction::triggered, this,
            &MainWindow::on_network_settings_action);
    connect(ui->system_snapshot_action, &QAction::triggered, this,
            &MainWindow::on_system_snapshot_action);
}

void MainWindow::stopLinks() {
    QThread* gui = thread();
    // Each link is closed by its own thread, which waits for a dial or query
    // in progress to end (each has its own time-out), and handed back to this
    // thread. Its thread then ends, and no slot of it can run any more. The
    // server link is interrupted first, from here: a connect sequence in
    // progress would otherwise hold the close for all its queries.
    auto stop = [gui](QObject* link, const std::function<void()>& interrupt,
                      const std::function<void()>& close) {
        if (!link)
            return;
        // The link's current thread is its worker. A link already on the GUI thread has been
        // stopped or was never moved, and is left alone.
        QThread* worker = link->thread();
        if (worker == gui)
            return;
        // A thread that does not run would never answer the blocking call.
        if (worker->isRunning()) {
            // The interrupt runs here on the GUI thread, not in the worker.
            if (interrupt)
                interrupt();
            char back = 0;
            // BlockingQueuedConnection makes this thread wait until the worker has run close and
            // moved the link back. Both steps must run in the worker, because Qt moves an object
            // only from the thread it lives in.
            QMetaObject::invokeMethod(link,
                                      quelt::hand_over_and_back(
                                          [link, gui, close] {
                                              close();
                                              link->moveToThread(gui);
                                          },
                                          &back),
                                      Qt::BlockingQueuedConnection);
            quelt::handover_acquire(&back);
        }
        // When the worker never ran, quit and wait return at once; the thread object is deleted in
        // either case.
        worker->quit();
        worker->wait();
        delete worker;
    };
    stop(
        scpiClient, [this] { scpiClient->interruptConnecting(); },
        [this] { scpiClient->closeConnection(); });
    // The daemon link gets no interrupt; only its close is queued.
    stop(stand, nullptr, [this] { stand->connClose(); });
}

ProjectState& MainWindow::project() {
    return stand->project();
}

std::string MainWindow::get_ip() const {
    return ui->le_ip->text().toStdString();
}

void MainWindow::update_tabs_config() {
    for (ApplicationTab* tab : application_tabs)
        tab->update_config();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
}

void MainWindow::on_tabWidget_currentChanged(int index) {
    vyrn::println("Tab changed", index);
    // A page with no page object, or whose object is not an ApplicationTab, gets no selection
    // event.
    if (auto* tab = dynamic_cast<ApplicationTab*>(page_object(ui->tabWidget->currentWidget())))
        tab->tab_selected_event();
}

void MainWindow::on_upload_master_action() {
    // Parented to the window and run modally, with the address field's text as typed.
    auto* dialog = new UpdaterWidget(get_ip(), this);
    dialog->exec();
}

void MainWindow::on_network_settings_action() {
    auto* dialog = new NetworkMaster(get_ip(), this);
    dialog->exec();
}

void MainWindow::on_system_snapshot_action() {
    // Closing the dialog withdraws its download, which runs as a request on
    // the server client's job thread and ends with the client at the latest.
    SnapshotWidget dialog(this, scpiClient, [this] { return project().toQJson(); });
    // The callback reads the project only when the dialog calls it, so the dialog sees the project
    // as it is at that moment. The dialog is a local and is destroyed when exec returns.
    dialog.exec();
}

void MainWindow::on_action_startup_wizard() {
    // A local like the snapshot dialog: the wizard is destroyed when exec returns.
    StartupWizard wizard(task_manager_tab, this);
    wizard.exec();
}

void MainWindow::settingsWidgetActionHandler() {
    SettingsWidget settings;
    // Language changes take effect while the dialog is still open, through this connection.
    connect(&settings, &SettingsWidget::languageChanged, this,
            &MainWindow::updateLanguageFromSettings);
    settings.exec();
    // Runs whatever exec returned, so the address field and every page reload from Settings even
    // after Cancel.
    ui->le_ip->setText(zerify_ipaddress(Settings::instance()->ipaddress()));
    update_tabs_config();
}
