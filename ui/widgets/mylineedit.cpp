#include "mylineedit.h"

#include <QTimer>

MyLineEdit::MyLineEdit(QWidget* parent) : QLineEdit(parent) {}

void MyLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // After the click that gave the focus has placed the cursor. The field is
    // the timer's context, so a field destroyed before then is left alone.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}
