/*
 * Lays out the row's two boxes side by side and forwards their changes. The enable box goes
 * through state_changed, which sets whether "rev" is usable before re-emitting. The "rev" box goes
 * straight to reverseStateChanged.
 */
#include "servoseriescontroller.h"

#include <QCheckBox>
#include <QHBoxLayout>

ServoSeriesController::ServoSeriesController(const QString& name, QWidget* parent)
    : QWidget(parent), cb_enable(new QCheckBox(name, this)),
      cb_reverse(new QCheckBox(QStringLiteral("rev"), this)), layout(new QHBoxLayout(this)) {
    layout->addWidget(cb_enable);
    layout->addWidget(cb_reverse);
    connect(cb_enable, &QCheckBox::stateChanged, this, &ServoSeriesController::state_changed);
    connect(cb_reverse, &QCheckBox::stateChanged, this,
            &ServoSeriesController::reverseStateChanged);
}

void ServoSeriesController::state_changed(int state) {
    cb_reverse->setEnabled(state == Qt::Checked);
    emit stateChanged(state);
}

// "rev" is set here as well: when the box already has that state, no stateChanged arrives and
// state_changed does not run.
void ServoSeriesController::set_state(bool on) {
    cb_enable->setChecked(on);
    cb_reverse->setEnabled(on);
}

bool ServoSeriesController::is_enabled() const {
    return cb_enable->isChecked();
}

bool ServoSeriesController::is_reversed() const {
    return cb_reverse->isChecked();
}

QString ServoSeriesController::text() const {
    return cb_enable->text();
}
