/*
 * Checks check_ipaddress_msgbox: it returns true without showing a box for the addresses it
 * accepts, and for a bad one it returns false after one "Invalid IP address" box. BoxCloser's
 * timer fires inside the box's modal loop, accepts the box and records its text.
 */
#include <doctest/doctest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ui/widgets/ipaddress_msgbox.h"

namespace {

// Accepts every visible message box while it runs, remembering their texts.
struct BoxCloser {
    QStringList texts;
    QTimer timer;
    BoxCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    texts << box->text();
                    box->accept();
                }
            }
        });
        // Polls every 10 ms. Because the timer runs inside any modal loop, a box never blocks the
        // test.
        timer.start(10);
    }
};

} // namespace

TEST_CASE("the address check with a message box speaks only of bad addresses") {
    BoxCloser closer;
    CHECK(check_ipaddress_msgbox("192.168.1.10"));
    CHECK(check_ipaddress_msgbox("1..2.3.4"));
    CHECK(closer.texts.isEmpty());
    CHECK_FALSE(check_ipaddress_msgbox("1.2.3"));
    // Exactly one box, with exactly this text, for the single rejected address.
    CHECK(closer.texts == QStringList{"Invalid IP address"});
}
