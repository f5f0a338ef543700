// Reaching into the gear tools' forms, and driving their list rows with the
// mouse, for the gear tool tests.
#pragma once

#include <QListWidget>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>

#include <doctest/doctest.h>

#include <string>

template <typename W> W* field(const QObject* parent, const char* name) {
    W* w = parent->findChild<W*>(name);
    REQUIRE_MESSAGE(w, name);
    return w;
}

// The rows' texts, " | " between them.
inline std::string rowTexts(const QListWidget& list) {
    std::string out;
    for (int i = 0; i < list.count(); ++i)
        out += (i ? " | " : "") + list.item(i)->text().toStdString();
    return out;
}

inline QPoint rowCentre(QListWidget& list, int row) {
    return list.visualItemRect(list.item(row)).center();
}

inline void clickRow(QListWidget& list, int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, row));
}

// A double click as the window system delivers it: a click, then the
// double-click event and its release.
inline void doubleClickRow(QListWidget& list, int row) {
    const QPoint at = rowCentre(list, row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

// Shown as far as the widget itself decides (its window may be hidden).
inline bool shown(const QWidget* w) {
    return !w->isHidden();
}
