// The Device control page inside a main window whose server client is
// connected to the simulator, with the lines the page caused on the
// server's command port.
//
// The simulated controller has four devices: a type-A drive "a_servo"
// (linked to axis "simple_axis"), a CNC driver "cnc" (a type with no
// parameter catalogue), and two simulated servos "sim_one" and "sim_two" on
// no axis, whose short catalogue keeps the transfers quick. Every catalogue
// parameter of the drives answers a value within its range (simValue).
#pragma once

#include <doctest/doctest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include "link/Device.h"
#include "ui/control/devicecontroltab.h"
#include "ui/shell/mainwindow.h"
#include "model/configmanager.h"
#include "model/parameter.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/sim_fixture.h"
#include "support/window_test_helpers.h"
#include "support/file_bytes.h"
#include "support/time_scale.h"

const int kWaitMs = scaledMs(20000);

// Texts in failure messages.
namespace doctest {
template <> struct StringMaker<QString> {
    static String convert(const QString& s) { return ("\"" + s.toStdString() + "\"").c_str(); }
};
template <> struct StringMaker<QStringList> {
    static String convert(const QStringList& l) {
        return ("[" + l.join(", ").toStdString() + "]").c_str();
    }
};
} // namespace doctest

inline const QByteArray kServoModel = R"({
    "idn": "Kestrum,Motion server simulator,SIM0001,5-16",
    "system": {"status": "1"},
    "devices": [
        {"name": "a_servo", "type": "mitsuservo_type_A", "status": "0"},
        {"name": "cnc", "type": "movrixcnc", "status": "0"},
        {"name": "sim_one", "type": "simulator_servo", "status": "0"},
        {"name": "sim_two", "type": "simulator_servo", "status": "0"}
    ],
    "axes": [
        {"name": "simple_axis", "type": "simple_axis", "status": "0", "devices": "0"}
    ]
})";

constexpr int kServo = 0;
constexpr int kCnc = 1;
constexpr int kSimOne = 2;
constexpr int kSimTwo = 3;

inline const ParametersTable& typeA() {
    return *default_parameters_table.value("mitsuservo_type_A");
}
inline const ParametersTable& simulated() {
    return *default_parameters_table.value("simulator_servo");
}
// The catalogue of a device of the model.
inline const ParametersTable& catalogueOf(int device) {
    return device == kServo ? typeA() : simulated();
}

// The value the simulator holds for catalogue row r of a drive: one of its
// own, 1000 * d + r + 1, folded into the parameter's range (a drive holds no
// value outside it, and the page writes none) and written in its format.
inline QString simValue(int device, int r) {
    const ParameterRecord& record = catalogueOf(device)[r];
    const bool hex = record.format == "HEX";
    const bool tenths = record.interval.contains('.');
    double min = 0.0;
    double max = 0.0;
    REQUIRE(ConfigManager::getRangeValues(record.interval, min, max, hex));
    const long long span = tenths ? qRound64((max - min) * 10) + 1 : qRound64(max - min) + 1;
    const long long k = (1000LL * device + r + 1) % span;
    if (hex)
        return QString("%1").arg(qRound64(min) + k, 4, 16, QChar('0')).toUpper();
    if (tenths)
        return QString::number(min + double(k) / 10.0, 'f', 1);
    return QString::number(qRound64(min) + k);
}
// All of them, in row order.
inline QStringList simValues(int device) {
    QStringList v;
    for (int r = 0; r < catalogueOf(device).size(); ++r)
        v << simValue(device, r);
    return v;
}

struct ServoPage {
    LockedConsole console;
    SimFixture sim;
    std::unique_ptr<MainWindow> w;
    DeviceControlTab* tab = nullptr;
    QTableWidget* table = nullptr;
    QComboBox* devices = nullptr;

    explicit ServoPage(const std::function<void(sim::SimHost&)>& configure = nullptr)
        : sim(kServoModel, configure) {
        for (int d : {kServo, kSimOne, kSimTwo})
            for (int r = 0; r < catalogueOf(d).size(); ++r)
                sim.model().setParam(d, catalogueOf(d)[r].name, simValue(d, r));
        w = std::make_unique<MainWindow>();
        tab = w->findChild<DeviceControlTab*>();
        REQUIRE(tab);
        // A slow machine must not reach the transfer time-out: the tests of
        // the time-out itself set a short one.
        tab->setTransferTimeout(hangMs());
        table = child<QTableWidget>(*tab, "tw_parameters");
        devices = child<QComboBox>(*tab, "cb_devices");
        emit w->connectScpi("127.0.0.1", sim.commandPort(), sim.notificationPort(),
                            sim.jsonApiPort());
        REQUIRE(QTest::qWaitFor([&] { return devices->count() == 4 && table->rowCount() > 0; },
                                kWaitMs));
    }
    ~ServoPage() { w.reset(); }

    Device& device(int i) { return w->serverClient()->dev(i); }

    int row(const QString& name) const {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, DeviceControlTab::NameColumn)->text() == name)
                return r;
        FAIL("no row " << name.toStdString());
        return -1;
    }
    QString value(const QString& name) const {
        return table->item(row(name), DeviceControlTab::ValueColumn)->text();
    }
    QStringList values() const {
        QStringList all;
        for (int r = 0; r < table->rowCount(); ++r)
            all << table->item(r, DeviceControlTab::ValueColumn)->text();
        return all;
    }

    // Opens the Value cell's editor as a double-click does, types over the
    // text and ends with Return; with no text, types and leaves with Escape.
    void edit(const QString& name, const char* typed) {
        const int r = row(name);
        const QModelIndex cell = table->model()->index(r, DeviceControlTab::ValueColumn);
        table->setCurrentCell(r, DeviceControlTab::ValueColumn);
        table->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(cell));
        REQUIRE(editor);
        if (typed) {
            editor->selectAll();
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            QTest::keyClicks(editor, "9");
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        // Return commits and closes the editor from the event loop.
        REQUIRE(QTest::qWaitFor([&] { return !table->indexWidget(cell); }, kWaitMs));
    }

    QPushButton* button(const char* name) const { return child<QPushButton>(*tab, name); }
    void click(const char* name) const {
        QPushButton* b = button(name);
        REQUIRE_MESSAGE(b->isEnabled(), name);
        b->click();
    }

    // Parameter writes, reads and status queries on the command socket, in
    // the order the server got them.
    QStringList sent() {
        static const QRegularExpression re(R"(^(DEV\d+:PARAM|SYST:STAT\?))");
        QStringList out;
        for (const QByteArray& line : sim.command().transcript().lines(0))
            if (re.match(QString::fromUtf8(line)).hasMatch())
                out << QString::fromUtf8(line);
        return out;
    }
    QStringList sentReads() { return sent().filter(QRegularExpression(R"(^DEV\d+:PARAM\?)")); }

    // The shared error box's text while it is shown, else empty.
    QString errorText() const {
        for (QMessageBox* b : w->findChildren<QMessageBox*>())
            if (b->isVisible() && b->icon() == QMessageBox::Critical)
                return b->text();
        return QString();
    }
    bool loadingShown() const { return w->loadingMsg && w->loadingMsg->isVisible(); }
    void cancelLoading() const {
        REQUIRE(loadingShown());
        QPushButton* cancel = w->loadingMsg->findChild<QPushButton*>();
        REQUIRE(cancel);
        cancel->click();
    }
    // Waits for the running transfer to end; false on a time-out.
    bool finished() const {
        return QTest::qWaitFor([&] { return !tab->transferBusy(); }, kWaitMs);
    }

    // Shows a device, as a pick in the list does.
    void select(int index) const { devices->setCurrentIndex(index); }
    // Selects whole rows, each as a range of its own.
    void selectRows(const QStringList& names) const {
        table->clearSelection();
        for (const QString& name : names)
            table->setRangeSelected(
                QTableWidgetSelectionRange(row(name), 0, row(name), DeviceControlTab::ValueColumn),
                true);
    }
};
