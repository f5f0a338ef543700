// A message box that runs its own event loop while no answer is armed for it
// (support/modal_answer.h) would hold its test until CTest's time-out: the
// case fails at once instead, naming the box, and the box is closed so that
// the case goes on to its end. doctest_main installs one for every program
// with a widget application.
//
// A box counts as unanswered when it is the active modal widget, runs in an
// event loop of its own (exec()), no ModalAnswer is armed, and it is still
// there at the next look: a test's own poll of its dialogs, which looks far
// more often, gets to it first.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <doctest/doctest.h>

#include "support/modal_answer.h"

class UnansweredBoxGuard : public QObject {
public:
    UnansweredBoxGuard() {
        _timer.setInterval(250);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { look(); });
        _timer.start();
    }

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const bool waiting = box && box->isVisible() && QThread::currentThread()->loopLevel() > 0 &&
                             ModalAnswer::armed() == 0;
        if (!waiting) {
            _seen = nullptr;
            return;
        }
        if (_seen != box) {
            _seen = box;
            return;
        }
        _seen = nullptr;
        if (doctest::is_running_in_test)
            FAIL_CHECK("a box nobody answers: \"" << box->text().toStdString() << "\" (title \""
                                                  << box->windowTitle().toStdString() << "\")");
        box->reject();
    }

    QTimer _timer;
    QPointer<QMessageBox> _seen;
};
