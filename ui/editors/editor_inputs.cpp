/*
 * Empties form inputs according to their widget type. clearInputs visits each given widget and all
 * of its descendants, and clearInput empties one widget with its signals blocked.
 */
#include "editor_inputs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

void clearInput(QWidget* w) {
    // A spin box's or a combo box's own line edit follows its owner.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
        qobject_cast<QComboBox*>(w->parentWidget()))
        return;
    // The blocker restores the widget's previous blocking state when it leaves scope.
    const QSignalBlocker blocker(w);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->clear();
    else if (auto* spin = qobject_cast<QSpinBox*>(w))
        spin->setValue(0);
    else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(w))
        doubleSpin->setValue(0.0);
    else if (auto* check = qobject_cast<QCheckBox*>(w))
        check->setChecked(false);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(-1);
}

} // namespace

void clearInputs(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        clearInput(w);
        // Null entries are skipped; descendants are reached at any depth.
        for (QWidget* inner : w->findChildren<QWidget*>())
            clearInput(inner);
    }
}
