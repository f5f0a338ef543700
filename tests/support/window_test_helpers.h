// Small helpers of the window tests.
#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QStatusBar>
#include <QString>
#include <QTemporaryDir>

#include <doctest/doctest.h>

// The status bar's error field of window ("Errors: ..." in English,
// "Ошибки: ..." in Russian), or "<none>".
inline QString errorsField(const QMainWindow& window) {
    for (QLabel* l : window.statusBar()->findChildren<QLabel*>())
        if (l->text().startsWith("Errors: ") || l->text().startsWith(QString::fromUtf8("Ошибки: ")))
            return l->text();
    return "<none>";
}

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
