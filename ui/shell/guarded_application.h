// The program's application object: an exception that leaves the handling
// of an event (a click, a menu action, a queued reply from a link's thread)
// ends neither the event loop nor the program. The action it came from is
// abandoned, the message is shown, and the engineer keeps the project and
// the window.
//
//     GuardedApplication app(argc, argv);
//     MainWindow w(nullptr);
//     w.show();
//     return app.exec();
//
// std::bad_alloc is caught like any other standard exception: what failed to
// fit was the request of that one action, and the memory it held is free
// again once the exception has left it.
#pragma once

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

class QMessageBox;

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs `deliver` (one event's handling) and returns its result. A
    // std::exception or any other exception that leaves it is reported
    // through report() and counts as an event not handled (false).
    static bool guard(const std::function<bool()>& deliver);

    // Where guard() sends its messages; null restores the default, a
    // non-modal critical box that collects the messages that arrive while it
    // is open. Returns what was in place. GUI thread.
    using Reporter = std::function<void(const QString& message)>;
    static Reporter setReporter(Reporter reporter);

    // The text shown for an exception's what().
    static QString messageFor(const char* what);
};
