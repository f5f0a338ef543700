/*
 * Shows one modern-interface axis record in the generated form. setWidgetValues copies the move
 * and scan interface values into the fields, and changeEvent retranslates the form on a language
 * switch.
 */
#include "modernapiaxiswidget.h"

#include "ui_modernapiaxiswidget.h"

#include <QEvent>

#include "ui/widgets/kept_texts.h"

#include "model/ModernApiAxis.h"

ModernApiAxisWidget::ModernApiAxisWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::ModernApiAxisWidget) {
    ui->setupUi(this);
}

ModernApiAxisWidget::~ModernApiAxisWidget() {
    delete ui;
}

void ModernApiAxisWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The guard is made before retranslateUi and lives until the function returns, so it spans the
    // whole retranslation of the form.
    const KeptTexts devices({ui->cb_moveApiDriver, ui->cb_scanApiDriver});
    ui->retranslateUi(this);
}

void ModernApiAxisWidget::setWidgetValues(const ModernApiAxis& axis) {
    const MoveApi& m = axis.moveApi();
    const ScanApi& s = axis.scanApi();
    // Each kind is selected by its enum value used as an index, so the form's entries must stay in
    // the same order as the enum's values.
    ui->cb_moveapi_type->setCurrentIndex(static_cast<int>(m.type()));
    ui->chbx_moveapi_cnc_feedback->setChecked(m.useCncFeedback());
    ui->sb_moveapi_def_speed->setValue(m.defaultSpeedRpm());
    ui->sb_moveapi_def_acc->setValue(m.defaultAccelTimeMs());
    ui->sb_moveapi_max_speed->setValue(m.maxSpeedRpm());
    ui->tandem_sync_lim->setValue(m.tandemSyncLimit());
    ui->sb_moveapi_max_acc->setValue(m.minAccelTimeMs());
    ui->cb_scanApiType->setCurrentIndex(static_cast<int>(s.type()));
    ui->chbx_isReversed->setChecked(s.isReverse());
    ui->le_scanApiAdress->setText(QString::number(s.address()));
    ui->axis_reverse->setChecked(m.isReverse());
}
