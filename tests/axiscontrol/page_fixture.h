// The Axis control page on a client connected to the simulator, with the
// lines the page caused on the server's command port.
#pragma once

#include <functional>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest/QTest>

#include <doctest/doctest.h>

#include "ui/control/axiscontroltab.h"
#include "live/live_fixture.h"
#include "model/settings.h"
#include "support/locked_console.h"
#include "support/time_scale.h"

struct PagePreferences {
    // Every page starts in RPM, as a first run of the program does.
    PagePreferences() { Settings::instance()->setVelocityUnitType("rpm"); }
};

class PageFixture {
public:
    explicit PageFixture(const QByteArray& model = QByteArray()) : f(model) {}

    // Connects and runs the page's refill, up to the answers it asked for.
    bool connect() {
        if (!f.connect())
            return false;
        LiveFixture::settle();
        settle();
        return true;
    }
    // Runs the event loop until the page has every answer it asked for.
    void settle() {
        REQUIRE(QTest::qWaitFor([&] { return !tab.answers_pending(); }, scaledMs(20000)));
    }

    template <typename T = QWidget> T* w(const char* name) { return tab.findChild<T*>(name); }
    QLineEdit* edit(const char* name) { return w<QLineEdit>(name); }
    QString text(const char* name) {
        if (auto* l = w<QLabel>(name))
            return l->text();
        if (auto* e = edit(name))
            return e->text();
        return w<QPushButton>(name)->text();
    }
    void click(const char* button) { w<QPushButton>(button)->click(); }
    // Selects an axis and waits for its readouts.
    void select(int index) {
        w<QComboBox>("cb_axesList")->setCurrentIndex(index);
        settle();
    }
    void set_unit(const char* unit) {
        Settings::instance()->setVelocityUnitType(unit);
        tab.update_config();
        settle();
    }

    // The page's axis queries, on every connection of the command port.
    QStringList queries() {
        static const QRegularExpression q(
            R"(^AXIS\d+:(SETTINGS:(UFORWLIM|UBACKLIM|DEFSPE)|UPOS)\?$)");
        return matching(q);
    }
    // Motion and setting lines, in the order the server got them.
    QStringList commands() {
        static const QRegularExpression c(
            R"(^(AXIS-?\d+:(SPE|USPE|UMOV|STOP|SETZER|SON|SOFF|SETTINGS:U(BACK|FORW)LIM )|SYST:STOP))");
        return matching(c);
    }
    // The command lines that `act` causes. A no-op line ("*WAI") sent behind
    // them on the same socket marks their end: lines reach the server in the
    // order they were issued. (Pressing "Stop all" as the mark could not tell
    // its own "SYST:STOP" from one that `act` sent.)
    QStringList lines_of(const std::function<void()>& act) {
        static const QRegularExpression mark(R"(^\*WAI$)");
        const int before = commands().size();
        const int marks = matching(mark).size();
        act();
        emit f.client().sendCmd_signal(QStringLiteral("*WAI"));
        REQUIRE(QTest::qWaitFor([&] { return matching(mark).size() > marks; }, scaledMs(20000)));
        return commands().mid(before);
    }

    LockedConsole console;
    PagePreferences prefs;
    LiveFixture f;
    AxisControlTab tab{nullptr, nullptr, &f.client(), nullptr};

private:
    QStringList matching(const QRegularExpression& re) {
        QStringList out;
        for (const QByteArray& line : f.sim.command().transcript().allLines())
            if (re.match(QString::fromUtf8(line)).hasMatch())
                out << QString::fromUtf8(line);
        return out;
    }
};
