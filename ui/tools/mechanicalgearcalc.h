// The gear calculator "Axis resolution calculator": edits the gear and
// pulse-ratio settings of one axis in the classic two-stage editor or, in
// links mode, in the link-chain editor, plus the kind of load-side encoder.
//
// One dialog per use:
//
//     MechanicalGearCalc dlg(nullptr);
//     dlg.setSettings(gear, axisIsRotary);
//     if (dlg.exec() == QDialog::Accepted)
//         gear = dlg.currentSettings();
//
// The result is what the widgets show: spin boxes clamp to their ranges and
// round to their decimals, a denominator text that is not a number reads as
// 0.0, an encoder of the other axis kind reads as none. Fields without a
// widget (beta) keep their given values; the linear flag follows the axis
// kind. The check boxes that the preferences hide still act.
#pragma once

#include <QDialog>

#include "model/PulseCalcSettings.h"

class LegacyMechanicalGear;
class LinksMechanicalGear;
class QComboBox;
class QVBoxLayout;

namespace Ui {
class MechanicalGearCalcDlg;
}

class MechanicalGearCalc : public QDialog {
    Q_OBJECT
public:
    explicit MechanicalGearCalc(QWidget* parent);
    ~MechanicalGearCalc() override;

    MechanicalGearCalc(const MechanicalGearCalc&) = delete;
    MechanicalGearCalc& operator=(const MechanicalGearCalc&) = delete;

    // Loads the settings of a rotary axis (true) or a linear one (false).
    void setSettings(const PulseCalcSettings& s, bool roundAxis);
    PulseCalcSettings currentSettings() const;
    // The dialog form's texts again (not those of the two editors).
    void retranslateUi();
    bool isSetOnlyValue() const;

public slots:
    // Checked (2) shows the link-chain editor, anything else the classic one.
    void on_cb_linksMode_stateChanged(int arg1);

protected:
    // A language switch: the form follows it at once (each editor follows by itself).
    void changeEvent(QEvent* event) override;

private:
    void clear_container_layout();

    QComboBox* loadEncoderType_cb;
    bool _roundAxis = false;
    Ui::MechanicalGearCalcDlg* ui;
    PulseCalcSettings settings;
    LegacyMechanicalGear* legacy_wdg;
    LinksMechanicalGear* links_wdg;
    QVBoxLayout* container_layout;
};
