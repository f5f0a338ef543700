/*
 * Shows one legacy-interface axis record in the generated form. setWidgetValues copies five scalar
 * fields in, and changeEvent retranslates the form on a language switch.
 */
#include "oldapiaxiswidget.h"

#include "ui_oldapiaxiswidget.h"

#include <QEvent>

#include "ui/widgets/kept_texts.h"

#include "model/OldApiAxis.h"

OldApiAxisWidget::OldApiAxisWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::OldApiAxisWidget) {
    ui->setupUi(this);
}

OldApiAxisWidget::~OldApiAxisWidget() {
    delete ui;
}

void OldApiAxisWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Made before retranslateUi and kept until the function returns, so the guard spans the whole
    // retranslation.
    const KeptTexts devices({ui->cb_axisDevicesAssign_2, ui->cb_axisSyncDev_2});
    ui->retranslateUi(this);
}

void OldApiAxisWidget::setWidgetValues(const OldApiAxis& axis) {
    ui->cb_axisReversed_2->setChecked(axis.reversed());
    ui->sb_axisDefaultSpeed_2->setValue(axis.defaultRpm());
    ui->sb_axisMaxSpeed_2->setValue(axis.maxRpm());
    ui->sb_axisAccConstant_2->setValue(axis.defaultAcc());
    ui->sb_axisMinAccConstant_2->setValue(axis.minAcc());
}
