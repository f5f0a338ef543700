/*
 * Blocks signals for the blocker's lifetime, then restores the earlier state, so nested blockers
 * unwind correctly.
 */
#include "RaiiSignalBlocker.h"

#include <QObject>

RaiiSignalBlocker::RaiiSignalBlocker(QObject* obj) : _obj(obj), state(obj->signalsBlocked()) {
    _obj->blockSignals(true);
}

RaiiSignalBlocker::~RaiiSignalBlocker() {
    _obj->blockSignals(state);
}
