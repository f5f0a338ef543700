#include <doctest/doctest.h>

#include <QApplication>
#include <QTimer>

#include "mainwindow.h"

TEST_CASE("closing the main window ends the event loop cleanly") {
    MainWindow w;
    w.show();
    QTimer::singleShot(50, &w, [&w] { w.close(); });
    // A watchdog so that a window that refuses to close fails instead of hanging.
    bool timedOut = false;
    QTimer::singleShot(10000, qApp, [&timedOut] {
        timedOut = true;
        qApp->exit(99);
    });
    CHECK(qApp->exec() == 0);
    CHECK_FALSE(timedOut);
}
