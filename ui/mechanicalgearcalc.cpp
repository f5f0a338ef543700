/*
 * Sets itself up through setUpUnavailableTool, and only stores and returns the settings it is
 * given; the round flag is ignored.
 */
#include "mechanicalgearcalc.h"

#include "unavailabletool.h"

MechanicalGearCalc::MechanicalGearCalc(QWidget* parent) : QDialog(parent) {
    setUpUnavailableTool(this, tr("Axis resolution calculator"));
}

void MechanicalGearCalc::setSettings(const PulseCalcSettings& s, bool) {
    settings = s;
}

PulseCalcSettings MechanicalGearCalc::currentSettings() const {
    return settings;
}
