// The gear calculator "Axis resolution calculator": works out an axis's gear
// and pulse-ratio settings. Not built yet: it says so, and hands back the
// settings it was given.
#pragma once

#include <QDialog>

#include "PulseCalcSettings.h"

class MechanicalGearCalc : public QDialog {
    Q_OBJECT
public:
    explicit MechanicalGearCalc(QWidget* parent);

    // The settings of a round axis (true) or a linear one (false).
    void setSettings(const PulseCalcSettings& settings, bool round);
    PulseCalcSettings currentSettings() const;

private:
    PulseCalcSettings settings;
};
