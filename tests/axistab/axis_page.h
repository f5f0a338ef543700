// The axis settings page on a project holder without a link, with its widgets
// found by name, the main window's refresh after parsing, and the written
// configuration read back.
#pragma once

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <string>

#include "model/AxisRecord.h"
#include "link/RemoteStand.h"
#include "ui/editors/axissettingstab.h"
#include "ui/editors/configlistitem.h"
#include "ui/editors/modernapiaxiswidget.h"
#include "ui/editors/oldapiaxiswidget.h"

inline QByteArray fixture(const char* name) {
    QFile f(QString(KESTRUM_FIXTURES) + "/" + name);
    REQUIRE_MESSAGE(f.open(QIODevice::ReadOnly), name);
    return f.readAll();
}

template <typename W> W* field(const QObject* parent, const char* name) {
    W* w = parent->findChild<W*>(name);
    REQUIRE_MESSAGE(w, name);
    return w;
}

// The fields of the legacy editor that the tests use, by their names.
struct LegacyFields {
    explicit LegacyFields(const QWidget* e)
        : cb_axisDevicesAssign_2(field<QComboBox>(e, "cb_axisDevicesAssign_2")),
          cb_axisSyncDev_2(field<QComboBox>(e, "cb_axisSyncDev_2")),
          cb_axisScanning_2(field<QCheckBox>(e, "cb_axisScanning_2")),
          cb_axisReversed_2(field<QCheckBox>(e, "cb_axisReversed_2")),
          sb_axisMaxSpeed_2(field<QDoubleSpinBox>(e, "sb_axisMaxSpeed_2")),
          sb_axisDefaultSpeed_2(field<QDoubleSpinBox>(e, "sb_axisDefaultSpeed_2")),
          pb_autoCalcPulses_2(field<QPushButton>(e, "pb_autoCalcPulses_2")) {}
    QComboBox* cb_axisDevicesAssign_2;
    QComboBox* cb_axisSyncDev_2;
    QCheckBox* cb_axisScanning_2;
    QCheckBox* cb_axisReversed_2;
    QDoubleSpinBox* sb_axisMaxSpeed_2;
    QDoubleSpinBox* sb_axisDefaultSpeed_2;
    QPushButton* pb_autoCalcPulses_2;
};

// The same for the modern editor.
struct ModernFields {
    explicit ModernFields(const QWidget* e)
        : cb_moveApiDriver(field<QComboBox>(e, "cb_moveApiDriver")),
          cb_scanApiDriver(field<QComboBox>(e, "cb_scanApiDriver")),
          cb_scanApiType(field<QComboBox>(e, "cb_scanApiType")),
          le_scanApiAdress(field<QLineEdit>(e, "le_scanApiAdress")),
          sb_moveapi_def_speed(field<QDoubleSpinBox>(e, "sb_moveapi_def_speed")),
          sb_moveapi_max_acc(field<QDoubleSpinBox>(e, "sb_moveapi_max_acc")),
          chbx_moveapi_cnc_feedback(field<QCheckBox>(e, "chbx_moveapi_cnc_feedback")),
          axis_reverse(field<QCheckBox>(e, "axis_reverse")),
          btn_subAxes_edit(field<QPushButton>(e, "btn_subAxes_edit")) {}
    QComboBox* cb_moveApiDriver;
    QComboBox* cb_scanApiDriver;
    QComboBox* cb_scanApiType;
    QLineEdit* le_scanApiAdress;
    QDoubleSpinBox* sb_moveapi_def_speed;
    QDoubleSpinBox* sb_moveapi_max_acc;
    QCheckBox* chbx_moveapi_cnc_feedback;
    QCheckBox* axis_reverse;
    QPushButton* btn_subAxes_edit;
};

// The text of a row's label ("l_Name", "l_Api_type", ...).
inline QString label(const ConfigListItem* row, const char* name) {
    return row ? field<QLabel>(row->getWidget(), name)->text() : QStringLiteral("?");
}

struct AxisPage {
    RemoteStand stand;
    AxisSettingsTab tab{nullptr, &stand, nullptr};
    QListWidget* list = tab.findChild<QListWidget*>("lw_axesList_2");
    QComboBox* api = tab.findChild<QComboBox*>("cb_axisApiType");
    QLineEdit* name = tab.findChild<QLineEdit*>("le_axisName_2");
    QComboBox* motion = tab.findChild<QComboBox*>("cb_axisType_2");
    QPushButton* edit = tab.findChild<QPushButton*>("pb_edit");
    QPushButton* apply = tab.findChild<QPushButton*>("pb_apply");
    QPushButton* cancel = tab.findChild<QPushButton*>("pb_cancel");
    // The editors carry no meta-object of their own: found by object name.
    QWidget* legacyEditor = field<QWidget>(&tab, "OldApiAxisWidget");
    QWidget* modernEditor = field<QWidget>(&tab, "ModernApiAxisWidget");
    LegacyFields legacy{legacyEditor};
    ModernFields modern{modernEditor};

    AxisPage() {
        REQUIRE(list);
        REQUIRE(api);
        REQUIRE(name);
        REQUIRE(motion);
        REQUIRE(edit);
        REQUIRE(apply);
        REQUIRE(cancel);
    }

    explicit AxisPage(const char* config) : AxisPage() { open(config); }

    // A configuration file parsed into the holder, as when one is read.
    void open(const char* config) {
        stand.configFileOpened(fixture(config));
        refresh();
    }

    // What the main window does after a configuration has been parsed.
    void refresh() {
        int row = tab.currentListRow();
        if (row < 0)
            row = 0;
        tab.config_file_parsing_finished(stand.axes());
        tab.setConfigEditControlsEnabled(true);
        if (tab.rowCount() > 0 && row < tab.rowCount())
            tab.setCurrentListRow(row);
    }

    // What the device page does after a device change.
    void devicesChanged() {
        tab.updateAxisAssignCtrl(stand.servo_devices(), stand.scan_devices(), stand.cnc_devices());
    }

    // Shows a row afresh, also the one already current.
    void show(int row) {
        tab.setCurrentListRow(row == 0 ? 1 : 0);
        tab.setCurrentListRow(row);
    }

    ConfigListItem* row(int i) const { return dynamic_cast<ConfigListItem*>(list->item(i)); }

    // The name label of every row, the adder's caption included.
    std::string rows() const {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << label(row(i), "l_Name");
        return names.join(' ').toStdString();
    }

    std::string recordNames() const {
        QStringList names;
        for (const auto& a : const_cast<RemoteStand&>(stand).axes())
            names << a->name();
        return names.join(' ').toStdString();
    }

    // Presses the adder; `during` runs inside the local loop that waits for
    // the API choice and must end it (Apply or Cancel). Should it not, the
    // choice is ended with Apply or Cancel after a generous while, so that a
    // fault fails the test instead of hanging it.
    void add(const std::function<void()>& during) {
        QTimer::singleShot(0, &tab, during);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            FAIL_CHECK("the choice of the new axis's API was not ended");
            (cancel->isEnabled() ? cancel : apply)->click();
        });
        watchdog.start(10000);
        row(list->count() - 1)->getButton()->click();
    }
    void addWith(int apiIndex) {
        add([this, apiIndex] {
            api->setCurrentIndex(apiIndex);
            apply->click();
        });
    }

    // The written configuration's axes.
    QJsonArray writtenAxes() const {
        const QJsonDocument doc = QJsonDocument::fromJson(stand.exportConfig());
        return doc.object()["axes"].toArray();
    }
    QJsonObject writtenAxis(int i) const { return writtenAxes()[i].toObject(); }
    std::string writtenNames() const {
        QStringList names;
        for (const QJsonValue& a : writtenAxes())
            names << a.toObject()["name"].toString();
        return names.join(' ').toStdString();
    }
};

// "key=value ..." of a written object; a dotted key reaches into an inner
// object, a missing one shows as "-".
inline std::string pick(const QJsonObject& o, const QStringList& keys) {
    QStringList out;
    for (const QString& key : keys) {
        QJsonValue v = o;
        for (const QString& part : key.split('.'))
            v = v.toObject().value(part);
        QString text = v.isUndefined() ? QStringLiteral("-")
                       : v.isArray()   ? QString::number(v.toArray().size()) + " items"
                                       : v.toVariant().toString();
        out << key + "=" + text;
    }
    return out.join(' ').toStdString();
}

inline std::string entries(const QComboBox& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    return items.join(' ').toStdString();
}
