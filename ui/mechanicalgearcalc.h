// Axis resolution calculator: edits the gear and pulse-ratio settings of one
// axis. Until the calculator itself is built this dialog only says so and
// gives back the settings it was handed.
#pragma once

#include <QDialog>

#include "PulseCalcSettings.h"

class MechanicalGearCalc : public QDialog {
    Q_OBJECT
public:
    explicit MechanicalGearCalc(QWidget* parent = nullptr);

    // The settings to edit and whether the axis is rotary.
    void setSettings(const PulseCalcSettings& settings, bool roundAxis);
    // The edited settings: for now the ones given to setSettings.
    PulseCalcSettings currentSettings() const;

private:
    PulseCalcSettings settings;
    bool _roundAxis = false;
};
