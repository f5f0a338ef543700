#include "guarded_application.h"

#include <exception>
#include <new>
#include <utility>

#include <QMessageBox>
#include <QThread>

#include <vyrn/print.h>

namespace {

GuardedApplication::Reporter& installedReporter() {
    static GuardedApplication::Reporter reporter;
    return reporter;
}

// The default box: one for the program, made on first use.
QPointer<QMessageBox>& defaultBox() {
    static QPointer<QMessageBox> box;
    return box;
}

void showInDefaultBox(const QString& message) {
    QPointer<QMessageBox>& box = defaultBox();
    if (!box) {
        box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), QString(),
                              QMessageBox::Ok);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Messages that arrive while the box is open are collected in it (the
    // newest few: an exception repeated on every event must not grow it
    // without end).
    constexpr int kMaxLines = 20;
    QStringList lines;
    if (box->isVisible())
        lines = box->text().split('\n');
    lines << message;
    while (lines.size() > kMaxLines)
        lines.removeFirst();
    box->setText(lines.join('\n'));
    box->show();
}

void report(const QString& message) {
    vyrn::println("Exception in an event handler: " + message.toStdString());
    // The box belongs to the GUI thread; elsewhere the console line is all.
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    try {
        if (installedReporter())
            installedReporter()(message);
        else
            showInDefaultBox(message);
    } catch (...) {
        // Showing it failed too (memory still short): the console line stays.
    }
}

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    return guard([&] { return QApplication::notify(receiver, event); });
}

QString GuardedApplication::messageFor(const char* what) {
    return tr("The action failed and was abandoned; the project is kept: %1")
        .arg(QString::fromUtf8(what ? what : ""));
}

bool GuardedApplication::guard(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const std::bad_alloc&) {
        report(messageFor("not enough memory"));
    } catch (const std::exception& e) {
        report(messageFor(e.what()));
    } catch (...) {
        report(messageFor("unknown error"));
    }
    return false;
}

GuardedApplication::Reporter GuardedApplication::setReporter(Reporter reporter) {
    return std::exchange(installedReporter(), std::move(reporter));
}
