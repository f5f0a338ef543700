// Errors that keep coming must not take the window: a daemon whose every
// reply fails its CRC is reported once while it lasts, and the shared error
// box shows a bounded text however many errors reach it.
#include <doctest/doctest.h>

#include <QCommandLineParser>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include "sim/daemon_options.h"
#include "ui/shell/mainwindow.h"
#include "support/locked_console.h"
#include "support/window_on_sim.h"
#include "support/window_test_helpers.h"
#include "support/time_scale.h"

namespace {

// The simulator started with these program switches, as `kestrum-sim` takes them.
std::function<void(sim::SimHost&)> withSwitches(const QStringList& switches) {
    return [switches](sim::SimHost& host) {
        QCommandLineParser parser;
        sim::addDaemonOptions(parser);
        REQUIRE(parser.parse(QStringList{"kestrum-sim"} + switches));
        QString error;
        REQUIRE_MESSAGE(sim::applyDaemonOptions(parser, host, &error), error.toStdString());
    };
}

struct Window {
    explicit Window(const std::function<void(sim::SimHost&)>& configure = nullptr)
        : sim(QByteArray(), configure) {
        usePortsOf(sim);
        w = std::make_unique<MainWindow>();
    }

    QMessageBox* errorBox() const { return shownErrorBox(*w); }
    QString errorText() const { return errorBox() ? errorBox()->text() : QString(); }

    TemporaryWorkingFolder cwd;
    LockedConsole console;
    SimFixture sim;
    std::unique_ptr<MainWindow> w;
};

} // namespace

TEST_CASE("a daemon whose every reply fails its CRC: the error is shown once while it lasts") {
    Window t(withSwitches({"--daemon-bad-crc"}));
    child<QLineEdit>(*t.w, "le_ip")->setText("127.0.0.1");
    child<QPushButton>(*t.w, "pb_connect")->click();
    REQUIRE(QTest::qWaitFor([&] { return t.errorBox() != nullptr; }, scaledMs(20000)));
    // Fifty more poll replies, every one of them failing its CRC.
    REQUIRE(t.sim.daemon().waitForPolls(50));
    QTest::qWait(200);
    CHECK(t.errorText() == "CRC error during communication");

    // A good reply ends the run: the next failing one is reported again. The
    // second poll counted after the switch read the good faults, and its reply
    // goes out before any later one.
    t.sim.daemon().setFrameFaults(sim::DaemonFaults{});
    REQUIRE(t.sim.daemon().waitForPolls(t.sim.daemon().pollCount() + 2));
    sim::DaemonFaults bad;
    bad.badCrc = true;
    t.sim.daemon().setFrameFaults(bad);
    REQUIRE(QTest::qWaitFor([&] { return t.errorText().count('\n') == 1; }, scaledMs(5000)));
    QTest::qWait(200);
    CHECK(t.errorText() == "CRC error during communication\nCRC error during communication");
}

TEST_CASE("the error box keeps the newest 50 lines and counts the ones before") {
    Window t;
    const auto lines = [&t] { return t.errorText().split('\n'); };
    // "error from" to "error to", one line each.
    const auto errors = [](int from, int to) {
        QStringList l;
        for (int i = from; i <= to; ++i)
            l << QString("error %1").arg(i);
        return l.join('\n');
    };
    // An error of several lines counts as that many.
    t.w->showErrorMsg(errors(1, 49));
    t.w->showErrorMsg("error 50");
    CHECK(lines().size() == 50);
    CHECK(lines().first() == "error 1");
    t.w->showErrorMsg("error 51");
    CHECK(lines().size() == 51);
    CHECK(lines().first() == "… 1 more");
    CHECK(lines()[1] == "error 2");
    t.w->showErrorMsg(errors(52, 54) + "\nline 2");
    CHECK(lines().size() == 51);
    CHECK(lines().first() == "… 5 more");
    CHECK(lines()[1] == "error 6");
    CHECK(lines().mid(49) == QStringList{"error 54", "line 2"});
    // Closed, the box starts afresh with the next error.
    t.errorBox()->hide();
    t.w->showErrorMsg("alone");
    CHECK(t.errorText() == "alone");
}
