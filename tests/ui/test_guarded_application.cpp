// An exception that leaves an event's handling is shown and abandons that
// action only: the program, its window and its project go on.
#include <doctest/doctest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include <QApplication>
#include <QMessageBox>

#include "ui/shell/guarded_application.h"

// Each row throws a different kind of exception from a signal handler. The guard must report it
// once through the reporter with the expected message, and the same handler must work on the next
// call.
TEST_CASE("an exception out of a handler is reported, and the handler runs again later") {
    struct Row {
        const char* what;
        std::function<void()> fault;
        const char* message;
    };
    // The message column is both the text messageFor is given and a substring the reported text
    // must contain; non-standard throws are expected as "unknown error".
    const Row rows[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "not enough memory"},
        {"a runtime error", [] { throw std::runtime_error("the file is gone"); },
         "the file is gone"},
        {"not a standard exception", [] { throw 42; }, "unknown error"},
    };
    QStringList shown;
    // setReporter returns the reporter it replaces; it is restored after the loop so later tests
    // see the same reporting.
    const GuardedApplication::Reporter before =
        GuardedApplication::setReporter([&shown](const QString& m) { shown << m; });
    for (const Row& r : rows) {
        CAPTURE(r.what);
        shown.clear();
        // A handler connected to a signal, as a button's click handler is.
        QObject sender;
        int calls = 0;
        // While fail is true the handler throws the row's fault; it is cleared before the second
        // guard to show that the handler still works.
        bool fail = true;
        QObject::connect(&sender, &QObject::objectNameChanged, [&] {
            ++calls;
            if (fail)
                r.fault();
        });
        // guard returns the callable's result when it finishes; here it is expected to return
        // false because the exception escaped from the handler.
        const bool handled = GuardedApplication::guard([&] {
            sender.setObjectName("first");
            return true;
        });
        CHECK_FALSE(handled);
        CHECK(calls == 1);
        // REQUIRE, so shown[0] is never read when nothing was reported.
        REQUIRE(shown.size() == 1);
        CHECK(shown[0] == GuardedApplication::messageFor(r.message));
        CHECK(shown[0].contains(r.message));

        // The same handler works afterwards.
        fail = false;
        CHECK(GuardedApplication::guard([&] {
            sender.setObjectName("second");
            return true;
        }));
        CHECK(calls == 2);
        // Still one message: the successful call reports nothing new.
        CHECK(shown.size() == 1);
    }
    GuardedApplication::setReporter(before);
}

// With no reporter, two failures in a row must end up in a single visible critical message box
// that holds both messages, one per line.
TEST_CASE("without a reporter the message goes to one critical box that collects them") {
    const GuardedApplication::Reporter before = GuardedApplication::setReporter(nullptr);
    GuardedApplication::guard([]() -> bool { throw std::runtime_error("first"); });
    GuardedApplication::guard([]() -> bool { throw std::runtime_error("second"); });
    QMessageBox* box = nullptr;
    // Keeps the last visible message box among the top-level widgets; none found fails the REQUIRE
    // below.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    REQUIRE(box);
    CHECK(box->icon() == QMessageBox::Critical);
    CHECK(box->text() == GuardedApplication::messageFor("first") + "\n" +
                             GuardedApplication::messageFor("second"));
    // Closed so the box does not stay visible and get picked up by later tests.
    box->close();
    GuardedApplication::setReporter(before);
}
