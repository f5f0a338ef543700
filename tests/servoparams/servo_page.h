// The Device control page inside a main window whose server client is
// connected to the simulator, with the lines the page caused on the
// server's command port.
//
// The simulated controller has three devices: a type-A drive "a_servo"
// (linked to axis "simple_axis"), a CNC driver "cnc" (a type with no
// parameter catalogue) and a second type-A drive "lonely" on no axis. Every
// catalogue parameter of the two drives answers a value of its own: row r's
// parameter reads r + 1 on the first drive and r + 1001 on the other.
#pragma once

#include <doctest/doctest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include "Device.h"
#include "devicecontroltab.h"
#include "mainwindow.h"
#include "parameter.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/sim_fixture.h"
#include "support/window_test_helpers.h"

constexpr int kWaitMs = 20000;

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
        {"name": "lonely", "type": "mitsuservo_type_A", "status": "0"}
    ],
    "axes": [
        {"name": "simple_axis", "type": "simple_axis", "status": "0", "devices": "0"}
    ]
})";

inline const ParametersTable& typeA() {
    return *default_parameters_table.value("mitsuservo_type_A");
}

// The value the simulator holds for catalogue row r of a drive.
inline QString simValue(int device, int r) {
    return QString::number(device == 0 ? r + 1 : r + 1001);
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
        for (int r = 0; r < typeA().size(); ++r) {
            sim.model().setParam(0, typeA()[r].name, simValue(0, r));
            sim.model().setParam(2, typeA()[r].name, simValue(2, r));
        }
        w = std::make_unique<MainWindow>();
        tab = w->findChild<DeviceControlTab*>();
        REQUIRE(tab);
        table = child<QTableWidget>(*tab, "tw_parameters");
        devices = child<QComboBox>(*tab, "cb_devices");
        emit w->connectScpi("127.0.0.1", sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
        REQUIRE(QTest::qWaitFor([&] { return devices->count() == 3 && table->rowCount() > 0; },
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

    // The window on screen with the page as its current tab, for editing.
    void showPage() {
        w->show();
        REQUIRE(QTest::qWaitForWindowExposed(w.get()));
        w->findChild<QTabWidget*>("tabWidget")->setCurrentWidget(tab->parentWidget());
    }
    // Opens the Value cell's editor as a double-click does, types over the
    // text and ends with Return; with no text, types and leaves with Escape.
    void edit(const QString& name, const char* typed) {
        const int r = row(name);
        table->setCurrentCell(r, DeviceControlTab::ValueColumn);
        table->editItem(table->item(r, DeviceControlTab::ValueColumn));
        // Closed editors linger hidden until their deferred deletion.
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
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
        const QPointer<QLineEdit> open(editor);
        REQUIRE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, kWaitMs));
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
                QTableWidgetSelectionRange(row(name), 0, row(name), DeviceControlTab::ValueColumn), true);
    }
};

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    REQUIRE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    REQUIRE(f.write(bytes) == bytes.size());
}
