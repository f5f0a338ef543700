// The device settings page on a project holder without a link, beside the
// axis page whose device lists it refills, with its fields found by name, the
// main window's refresh after parsing, and the written configuration read
// back.
#pragma once

#include <doctest/doctest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStringList>
#include <QtTest/QTest>

#include <algorithm>
#include <string>

#include "model/DeviceRecord.h"
#include "axistab/axis_page.h"
#include "ui/editors/devicesettingstab.h"

struct DevicePage {
    RemoteStand stand;
    AxisSettingsTab axisTab{nullptr, &stand, nullptr};
    DeviceSettingsTab tab{nullptr, &stand, nullptr};
    QListWidget* list = field<QListWidget>(&tab, "lw_devicesList");
    QLineEdit* name = field<QLineEdit>(&tab, "le_deviceName");
    QSpinBox* servoAddr = field<QSpinBox>(&tab, "sb_servoAddr");
    QSpinBox* axisAddr = field<QSpinBox>(&tab, "sb_axisAddr");
    QLineEdit* prefix = field<QLineEdit>(&tab, "le_prefix");
    QComboBox* kind = field<QComboBox>(&tab, "cb_servoType");
    QWidget* slot = field<QWidget>(&tab, "device_type_slot");

    DevicePage() { tab.setAxisSettingsTab(&axisTab); }
    explicit DevicePage(const char* config) : DevicePage() { open(config); }

    // A configuration file parsed into the holder, and the main window's
    // refresh of both pages.
    void open(const char* config) {
        stand.configFileOpened(fixture(config));
        refresh();
    }
    void refresh() {
        const int deviceRow = std::max(tab.currentListRow(), 0);
        const int axisRow = std::max(axisTab.currentListRow(), 0);
        tab.config_file_parsing_finished(stand.devices());
        axisTab.config_file_parsing_finished(stand.axes());
        // The window enables the axis page's Edit; it leaves the device
        // page's fields to the row it selects.
        axisTab.setConfigEditControlsEnabled(true);
        if (axisTab.rowCount() > 0 && axisRow < axisTab.rowCount())
            axisTab.setCurrentListRow(axisRow);
        if (tab.rowCount() > 0 && deviceRow < tab.rowCount())
            tab.setCurrentListRow(deviceRow);
    }

    // Shows a row afresh, also the one already current.
    void show(int row) {
        tab.setCurrentListRow(row == 0 ? 1 : 0);
        tab.setCurrentListRow(row);
    }

    // The MR-J4-A options live on a widget of their own that joins the page
    // only once an MR-J4-A drive has been shown.
    QCheckBox* option(const char* objectName) const {
        if (auto* box = tab.findChild<QCheckBox*>(objectName))
            return box;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "DeviceSettings_MitsuServo")
                return field<QCheckBox>(w, objectName);
        FAIL(objectName);
        return nullptr;
    }
    QCheckBox* limitSwitches() const { return option("cb_update_limit_switches"); }
    QCheckBox* compensation() const { return option("cb_powerOffPeriodicalCompensationEnabled"); }
    // Whether the MR-J4-A options sit in the page's slot.
    bool optionsPlaced() const {
        return slot->layout()->count() == 1 && !compensation()->isHidden() &&
               compensation()->window() == tab.window();
    }

    // Types into a field and finishes the edit with Return.
    static void type(QWidget* field, const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->clear();
        if (auto* spin = qobject_cast<QSpinBox*>(field))
            spin->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    ConfigListItem* row(int i) const { return dynamic_cast<ConfigListItem*>(list->item(i)); }
    std::string rows() const {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << label(row(i), "l_Name");
        return names.join(' ').toStdString();
    }

    QJsonObject written() const { return QJsonDocument::fromJson(stand.exportConfig()).object(); }
    QJsonObject writtenDevice(int i) const { return written()["devices"].toArray()[i].toObject(); }
    std::string writtenNames() const {
        QStringList names;
        for (const QJsonValue& d : written()["devices"].toArray())
            names << d.toObject()["name"].toString();
        return names.join(' ').toStdString();
    }

    // The axis page's primary-device and sync-device lists.
    std::string axisPageLists() const {
        return entries(*field<QComboBox>(&axisTab, "cb_axisDevicesAssign_2")) + " / " +
               entries(*field<QComboBox>(&axisTab, "cb_axisSyncDev_2"));
    }
};
