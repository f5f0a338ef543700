/*
 * Wires the classic gear editor's two check boxes to their handlers and keeps what the engineer
 * typed through a language switch. The two-link box shows or hides the second stage, meaning its
 * two spin boxes and their labels. The set-value-only box enables or disables the classic ratio
 * fields. The form's widgets are public through `ui`, so the calculator fills and reads them
 * directly.
 */
#include "legacymechanicalgear.h"

#include "ui_legacymechanicalgear.h"

#include <QCheckBox>
#include <QEvent>

#include "ui/widgets/kept_texts.h"

LegacyMechanicalGear::LegacyMechanicalGear(QWidget* parent)
    : QWidget(parent), ui(new Ui::LegacyMechanicalGear) {
    ui->setupUi(this);
    connect(ui->ch_set_value_only, &QCheckBox::stateChanged, this,
            [this](int state) { on_set_value_only_stateChanged(state); });
    connect(ui->cb_twoLink, &QCheckBox::stateChanged, this,
            [this](int state) { on_cb_twoLink_stateChanged(state); });
}

LegacyMechanicalGear::~LegacyMechanicalGear() {
    delete ui;
}

void LegacyMechanicalGear::on_cb_twoLink_stateChanged(int arg1) {
    // Any state but Unchecked (0) shows the stage, so a partially checked box counts as on.
    const bool shown = arg1 != 0;
    for (QWidget* w : {static_cast<QWidget*>(ui->sb_gear2), static_cast<QWidget*>(ui->sb_gear2div),
                       static_cast<QWidget*>(ui->l_div), static_cast<QWidget*>(ui->l_gear2)})
        w->setVisible(shown);
}

void LegacyMechanicalGear::on_set_value_only_stateChanged(int state) {
    // The multiplier box stays enabled: in this mode it takes the full multiplier.
    const bool enabled = state != Qt::Checked;
    for (QWidget* w :
         {static_cast<QWidget*>(ui->cb_twoLink), static_cast<QWidget*>(ui->sb_gear1),
          static_cast<QWidget*>(ui->sb_gear2), static_cast<QWidget*>(ui->sb_gear2div),
          static_cast<QWidget*>(ui->sb_gearOutMul), static_cast<QWidget*>(ui->sb_gearOut)})
        w->setEnabled(enabled);
}

void LegacyMechanicalGear::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The form holds "0" for the second stage's divisor.
        const KeptTexts divisor({}, {ui->sb_gear2div});
        ui->retranslateUi(this);
    }
}
