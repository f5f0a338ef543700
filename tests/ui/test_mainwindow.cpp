/*
 * Builds MainWindow in a temporary working folder and checks its starting form, its pages and
 * menus, and the threads of its link objects. It also checks the tab-change console lines, the
 * address field after the settings dialog and at several font sizes, the tool dialogs, and the
 * exit code. Some cases point the link ports at a simulator fixture, or dial a SilentPort whose
 * backlog is full. Destroying the window mid-stream or mid-dial runs under a HangWatchdog, so a
 * hang aborts the run with a message instead of stalling it.
 */
#include <doctest/doctest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "link/RemoteStand.h"
#include "ui/shell/mainwindow.h"
#include "model/settings.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/modal_answer.h"
#include "support/sim_fixture.h"
#include "support/window_test_helpers.h"
#include "support/time_scale.h"

namespace {

// Texts of a menu's entries, a separator as "-".
QStringList entries(QMenu* menu) {
    // Keeps menu order, so the checks below catch reordered, missing or extra entries as well as
    // wrong texts.
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// A loopback port that accepts no connection: its backlog is full, so a
// further dial gets no answer at all and waits for its own time-out.
class SilentPort {
public:
    // The address is the loopback address with port zero, so bind picks a free port, and
    // getsockname reads back the chosen port.
    SilentPort() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        REQUIRE(listener >= 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        REQUIRE(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0);
        // A backlog of zero keeps the number of connections the kernel queues small, so a few
        // filler dials use it up.
        REQUIRE(::listen(listener, 0) == 0);
        socklen_t len = sizeof sa;
        REQUIRE(::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) == 0);
        port = ntohs(sa.sin_port);
        // Fill the backlog until a dial stays unanswered.
        for (int i = 0; i < 16; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            REQUIRE(fd >= 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            fillers.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 500) == 0)
                return;
        }
        FAIL("the backlog did not fill");
    }
    // Closes the fillers and then the listener. The listener is closed even when a REQUIRE failed
    // in the constructor before any filler was opened.
    ~SilentPort() {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
    // Copying would let two objects close the same descriptors.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    // Host byte order, ready to pass to the connect signals.
    quint16 port = 0;

private:
    int listener = -1;
    std::vector<int> fillers;
};

// Fails the test program loudly when a step does not end: a hang is reported
// instead of waiting for the runner's time-out. Nothing here measures time.
class HangWatchdog {
public:
    // The thread waits on cv until done is set or the scaled limit passes. With the default of 25
    // s, 25000 ms go through scaledMs. On time-out it prints the step's name and aborts the whole
    // process.
    explicit HangWatchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(25))
        : thread([this, what, limit] {
              std::unique_lock<std::mutex> lock(m);
              if (!cv.wait_for(lock, std::chrono::milliseconds(scaledMs(int(limit.count() * 1000))),
                               [this] { return done; })) {
                  std::fprintf(stderr, "hang: %s\n", what);
                  std::abort();
              }
          }) {}
    // done is set under the mutex before notify, and the wait checks the predicate, so a
    // destructor that runs before the thread begins waiting is still seen and join returns at
    // once.
    ~HangWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Declared last: members start in declaration order, so m, cv and done exist before the
    // thread's lambda can use them.
    std::thread thread;
};

} // namespace

TEST_CASE("a new window: form, pages, menus, status and idle links in their threads") {
    TemporaryWorkingFolder cwd;
    SimFixture sim;
    // All four link ports point at the simulator, so any dial the window made on its own would
    // show up in the connection counts checked below.
    Settings::instance()->setDaemonPort(QString::number(sim.daemonPort()));
    Settings::instance()->setTolvarkPort(QString::number(sim.commandPort()));
    Settings::instance()->setTolvarkNcpiPort(QString::number(sim.notificationPort()));
    Settings::instance()->setProtobufPort(QString::number(sim.jsonApiPort()));

    MainWindow w;
    CHECK(w.windowTitle() == "Kestrum v1.0");
    // The stored address is shown with each group padded to three digits.
    CHECK(child<QLineEdit>(w, "le_ip")->text() == "127.000.000.001");
    CHECK(child<QLabel>(w, "l_sysStatus")->text() == "Disconnected");
    CHECK(child<QLabel>(w, "l_ctrStatus")->text() == "Disconnected");
    CHECK(child<QPushButton>(w, "pb_connect")->text() == "Connect");
    // The status bar must hold exactly one label, the permanent error counter.
    const QList<QLabel*> permanent = w.statusBar()->findChildren<QLabel*>();
    REQUIRE(permanent.size() == 1);
    CHECK(permanent[0]->text() == "Errors: None    ");

    // Each tab page must hold exactly one item, a resizable QScrollArea, whose widget's class name
    // identifies the page object.
    SUBCASE("pages in order, each holding its page object") {
        struct Page {
            const char* name;
            const char* text;
            const char* pageClass;
        };
        const Page pages[] = {
            {"t_control", "Axis control", "AxisControlTab"},
            {"t_axisSettings", "Axis settings", "AxisSettingsTab"},
            {"t_devices_tab", "Device control", "DeviceControlTab"},
            {"t_devSettings", "Device settings", "DeviceSettingsTab"},
            {"t_igroups_settings", "InterpolationGroups", "IGroupSettingsTab"},
            {"t_sysSettings", "System settings", "SystemSettingsTab"},
            {"t_tasks", "System tasks", "TaskManagerTab"},
            {"t_telemetry", "Telemetry", "TelemetryMonitorTab"},
        };
        auto* tabs = child<QTabWidget>(w, "tabWidget");
        REQUIRE(tabs->count() == 8);
        CHECK(tabs->currentIndex() == 0);
        for (int i = 0; i < 8; ++i) {
            CAPTURE(i);
            QWidget* page = tabs->widget(i);
            CHECK(page->objectName() == pages[i].name);
            CHECK(tabs->tabText(i) == pages[i].text);
            REQUIRE(page->layout());
            REQUIRE(page->layout()->count() == 1);
            // The page object scrolls where the window is too small for it.
            auto* scroll = qobject_cast<QScrollArea*>(page->layout()->itemAt(0)->widget());
            REQUIRE(scroll);
            CHECK(scroll->widgetResizable());
            QWidget* object = scroll->widget();
            REQUIRE(object);
            CHECK(QString(object->metaObject()->className()) == pages[i].pageClass);
        }
    }

    SUBCASE("menus, with the entries that need the daemon link disabled") {
        const QList<QMenu*> menus = {child<QMenu>(w, "menuSystem"), child<QMenu>(w, "menuSystem_2"),
                                     child<QMenu>(w, "menuSettings"),
                                     child<QMenu>(w, "menuUtilities")};
        QStringList bar;
        for (QAction* a : w.menuBar()->actions())
            bar << a->text();
        CHECK(bar == QStringList{"File", "System", "Settings", "Utilities"});
        // The File menu starts with a separator. Nested menus are checked by their own object
        // names.
        CHECK(entries(menus[0]) == QStringList{"-", "Create new config", "Open config file",
                                               "Save config to file", "Config preview",
                                               "LastLoadedConfig", "-", "Settings", "-", "Exit"});
        CHECK(entries(menus[1]) == QStringList{"Read configuration", "Send configuration", "-",
                                               "Read startup script", "Send startup script", "-",
                                               "Startup wizard"});
        CHECK(entries(menus[2]) == QStringList{"Language"});
        CHECK(entries(child<QMenu>(w, "menuLanguage_2")) == QStringList{"Russian", "English"});
        CHECK(entries(menus[3]) ==
              QStringList{"Снимок состояния", "Мастер сетевых настроек", "Мастер обновлений"});

        const QStringList remote = {"actionRead_configuration", "actionWrite_configuration",
                                    "actionRead_startup_script", "actionWrite_startup_script"};
        // Skips separators, submenu entries and unnamed actions. Every other action must be
        // enabled unless it needs the daemon link.
        for (QAction* a : w.findChildren<QAction*>()) {
            if (a->isSeparator() || a->menu() || a->objectName().isEmpty())
                continue;
            CAPTURE(a->objectName().toStdString());
            CHECK(a->isEnabled() == !remote.contains(a->objectName()));
        }
    }

    SUBCASE("each link object runs in a thread of its own, and nothing is dialled") {
        REQUIRE(w.remoteStand());
        REQUIRE(w.serverClient());
        QThread* daemonThread = w.remoteStand()->thread();
        QThread* serverThread = w.serverClient()->thread();
        CHECK(daemonThread != QThread::currentThread());
        CHECK(serverThread != QThread::currentThread());
        CHECK(daemonThread != serverThread);
        // The threads may still be starting, so the test waits until both run before it checks
        // connection state.
        CHECK(
            QTest::qWaitFor([&] { return daemonThread->isRunning() && serverThread->isRunning(); },
                            scaledMs(10000)));
        // A short wait gives a dial that had started time to reach the simulator, so a zero count
        // below means nothing was dialled.
        QTest::qWait(200);
        CHECK(w.remoteStand()->getConnState() == QAbstractSocket::UnconnectedState);
        CHECK_FALSE(w.serverClient()->isConnected());
        CHECK(sim.daemon().openConnections() == 0);
        CHECK(sim.command().openConnections() == 0);
        CHECK(sim.notification().openConnections() == 0);
    }
}

TEST_CASE("a tab change is handled once, then by the page") {
    TemporaryWorkingFolder cwd;
    MainWindow w;
    auto* tabs = child<QTabWidget>(w, "tabWidget");

    SUBCASE("every change writes its line once") {
        LockedConsole console;
        // The window starts on page 0, so each index in this order differs from the one before it,
        // and each change must print its line exactly once. Ending on 0 also covers a return to
        // the first page.
        for (int i : {1, 2, 3, 4, 5, 6, 7, 0}) {
            tabs->setCurrentIndex(i);
            CAPTURE(i);
            CHECK(console.count("Tab changed " + std::to_string(i) + "\r\n") == 1);
        }
    }
    SUBCASE("a page with the common handler writes its line once, after the change") {
        LockedConsole console;
        tabs->setCurrentIndex(3); // Device settings
        // The whole console text is compared, so this pins the order, the single handler call and
        // the absence of other output.
        CHECK(console.text() == "Tab changed 3\r\ntab_selected_event : common handler\r\n");
    }
    SUBCASE("the telemetry page has a handler of its own") {
        LockedConsole console;
        tabs->setCurrentIndex(7);
        CHECK(console.text() ==
              "Tab changed 7\r\nTelemetryMonitorTab::update_info : not connected\r\n");
    }
}

TEST_CASE("after the settings dialog the IP field shows the stored address") {
    TemporaryWorkingFolder cwd;
    MainWindow w;
    auto* ip = child<QLineEdit>(w, "le_ip");
    // The typed address is never saved, so the field is expected to go back to the stored one.
    ip->setText("10.1.2.3"); // typed, never stored

    SUBCASE("Cancel") {
        ModalAnswer dialog("Settings", "Cancel");
        child<QAction>(w, "actionSettings")->trigger();
        CHECK_ANSWERED(dialog);
        // Even Cancel refreshes the field, from the default stored address.
        CHECK(ip->text() == "127.000.000.001");
    }
    SUBCASE("OK with another address") {
        ModalAnswer dialog("Settings", "OK", [](QWidget* d) {
            d->findChild<QLineEdit*>("ip_line")->setText("192.168.1.20");
        });
        child<QAction>(w, "actionSettings")->trigger();
        CHECK_ANSWERED(dialog);
        CHECK(Settings::instance()->ipaddress() == "192.168.1.20");
        // The stored address is kept as typed, and the field shows it with each group padded to
        // three digits.
        CHECK(ip->text() == "192.168.001.020");
    }
}

TEST_CASE("the address field shows a whole fifteen-character address in any font size") {
    TemporaryWorkingFolder cwd;
    MainWindow w;
    auto* ip = child<QLineEdit>(w, "le_ip");
    w.show();
    REQUIRE(QTest::qWaitForWindowExposed(&w));
    // Zero keeps the field's starting font. The larger sizes are applied in turn to the same
    // field.
    for (int points : {0, 11, 14, 20}) {
        CAPTURE(points);
        if (points > 0) {
            QFont font = ip->font();
            font.setPointSize(points);
            ip->setFont(font);
            QApplication::processEvents();
        }
        // The form's size stays the least.
        CHECK(ip->width() >= 105);
        for (const char* address : {"127.000.000.001", "255.255.255.255", "888.888.888.888"}) {
            CAPTURE(address);
            ip->setText(address);
            // Points one pixel inside the text area, at mid height, at its left and right edges.
            const QPoint left(ip->contentsRect().left() + 1, ip->height() / 2);
            const QPoint right(ip->contentsRect().right() - 1, ip->height() / 2);
            // A field too narrow scrolls to show the cursor: at the end, its
            // first characters are out of view; at the start, its last ones.
            ip->end(false);
            CHECK(ip->cursorPositionAt(left) == 0);
            ip->home(false);
            CHECK(ip->cursorPositionAt(right) == 15);
        }
    }
}

TEST_CASE("each tool entry opens its own dialog modally") {
    TemporaryWorkingFolder cwd;
    MainWindow w;
    const std::pair<const char*, const char*> tools[] = {
        {"actionUpload_master", "UpdaterWidget"},
        {"action_network_settings", "NetworkMaster"},
        {"system_snapshot_action", "SnapshotWidget"},
        {"action_startup_wizard", "StartupWizard"},
    };
    for (const auto& [action, dialogClass] : tools) {
        CAPTURE(action);
        QString seen;
        // Fires inside the modal dialog's own event loop, records the active dialog's class and
        // rejects it; seen stays empty if no dialog opened.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&seen] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen = d->metaObject()->className();
                d->reject();
            }
        });
        poll.start(10);
        child<QAction>(w, action)->trigger(); // returns once the dialog has ended
        CHECK(seen == dialogClass);
    }
}

TEST_CASE("Exit and closing the window end the event loop with code 0") {
    TemporaryWorkingFolder cwd;
    MainWindow w;
    w.show();
    REQUIRE(QTest::qWaitForWindowExposed(&w));
    SUBCASE("Exit") {
        // Queued with a zero delay, so it runs only once exec below has started the event loop.
        QTimer::singleShot(0, &w, [&w] { child<QAction>(w, "actionExit")->trigger(); });
    }
    SUBCASE("closing the window") {
        QTimer::singleShot(0, &w, [&w] { w.close(); });
    }
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends the loop with 99 after 20 s, so a window that never quits fails the check instead of
    // blocking.
    QObject::connect(&watchdog, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        qApp->exit(99);
    });
    watchdog.start(20000);
    CHECK(qApp->exec() == 0);
    CHECK_FALSE(timedOut);
}

TEST_CASE("destroying the window while both links stream closes them cleanly") {
    TemporaryWorkingFolder cwd;
    SimFixture sim;
    // Held in a unique_ptr so reset can destroy it at one chosen point, inside the watchdog's
    // scope.
    auto w = std::make_unique<MainWindow>();
    // Emitting the window's connect signals starts both links, as the UI would.
    emit w->connectServer("127.0.0.1", sim.daemonPort());
    emit w->connectScpi("127.0.0.1", sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    // The live tables subscribe their keys; the JSON API link is the last
    // step of the server link's connect sequence.
    REQUIRE(QTest::qWaitFor(
        [&] {
            // All three must hold: a daemon link, a JSON API link, and at least one subscribed
            // key.
            return sim.daemon().openConnections() == 1 && sim.jsonApi().openConnections() == 1 &&
                   !sim.notification().subscriptions().isEmpty();
        },
        scaledMs(20000)));
    // The application-state replies arrive every 20 ms and the notifications
    // a few hundred times a second; both post their results to the GUI
    // thread while the window goes.
    REQUIRE(sim.daemon().waitForPolls(5));
    const QString key = sim.notification().subscriptions().first();
    // The first subscribed key's notifications are pushed at rate 400 while the window is
    // destroyed.
    sim.notification().setPushRate(400, (key + " 1").toUtf8(), key);
    QTest::qWait(100);
    {
        // The watchdog lives only as long as the reset; its destructor ends its wait once
        // destruction returns.
        HangWatchdog watchdog("destroying the window with both links up");
        w.reset();
    }
    // Whatever the links posted before they closed now finds nothing to reach.
    QTest::qWait(200);
    // Stops the pushing before waiting for all four simulated links to report no open connection.
    sim.notification().setPushRate(0, QByteArray());
    CHECK(QTest::qWaitFor(
        [&] {
            return sim.daemon().openConnections() == 0 && sim.command().openConnections() == 0 &&
                   sim.notification().openConnections() == 0 &&
                   sim.jsonApi().openConnections() == 0;
        },
        scaledMs(10000)));
}

TEST_CASE("destroying the window during a dial that gets no answer ends") {
    TemporaryWorkingFolder cwd;
    SilentPort silent;
    LockedConsole console;
    auto w = std::make_unique<MainWindow>();
    // All four ports go to the silent port, so both dials hang until their own time-outs.
    emit w->connectServer("127.0.0.1", silent.port);
    emit w->connectScpi("127.0.0.1", silent.port, silent.port, silent.port);
    // Destruction starts only after the daemon link has logged exactly one connect attempt.
    REQUIRE(
        QTest::qWaitFor([&] { return console.count("RStand: Connecting") == 1; }, scaledMs(10000)));
    {
        HangWatchdog watchdog("destroying the window during a dial");
        w.reset();
    }
    // Each dial was waited for, and ended by its own time-out.
    CHECK(console.count("Cannot connect to server: tcp_timeout_error") == 1);
    CHECK(console.count("SCPI: Failed to connect to 127.0.0.1 on port") == 1);
}
