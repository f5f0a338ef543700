// The classic two-stage gear editor of the gear calculator: a multiplier, a
// first gear ratio, an optional second stage as numerator and denominator,
// and for linear axes the output diameter and multiplier; or, in
// set-value-only mode, one full multiplier typed into the multiplier box.
// The calculator fills and reads the form's widgets itself.
#pragma once

#include <QWidget>

namespace Ui {
class LegacyMechanicalGear;
}

class LegacyMechanicalGear : public QWidget {
public:
    explicit LegacyMechanicalGear(QWidget* parent);
    ~LegacyMechanicalGear() override;

    LegacyMechanicalGear(const LegacyMechanicalGear&) = delete;
    LegacyMechanicalGear& operator=(const LegacyMechanicalGear&) = delete;

    // The second-stage widgets are shown exactly while the state is not 0.
    void on_cb_twoLink_stateChanged(int arg1);
    // Checked (2): every classic field but the multiplier is disabled.
    void on_set_value_only_stateChanged(int state);

    Ui::LegacyMechanicalGear* ui;

protected:
    // A language switch: the form follows it at once, the ratios stay.
    void changeEvent(QEvent* event) override;
};
