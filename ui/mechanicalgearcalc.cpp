#include "mechanicalgearcalc.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

MechanicalGearCalc::MechanicalGearCalc(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Axis resolution calculator"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The gear calculator is not available yet."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void MechanicalGearCalc::setSettings(const PulseCalcSettings& value, bool roundAxis) {
    settings = value;
    _roundAxis = roundAxis;
}

PulseCalcSettings MechanicalGearCalc::currentSettings() const {
    return settings;
}
