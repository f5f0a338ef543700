// Widget access shared by the address changer tests.
#pragma once

#include <doctest/doctest.h>

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest/QTest>

#include <string>
#include "support/time_scale.h"

// Generous: a loaded machine under the sanitizers is slow, and a wait that
// succeeds returns as soon as its condition holds.
const int kWaitMs = scaledMs(20000);

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}

template <typename W> W* child(const QDialog& dialog, const char* name) {
    W* w = dialog.findChild<W*>(name);
    REQUIRE_MESSAGE(w, "no widget " << name);
    return w;
}

inline QString consoleOf(const QDialog& dialog) {
    return child<QPlainTextEdit>(dialog, "console_textbox")->toPlainText();
}

inline bool waitForConsole(const QDialog& dialog, const QString& text) {
    return QTest::qWaitFor([&] { return consoleOf(dialog).contains(text); }, kWaitMs);
}

// A mouse click, which a disabled button ignores as the engineer's would be.
inline void press(const QDialog& dialog, const char* button) {
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

inline QStringList listed(const QDialog& dialog) {
    QStringList texts;
    const auto* list = child<QListWidget>(dialog, "recordes_list");
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    texts.sort();
    return texts;
}
