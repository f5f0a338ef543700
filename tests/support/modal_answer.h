// Answers the modal dialogs that the code under test opens. While an answer
// is armed, the programs' guard against unanswered boxes
// (support/unanswered_box.h) leaves every box to it.
//
// A modal dialog runs its own event loop inside exec(), so the call that opens
// it returns to the test only when the dialog has ended. Arm an answer first,
// then make that call: the answer polls from inside whatever event loop runs,
// the dialog's own included, waits for QApplication::activeModalWidget() to
// show a modal widget that was not modal when it was armed, records that
// widget's text (a message box's text, else its window title), runs an
// optional action on it and presses the button with the given text ("&"
// shortcut marks ignored).
//
//     ModalAnswer box("Invalid IP address", "OK");
//     QTest::keyClick(addressField, Qt::Key_Return); // opens the message box
//     CHECK_ANSWERED(box);
//
// The action may drive the dialog, arm further answers and open nested
// dialogs. With an empty button name the action itself must end the dialog
// (Escape, close()). A dialog left open, or without the named button, is
// rejected so that a failing test fails instead of hanging. The answer keeps
// polling while it lives; the time-out bounds only wait(). Everything runs on
// the GUI thread.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <doctest/doctest.h>

#include "support/time_scale.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class ModalAnswer {
public:
    using Action = std::function<void(QWidget* dialog)>;

    ModalAnswer(QString expectedText, QString button, Action action = {},
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
        : _state(std::make_shared<State>()) {
        _state->expected = std::move(expectedText);
        _state->button = std::move(button);
        _state->action = std::move(action);
        _state->timeout = timeout;
        _state->before = QApplication::activeModalWidget();
        ++armedCount();
        _timer.setInterval(5);
        std::weak_ptr<State> weak = _state;
        QTimer* timer = &_timer;
        QObject::connect(&_timer, &QTimer::timeout, [weak, timer] {
            if (auto state = weak.lock())
                poll(*state, *timer);
        });
        _timer.start();
    }
    ~ModalAnswer() { --armedCount(); }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Answers armed now (support/unanswered_box.h leaves boxes to them).
    static int armed() { return armedCount(); }

    // Processes events until the answer is given or the time-out has passed;
    // true when a modal widget with the expected text had its button pressed
    // (or, with no button named, was ended by the action).
    bool wait() {
        (void)QTest::qWaitFor([this] { return _state->finished; },
                              scaledMs(static_cast<int>(_state->timeout.count())));
        return answered();
    }
    bool answered() const {
        return _state->finished && _state->problem.isEmpty() && _state->text == _state->expected;
    }
    // What happened, for the failure message.
    std::string report() const {
        if (!_state->finished)
            return "no new modal widget within the time-out";
        QString r = "modal widget with text \"" + _state->text + "\", expected \"" +
                    _state->expected + "\"";
        if (!_state->problem.isEmpty())
            r += "; " + _state->problem;
        return r.toStdString();
    }

private:
    static int& armedCount() {
        static int count = 0;
        return count;
    }

    struct State {
        QString expected;
        QString button;
        Action action;
        std::chrono::milliseconds timeout{};
        QPointer<QWidget> before;
        bool finished = false;
        QString text;
        QString problem;
    };

    static void poll(State& state, QTimer& timer) {
        QWidget* const shown = QApplication::activeModalWidget();
        if (!shown || shown == state.before || !shown->isVisible())
            return;
        QPointer<QWidget> dialog = shown;
        // The action may run nested event loops: no second answer meanwhile.
        timer.stop();
        auto* box = qobject_cast<QMessageBox*>(shown);
        state.text = box ? box->text() : shown->windowTitle();
        if (state.action)
            state.action(dialog);
        if (dialog && !state.button.isEmpty()) {
            QAbstractButton* pressed = nullptr;
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->text().remove('&') == state.button && b->isVisible())
                    pressed = b;
            if (pressed)
                pressed->click();
            else
                state.problem = "no button \"" + state.button + "\"";
        }
        if (QWidget* const open = dialog.data(); open && open->isVisible()) {
            if (state.problem.isEmpty())
                state.problem = "the dialog was still open";
            if (auto* d = qobject_cast<QDialog*>(open))
                d->reject();
            else
                open->close();
        }
        state.finished = true;
    }

    std::shared_ptr<State> _state;
    QTimer _timer;
};

// Waits for the answer and reports what was seen when it does not match.
#define CHECK_ANSWERED(answer) CHECK_MESSAGE((answer).wait(), (answer).report())
