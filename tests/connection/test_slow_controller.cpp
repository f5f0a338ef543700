// The main window against a controller that holds its replies back far longer
// than any time-out: whatever the window has asked, Exit, Disconnect and the
// window's close go through before the simulator would have answered, and a
// tab click is taken meanwhile. Also a link that drops under the window, and a
// daemon that stops answering. Checked by order, never by clock: a reply the
// simulator still holds (heldReplies) has not reached the window, and the
// simulator keeps it until the test ends.
#include <doctest/doctest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <string>

#include "ui/control/axiscontroltab.h"
#include "ui/control/devicecontroltab.h"
#include "ui/shell/mainwindow.h"
#include "ui/tools/taskmanagertab.h"
#include "support/locked_console.h"
#include "support/sim_fixture.h"
#include "support/window_on_sim.h"
#include "support/window_test_helpers.h"
#include "support/time_scale.h"

namespace {

const int kWaitMs = scaledMs(20000);
const QString kCtrStatus = "Kestrum,Motion server simulator,SIM0001,5-16(version:516)";

struct SlowWindow {
    SlowWindow() {
        usePortsOf(sim);
        w = std::make_unique<MainWindow>();
        w->show();
        REQUIRE(QTest::qWaitForWindowExposed(w.get()));
        button = child<QPushButton>(*w, "pb_connect");
        sysStatus = child<QLabel>(*w, "l_sysStatus");
        ctrStatus = child<QLabel>(*w, "l_ctrStatus");
        tabs = child<QTabWidget>(*w, "tabWidget");
        axisPage = w->findChild<AxisControlTab*>();
        taskPage = w->findChild<TaskManagerTab*>();
        REQUIRE((axisPage && taskPage));
        taskPage->setLinePorts(sim.taskPort(), sim.taskFallbackPort());
    }

    void connectBoth() {
        clickConnect();
        waitConnected();
    }
    void waitConnected() {
        REQUIRE(QTest::qWaitFor(
            [&] {
                return button->text() == "Disconnect" && button->isEnabled() &&
                       sysStatus->text() == "Connected" && ctrStatus->text() == kCtrStatus &&
                       sim.jsonApi().openConnections() == 1 && taskPage->lineConnected();
            },
            kWaitMs));
    }
    void clickConnect() {
        child<QLineEdit>(*w, "le_ip")->setText("127.000.000.001");
        button->click();
    }
    // Every answer the axis page asked for is in.
    void settled() {
        REQUIRE(QTest::qWaitFor(
            [&] { return !axisPage->answers_pending() && !taskPage->lineBusy(); }, kWaitMs));
    }
    // Replies to matching requests are never released.
    static void holdBack(sim::SimServer& server, const char* pattern) {
        server.changeFaults(
            [pattern](sim::Faults& f) { f.holdOnly = QRegularExpression(pattern); });
    }
    bool serverLinksClosed() {
        return sim.command().openConnections() == 0 && sim.notification().openConnections() == 0 &&
               sim.jsonApi().openConnections() == 0;
    }
    QString errorsField() const { return ::errorsField(*w); }
    // A click on another page's tab, answered at once.
    void clickTab() {
        const int target = (tabs->currentIndex() + 1) % tabs->count();
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(target).center());
        CHECK(tabs->currentIndex() == target);
    }

    TemporaryWorkingFolder cwd;
    LockedConsole console;
    SimFixture sim;
    std::unique_ptr<MainWindow> w;
    QPushButton* button = nullptr;
    QLabel* sysStatus = nullptr;
    QLabel* ctrStatus = nullptr;
    QTabWidget* tabs = nullptr;
    AxisControlTab* axisPage = nullptr;
    TaskManagerTab* taskPage = nullptr;
};

enum class Act { Exit, Disconnect, Close };

// For each way out: `ask` makes the window ask something whose reply the
// simulator holds back on `server`; then a tab click, then the way out, all
// before the reply.
void leaveWhileHeld(const std::function<void(SlowWindow&)>& ask,
                    const std::function<sim::SimServer&(SlowWindow&)>& server) {
    struct Row {
        const char* name;
        Act act;
    };
    const Row rows[] = {
        {"File - Exit", Act::Exit}, {"Disconnect", Act::Disconnect}, {"window close", Act::Close}};
    for (const Row& r : rows) {
        CAPTURE(r.name);
        SlowWindow t;
        ask(t);
        REQUIRE(QTest::qWaitFor([&] { return server(t).heldReplies() == 1; }, kWaitMs));
        t.clickTab();
        CHECK(server(t).heldReplies() == 1);

        switch (r.act) {
        case Act::Exit:
            // File → Exit ends the event loop; the window ends after it.
            t.w->findChild<QAction*>("actionExit")->trigger();
            t.w.reset();
            break;
        case Act::Close:
            // Always accepted; the program then ends with its last window.
            CHECK(t.w->close());
            t.w.reset();
            break;
        case Act::Disconnect:
            t.button->click();
            REQUIRE(QTest::qWaitFor([&] { return t.serverLinksClosed(); }, kWaitMs));
            CHECK(QTest::qWaitFor(
                [&] { return t.button->text() == "Connect" && t.button->isEnabled(); }, kWaitMs));
            break;
        }
        // The simulator sees each close on its own thread, a little later.
        CHECK(QTest::qWaitFor([&] { return t.serverLinksClosed(); }, kWaitMs));
        if (!t.w)
            CHECK(QTest::qWaitFor([&] { return t.sim.taskManager().openConnections() == 0; },
                                  kWaitMs));
        // Gone, or closed, before the simulator would have answered.
        CHECK(server(t).heldReplies() == 1);
    }
}

sim::SimServer& commandPort(SlowWindow& t) {
    return t.sim.command();
}

} // namespace

TEST_CASE("held replies: right after the table build") {
    leaveWhileHeld(
        [](SlowWindow& t) {
            SlowWindow::holdBack(t.sim.command(), R"(^AXIS0:SETTINGS:UFORWLIM\?$)");
            // Asked by the page as soon as the tables are in, before the other
            // links are up. The page waits for the answer until the query
            // link gives up on it by itself (2 s, which a loaded machine may
            // have spent by now): then it says so.
            t.clickConnect();
            REQUIRE(QTest::qWaitFor([&] { return t.sim.command().heldReplies() == 1; }, kWaitMs));
            if (!t.axisPage->answers_pending())
                CHECK(t.console.count("UFORWLIM? failed: query \"AXIS0:SETTINGS:UFORWLIM?\": no "
                                      "reply within 2000 ms") == 1);
            t.waitConnected();
        },
        commandPort);
}

TEST_CASE("held replies: during an axis change") {
    leaveWhileHeld(
        [](SlowWindow& t) {
            t.connectBoth();
            t.settled();
            SlowWindow::holdBack(t.sim.command(), R"(^AXIS2:)");
            child<QComboBox>(*t.axisPage, "cb_axesList")->setCurrentIndex(2);
            CHECK(t.axisPage->shown_axis() == 2);
        },
        commandPort);
}

TEST_CASE("held replies: during a correction request") {
    leaveWhileHeld(
        [](SlowWindow& t) {
            t.connectBoth();
            t.settled();
            SlowWindow::holdBack(t.sim.jsonApi(), "get_oneaxis_correction");
            child<QComboBox>(*t.axisPage, "cb_axesList")->setCurrentIndex(1);
        },
        [](SlowWindow& t) -> sim::SimServer& { return t.sim.jsonApi(); });
}

TEST_CASE("held replies: during a task-manager request") {
    leaveWhileHeld(
        [](SlowWindow& t) {
            t.connectBoth();
            t.settled();
            SlowWindow::holdBack(t.sim.taskManager(), "^linkeds_b64 1$");
            t.taskPage->update_linked_files_for_task(1);
            CHECK(t.taskPage->lineBusy());
        },
        [](SlowWindow& t) -> sim::SimServer& { return t.sim.taskManager(); });
}

TEST_CASE("the motion server link lost under the window: a stop that was not sent says so") {
    SlowWindow t;
    t.connectBoth();
    t.settled();
    auto* axisBanner = child<QLabel>(*t.axisPage, "l_linkState");
    auto* deviceBanner = child<QLabel>(*t.w->findChild<DeviceControlTab*>(), "l_linkState");
    CHECK(axisBanner->isHidden());
    CHECK(deviceBanner->isHidden());

    t.sim.command().dropConnections();
    REQUIRE(QTest::qWaitFor([&] { return t.ctrStatus->text() == "Disconnected"; }, kWaitMs));
    CHECK(t.sysStatus->text() == "Connected");
    // The loss reaches the pages after the link's state.
    CHECK(QTest::qWaitFor([&] { return !axisBanner->isHidden() && !deviceBanner->isHidden(); },
                          kWaitMs));
    CHECK(t.w->statusBar()->currentMessage() == "The motion server link is down");

    struct Row {
        const char* button;
        const char* text;
    };
    const Row rows[] = {
        {"pb_moveStop", "The stop was not sent: the motion server link is down"},
        {"pb_stopAll", "The stop was not sent: the motion server link is down"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.button);
        // The page keeps its buttons.
        QPushButton* b = child<QPushButton>(*t.axisPage, r.button);
        REQUIRE(b->isEnabled());
        b->click();
        REQUIRE(QTest::qWaitFor([&] { return shownErrorBox(*t.w) != nullptr; }, kWaitMs));
        CHECK(shownErrorBox(*t.w)->text().contains(r.text));
        shownErrorBox(*t.w)->hide();
    }
}

TEST_CASE("a daemon that stops answering its polls is shown so, and Connected again after") {
    SlowWindow t;
    t.connectBoth();
    t.sim.daemon().setPollMode(sim::PollMode::None);
    REQUIRE(QTest::qWaitFor([&] { return t.sysStatus->text() == "Not answering"; }, kWaitMs));
    CHECK(t.ctrStatus->text() == "Not answering");
    // Said where the status is; nothing modal holds the window meanwhile.
    CHECK(QApplication::activeModalWidget() == nullptr);
    CHECK(shownErrorBox(*t.w) == nullptr);
    t.clickTab();
    REQUIRE(t.axisPage->isEnabled());
    const int stops = t.sim.command().transcript().count("SYST:STOP");
    child<QPushButton>(*t.axisPage, "pb_stopAll")->click();
    REQUIRE(t.sim.command().transcript().waitFor(
        [&] { return t.sim.command().transcript().count("SYST:STOP") == stops + 1; }));

    CHECK(t.errorsField() == "Errors: The controller is not answering    ");

    t.sim.daemon().setPollMode(sim::PollMode::All);
    REQUIRE(QTest::qWaitFor([&] { return t.sysStatus->text() == "Connected"; }, kWaitMs));
    CHECK(t.ctrStatus->text() == kCtrStatus);
    // Its own error goes with it.
    CHECK(t.errorsField() == "Errors: None    ");
}

TEST_CASE("the daemon answering again never hides a server link that is down") {
    // The two faults in either order; the daemon answers again last.
    struct Row {
        const char* name;
        bool serverFirst;
    };
    const Row rows[] = {{"daemon silent, then the server link lost", false},
                        {"server link lost, then the daemon silent", true}};
    for (const Row& r : rows) {
        const std::string shown = r.name;
        CAPTURE(shown);
        SlowWindow t;
        t.connectBoth();
        auto loseServer = [&] {
            t.sim.command().dropConnections();
            REQUIRE(
                QTest::qWaitFor([&] { return t.ctrStatus->text() == "Disconnected"; }, kWaitMs));
        };
        if (r.serverFirst)
            loseServer();
        t.sim.daemon().setPollMode(sim::PollMode::None);
        REQUIRE(QTest::qWaitFor([&] { return t.sysStatus->text() == "Not answering"; }, kWaitMs));
        CHECK(t.errorsField() == "Errors: The controller is not answering    ");
        if (!r.serverFirst)
            loseServer();

        t.sim.daemon().setPollMode(sim::PollMode::All);
        REQUIRE(QTest::qWaitFor([&] { return t.sysStatus->text() == "Connected"; }, kWaitMs));
        CHECK(t.ctrStatus->text() == "Disconnected");
        CHECK(t.errorsField() == "Errors: The motion server link is down    ");
    }
}
