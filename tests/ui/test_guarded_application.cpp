// An exception that leaves an event's handling is shown and abandons that
// action only: the program, its window and its project go on.
#include <doctest/doctest.h>

#include <new>
#include <stdexcept>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "ui/shell/guarded_application.h"

TEST_CASE("an exception out of a click is reported, and the next click is handled") {
    struct Row {
        const char* what;
        std::function<void()> fault;
        const char* message;
    };
    const Row rows[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "not enough memory"},
        {"a runtime error", [] { throw std::runtime_error("the file is gone"); },
         "the file is gone"},
        {"not a standard exception", [] { throw 42; }, "unknown error"},
    };
    QStringList shown;
    const GuardedApplication::Reporter before =
        GuardedApplication::setReporter([&shown](const QString& m) { shown << m; });
    for (const Row& r : rows) {
        CAPTURE(r.what);
        shown.clear();
        QPushButton button("Import all...");
        int clicks = 0;
        bool fail = true;
        QObject::connect(&button, &QPushButton::clicked, [&] {
            ++clicks;
            if (fail)
                r.fault();
        });
        button.show();
        // The click's events pass through the application's notify, as in
        // the program's event loop.
        const bool handled = GuardedApplication::guard([&] {
            QTest::mouseClick(&button, Qt::LeftButton);
            return true;
        });
        CHECK_FALSE(handled);
        CHECK(clicks == 1);
        REQUIRE(shown.size() == 1);
        CHECK(shown[0] == GuardedApplication::messageFor(r.message));
        CHECK(shown[0].contains(r.message));

        // The same button works afterwards.
        fail = false;
        CHECK(GuardedApplication::guard([&] {
            QTest::mouseClick(&button, Qt::LeftButton);
            return true;
        }));
        CHECK(clicks == 2);
        CHECK(shown.size() == 1);
    }
    GuardedApplication::setReporter(before);
}

TEST_CASE("without a reporter the message goes to one critical box that collects them") {
    const GuardedApplication::Reporter before = GuardedApplication::setReporter(nullptr);
    GuardedApplication::guard([]() -> bool { throw std::runtime_error("first"); });
    GuardedApplication::guard([]() -> bool { throw std::runtime_error("second"); });
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    REQUIRE(box);
    CHECK(box->icon() == QMessageBox::Critical);
    CHECK(box->text() == GuardedApplication::messageFor("first") + "\n" +
                             GuardedApplication::messageFor("second"));
    box->close();
    GuardedApplication::setReporter(before);
}
