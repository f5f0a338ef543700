// The Connect button and the link status of the main window, against the
// simulated controller on loopback. Where the simulator cannot make a link
// report something, the test calls the window's slot as the link would.
#include <doctest/doctest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/shell/mainwindow.h"
#include "model/settings.h"
#include "support/locked_console.h"
#include "support/modal_answer.h"
#include "support/preference_store.h"
#include "support/sim_fixture.h"
#include "support/window_on_sim.h"
#include "support/window_test_helpers.h"
#include "live/live_fixture.h"
#include "support/time_scale.h"

namespace {

// The limit on every wait for the window or the simulator to reach a state, passed through
// scaledMs. qWaitFor returns as soon as its condition holds, so this only sets how long a failing
// wait takes.
const int kWaitMs = scaledMs(20000);

// The identification the simulated controller gives. kCtrStatus adds the version in parentheses,
// which is what the controller status label shows once the server link is up; the same 516 appears
// as "API version: 516" in the console in the dial test below.
const QString kIdn = "Kestrum,Motion server simulator,SIM0001,5-16";
const QString kCtrStatus = kIdn + "(version:516)";

// The menu actions that go with the daemon link. remoteActionsEnabled checks all four together.
const char* const kRemoteActions[] = {"actionRead_configuration", "actionWrite_configuration",
                                      "actionRead_startup_script", "actionWrite_startup_script"};

// Records the Connect button's text each time it is enabled or disabled.
class ButtonTrace : public QObject {
public:
    // The trace keeps the raw button pointer and the destructor uses it, so the trace must not
    // outlive the button.
    explicit ButtonTrace(QPushButton* b) : button(b) { b->installEventFilter(this); }
    ~ButtonTrace() override { button->removeEventFilter(this); }
    // One pair of text and enabled state per change, in the order the changes happened.
    std::vector<std::pair<QString, bool>> steps;

protected:
    // Qt sends EnabledChange after the enabled state has changed, so isEnabled reads the new state
    // here.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange)
            steps.emplace_back(button->text(), button->isEnabled());
        // Returning false lets the event still reach the button.
        return false;
    }

private:
    QPushButton* button;
};

// A window whose preferences point at a simulator; `configure` switches the
// simulator's ports before they open.
struct Stand {
    // SimFixture gets an empty QByteArray and the optional configure hook. usePortsOf runs before
    // the window is built, so the new window reads the simulator's ports from the preferences.
    explicit Stand(const std::function<void(sim::SimHost&)>& configure = nullptr)
        : sim(QByteArray(), configure) {
        usePortsOf(sim);
        w = std::make_unique<MainWindow>();
        // Each widget is found by its object name.
        button = child<QPushButton>(*w, "pb_connect");
        ip = child<QLineEdit>(*w, "le_ip");
        sysStatus = child<QLabel>(*w, "l_sysStatus");
        ctrStatus = child<QLabel>(*w, "l_ctrStatus");
    }

    // The shared error box while it is shown, else null.
    QMessageBox* errorBox() const { return shownErrorBox(*w); }
    // Empty when no box is shown. A row that expects no box can then compare against "".
    QString errorText() const { return errorBox() ? errorBox()->text() : QString(); }

    // True only when all four actions match `enabled`. It returns false at the first action that
    // differs.
    bool remoteActionsEnabled(bool enabled) const {
        for (const char* name : kRemoteActions)
            if (child<QAction>(*w, name)->isEnabled() != enabled)
                return false;
        return true;
    }

    // The :: prefix reaches the free helper of the same name, not this member.
    QString errorsField() const { return ::errorsField(*w); }
    // The red "link is down" banners of the control pages that show.
    int bannersShown() const {
        // isHidden is true only for labels hidden explicitly. A banner on a page that is not on
        // screen still counts, which isVisible would miss.
        int shown = 0;
        for (QLabel* l : w->findChildren<QLabel*>("l_linkState"))
            shown += l->isHidden() ? 0 : 1;
        return shown;
    }

    // Both the text and the enabled state must match.
    bool buttonIs(const QString& text, bool enabled) const {
        return button->text() == text && button->isEnabled() == enabled;
    }

    void connectBoth() {
        // The address is typed with leading zeros. The test below checks that it is stored in this
        // form but dialled in plain form.
        ip->setText("127.000.000.001");
        button->click();
        // REQUIRE ends the test case if the wait times out. Both links must be up: the daemon
        // status reads Connected, the controller label shows the identification, and the
        // simulator's JSON API has exactly one open connection.
        REQUIRE(QTest::qWaitFor(
            [&] {
                return buttonIs("Disconnect", true) && sysStatus->text() == "Connected" &&
                       ctrStatus->text() == kCtrStatus && sim.jsonApi().openConnections() == 1;
            },
            kWaitMs));
    }

    // Members are built in this order and destroyed in reverse. The window therefore goes before
    // the simulator, the console and the working folder.
    TemporaryWorkingFolder cwd;
    LockedConsole console;
    SimFixture sim;
    std::unique_ptr<MainWindow> w;
    QPushButton* button = nullptr;
    QLineEdit* ip = nullptr;
    QLabel* sysStatus = nullptr;
    QLabel* ctrStatus = nullptr;
};

// With listening turned off, this simulator port accepts no connection. Stand's configure hook
// calls this before the ports open.
void refuse(sim::SimServer& server) {
    server.changeFaults([](sim::Faults& f) { f.listen = false; });
}

} // namespace

// The three inputs are an octet out of range, a missing octet and an empty field. Each gets a new
// Stand, so nothing carries over from one to the next.
TEST_CASE("an address that fails the check is refused: nothing dialled or stored") {
    for (const char* typed : {"192.168.1.256", "192.168.1", ""}) {
        CAPTURE(std::string(typed));
        Stand t;
        QSignalSpy daemonDials(t.w.get(), &MainWindow::connectServer);
        QSignalSpy serverDials(t.w.get(), &MainWindow::connectScpi);
        t.ip->setText(typed);
        // ModalAnswer is set up before the click so that it answers the modal "Invalid IP address"
        // box with OK.
        ModalAnswer box("Invalid IP address", "OK");
        t.button->click();
        CHECK_ANSWERED(box);
        CHECK(daemonDials.isEmpty());
        CHECK(serverDials.isEmpty());
        // The preference still holds the address the Stand started with. The refused text was not
        // stored.
        CHECK(Settings::instance()->ipaddress() == "127.000.000.001");
        CHECK(t.buttonIs("Connect", true));
    }
}

TEST_CASE("Connect brings both links up, Disconnect closes them") {
    Stand t;
    // A different stored address is set first. The check after connecting then shows that the
    // typed field replaced it.
    Settings::instance()->setIpAddress("10.1.1.1");
    QSignalSpy daemonDials(t.w.get(), &MainWindow::connectServer);
    QSignalSpy serverDials(t.w.get(), &MainWindow::connectScpi);
    ButtonTrace trace(t.button);
    t.connectBoth();

    // Stored as typed; the links get the plain form of the address.
    CHECK(Settings::instance()->ipaddress() == "127.000.000.001");
    // After reloading from the store, the same text is read back, so it was saved, not just kept
    // in memory.
    restart_preferences();
    CHECK(Settings::instance()->ipaddress() == "127.000.000.001");
    REQUIRE(daemonDials.size() == 1);
    CHECK(daemonDials[0][0].toString() == "127.0.0.1");
    CHECK(daemonDials[0][1].toUInt() == t.sim.daemonPort());
    REQUIRE(serverDials.size() == 1);
    CHECK(serverDials[0][0].toString() == "127.0.0.1");
    // connectScpi carries the address, then the command, notification and JSON API ports.
    CHECK(serverDials[0][1].toUInt() == t.sim.commandPort());
    CHECK(serverDials[0][2].toUInt() == t.sim.notificationPort());
    CHECK(serverDials[0][3].toUInt() == t.sim.jsonApiPort());

    CHECK(t.console.count("SETREMOTECONTROLS true") >= 1);
    CHECK(t.remoteActionsEnabled(true));
    // Disabled by the press, enabled once, as "Disconnect", by the timer
    // that the first link to come up started.
    const std::vector<std::pair<QString, bool>> connecting = {{"Connect", false},
                                                              {"Disconnect", true}};
    // Exactly two changes: disabled while still "Connect", then enabled as "Disconnect". Any extra
    // toggle makes this fail.
    CHECK(trace.steps == connecting);

    // doctest reruns the test case from its start for each SUBCASE, so each one begins with a
    // fresh Stand that is already connected.
    SUBCASE("Disconnect") {
        trace.steps.clear();
        t.button->click();
        // The status labels change at once on the click. Only the button waits before it turns
        // back to "Connect".
        CHECK(t.sysStatus->text() == "Disconnected");
        CHECK(t.ctrStatus->text() == "Disconnected");
        CHECK(t.remoteActionsEnabled(false));
        CHECK(t.console.count("SETREMOTECONTROLS false") == 1);
        CHECK(QTest::qWaitFor(
            [&] {
                return t.buttonIs("Connect", true) && t.sim.daemon().openConnections() == 0 &&
                       t.sim.command().openConnections() == 0 &&
                       t.sim.notification().openConnections() == 0;
            },
            kWaitMs));
        REQUIRE_FALSE(trace.steps.empty());
        // The first change after the press disables the button while it still reads "Disconnect".
        CHECK(trace.steps.front() == std::make_pair(QString("Disconnect"), false));
        CHECK(t.errorBox() == nullptr);
        // Closed on purpose: no page says the link is down, and no error.
        LiveFixture::settle();
        CHECK(t.bannersShown() == 0);
        CHECK(t.errorsField() == "Errors: None    ");
    }
    SUBCASE("the daemon drops, the server link stays up") {
        // Only the daemon's connection is cut. Its error box, status label and the remote actions
        // react, while the controller label keeps the identification.
        t.sim.daemon().dropConnections();
        CHECK(QTest::qWaitFor([&] { return t.errorText() == "Connection terminated by stand"; },
                              kWaitMs));
        CHECK(QTest::qWaitFor([&] { return t.sysStatus->text() == "Disconnected"; }, kWaitMs));
        CHECK(t.buttonIs("Disconnect", true));
        CHECK(t.ctrStatus->text() == kCtrStatus);
        CHECK(t.remoteActionsEnabled(false));
        CHECK(t.errorsField() == "Errors: Connection terminated by stand    ");
    }
    SUBCASE("the server link drops, the daemon stays up") {
        // The remote actions stay enabled because they follow the daemon link. The error names the
        // motion server link.
        t.sim.command().dropConnections();
        CHECK(QTest::qWaitFor([&] { return t.ctrStatus->text() == "Disconnected"; }, kWaitMs));
        CHECK(t.buttonIs("Disconnect", true));
        CHECK(t.sysStatus->text() == "Connected");
        CHECK(t.remoteActionsEnabled(true));
        CHECK(t.errorsField() == "Errors: The motion server link is down    ");
        // The loss reaches the pages after the link's state: the client
        // closes its other links first.
        CHECK(QTest::qWaitFor([&] { return t.bannersShown() == 2; }, kWaitMs));
    }
}

TEST_CASE("Disconnect and the window's end stop a connect sequence at the query in flight") {
    // The query link is the command port's second connection; the reply to
    // the axis count, asked halfway through the table build, is held back.
    const auto queries = [](Stand& t) { return t.sim.command().transcript().lines(1); };
    for (const bool windowEnds : {false, true}) {
        CAPTURE(windowEnds);
        Stand t;
        t.sim.command().changeFaults(
            [](sim::Faults& f) { f.holdOnly.setPattern(R"(^SYST:AXESTOTAL\?$)"); });
        t.ip->setText("127.0.0.1");
        t.button->click();
        REQUIRE(QTest::qWaitFor(
            [&] { return t.buttonIs("Disconnect", true) && t.sim.command().heldReplies() == 1; },
            kWaitMs));
        // The query in flight.
        const QVector<QByteArray> before = queries(t);
        REQUIRE(before.size() >= 2);
        CHECK(before.last() == "SYST:AXESTOTAL?");

        // Destroying the window stops the sequence just as the Disconnect press in the other pass
        // does.
        if (windowEnds)
            t.w.reset(); // File → Exit ends here, in stopLinks
        else
            t.button->click();
        CHECK(QTest::qWaitFor([&] { return t.sim.command().openConnections() == 0; }, kWaitMs));
        // Nothing was asked after the query in flight.
        CHECK(queries(t) == before);
        if (!windowEnds)
            CHECK(QTest::qWaitFor([&] { return t.buttonIs("Connect", true); }, kWaitMs));
    }
}

TEST_CASE("a link that cannot be dialled leaves the button enabled") {
    struct Row {
        const char* name;
        bool daemon, command, notification;
        const char* box;
        const char* buttonText;
        const char* sysStatus;
        bool serverUp;
    };
    // Each row says which of the three ports refuse, then gives the expected error box, button
    // text, daemon status and whether the server link comes up.
    const Row rows[] = {
        {"daemon only", true, false, true, "", "Disconnect", "Connected", false},
        {"notification port refused", true, true, false, "Controller server not found",
         "Disconnect", "Connected", false},
        {"no daemon", false, true, true, "Stand not found", "Disconnect", "Disconnected", true},
        {"nothing answers", false, false, true, "Stand not found", "Connect", "Disconnected",
         false},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        Stand t([&r](sim::SimHost& h) {
            if (!r.daemon)
                refuse(h.daemon());
            if (!r.command)
                refuse(h.command());
            if (!r.notification)
                refuse(h.notification());
        });
        t.ip->setText("127.0.0.1");
        t.button->click();
        // Both dials have ended: each link said how.
        const std::string serverEnd =
            r.serverUp ? "API version: 516" : (r.command ? "NCPI: Failed" : "SCPI: Failed");
        CHECK(QTest::qWaitFor(
            [&] {
                // Each line must appear exactly once, so a second dial or a repeated failure also
                // fails the wait.
                return t.console.count(serverEnd) == 1 &&
                       t.console.count(r.daemon ? "SETREMOTECONTROLS true"
                                                : "Cannot connect to server") == 1;
            },
            kWaitMs));
        CHECK(QTest::qWaitFor(
            [&] {
                return t.buttonIs(r.buttonText, true) && t.errorText() == r.box &&
                       t.sysStatus->text() == r.sysStatus &&
                       t.ctrStatus->text() == (r.serverUp ? kCtrStatus : "Disconnected");
            },
            kWaitMs));
        // These are repeated after the combined wait so that a timeout reports which value
        // differs.
        CHECK(t.errorText() == r.box);
        CHECK(t.buttonIs(r.buttonText, true));
        CHECK(t.sysStatus->text() == r.sysStatus);
    }
}

TEST_CASE("a press in the Disconnect state with neither link up goes back to Connect") {
    Stand t;
    QSignalSpy closes(t.w.get(), &MainWindow::disconnectServer);
    // Only the daemon's success slot is called. No link is really open.
    t.w->connSuccess(); // as a daemon link would, then lost without a word
    REQUIRE(QTest::qWaitFor([&] { return t.buttonIs("Disconnect", true); }, kWaitMs));
    t.button->click();
    CHECK(t.buttonIs("Connect", true));
    // The button goes back to "Connect" without emitting disconnectServer, since there is nothing
    // to close.
    CHECK(closes.isEmpty());
    // The next press dials.
    QSignalSpy dials(t.w.get(), &MainWindow::connectServer);
    t.button->click();
    CHECK(dials.size() == 1);
}

TEST_CASE("the restart cycle dials the server link again with a checked address") {
    struct Row {
        const char* field;
        const char* stored;
        const char* dialled; // empty: nothing is dialled
    };
    // Each row gives the field, the stored address and the address dialled. A valid field wins and
    // is dialled without its zeros. An empty or invalid field falls back to the stored address.
    // With both empty, nothing is dialled and the invalid-address box appears.
    const Row rows[] = {
        {"127.000.000.001", "127.0.0.2", "127.0.0.1"},
        {"", "127.000.000.002", "127.0.0.2"},
        {"127.0.0.256", "127.0.0.2", "127.0.0.2"},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.field));
        CAPTURE(std::string(r.stored));
        Stand t;
        Settings::instance()->setIpAddress(r.stored);
        t.ip->setText(r.field);
        QSignalSpy daemonDials(t.w.get(), &MainWindow::connectServer);
        QSignalSpy serverDials(t.w.get(), &MainWindow::connectScpi);
        t.w->_on_pb_restart_clicked();
        // Right after the restart starts, the remote actions and the button are off and the server
        // link is not yet dialled.
        CHECK(t.remoteActionsEnabled(false));
        CHECK_FALSE(t.button->isEnabled());
        CHECK(serverDials.isEmpty());

        CHECK(QTest::qWaitFor([&] { return t.button->isEnabled(); }, kWaitMs));
        CHECK(t.remoteActionsEnabled(true));
        // The restart dials only the server link. The daemon is never dialled again.
        CHECK(daemonDials.isEmpty());
        // An empty expected address means no dial, as the row comment says.
        if (*r.dialled) {
            REQUIRE(serverDials.size() == 1);
            CHECK(serverDials[0][0].toString() == r.dialled);
            CHECK(serverDials[0][1].toUInt() == t.sim.commandPort());
            CHECK(t.errorBox() == nullptr);
        } else {
            CHECK(serverDials.isEmpty());
            CHECK(t.errorText() == "Invalid IP address");
        }
    }
}

TEST_CASE("every daemon error code shows its text, and link-loss codes close the daemon side") {
    // Codes 0 to 22 each have their own text. The codes 200 and 255 check that values beyond the
    // table read "Unknown error".
    const std::pair<int, const char*> texts[] = {
        {0, "The link to the stand was closed"},
        {1, "Stand not found"},
        {2, "Connection terminated by stand"},
        {3, "Connection timeout"},
        {4, "Transmitting error"},
        {5, "Connection not established"},
        {6, "The connection to the stand could not be created"},
        {7, "Attempt to send an empty file"},
        {8, "CRC error during communication"},
        {9, "Some of the applications hadn't run at last system power on"},
        {10, "Failed to read config file at last system power on"},
        {11, "Failed to read runtime file at last system power on"},
        {12, "Failed to read apps file at last system power on"},
        {13, "Errors found in config file"},
        {14, "Errors found in runtime file"},
        {15, "Errors found in apps file"},
        {16, "Errors in current configuration, please check it."},
        {17, "Some axes are not linked to devices."},
        {18, "The controller could not save the configuration"},
        {19, "Unable to read a file"},
        {20, "The controller has no configuration"},
        {21, "Temperature control block not found"},
        {22, "Unknown error"},
        {200, "Unknown error"},
        {255, "Unknown error"},
    };
    Stand t;
    for (const auto& [code, text] : texts) {
        CAPTURE(code);
        // As if connected and the button still in its short wait.
        t.w->connSuccess();
        t.button->setEnabled(false);
        t.w->standError(static_cast<Error>(code));
        CHECK(t.errorText() == text);
        // Codes 0 to 5 are the link-loss codes: they close the daemon side and re-enable
        // "Connect". The other codes leave the daemon side connected and the button as it was.
        if (code <= 5) {
            CHECK(t.buttonIs("Connect", true));
            CHECK(t.sysStatus->text() == "Disconnected");
            CHECK(t.remoteActionsEnabled(false));
        } else {
            CHECK(t.buttonIs("Disconnect", false));
            CHECK(t.sysStatus->text() == "Connected");
            CHECK(t.remoteActionsEnabled(true));
        }
        // Hiding the box means the next code's text is read from a box that is shown again, not
        // from this one.
        t.errorBox()->hide();
    }
}
