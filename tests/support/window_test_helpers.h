// Small helpers of the window tests.
#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <doctest/doctest.h>

// An object as a report names it: its class, and "#" and its name if it has one.
inline QString who(const QObject* o) {
    QString s = o->metaObject()->className();
    if (!o->objectName().isEmpty())
        s += "#" + o->objectName();
    return s;
}

// The gear calculator's button of the axis editor that shows (the old and
// the modern API editor each have one), or null.
inline QAbstractButton* shownGearButton(const QWidget& axisSettings) {
    QAbstractButton* shown = nullptr;
    for (const char* name : {"pb_autoCalcPulses_2", "btn_calc_gear"}) {
        auto* b = axisSettings.findChild<QAbstractButton*>(name);
        if (b && b->isVisible())
            shown = b;
    }
    return shown;
}

// The window writes "config.json" and the like into the working folder: each
// test gets a folder of its own.
struct TemporaryWorkingFolder {
    QTemporaryDir dir;
    QString before = QDir::currentPath();
    TemporaryWorkingFolder() { QDir::setCurrent(dir.path()); }
    ~TemporaryWorkingFolder() { QDir::setCurrent(before); }
    TemporaryWorkingFolder(const TemporaryWorkingFolder&) = delete;
    TemporaryWorkingFolder& operator=(const TemporaryWorkingFolder&) = delete;
};

// The named child widget; the test stops when the form has none.
template <typename T> T* child(QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(found, name);
    return found;
}
