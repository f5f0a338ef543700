/*
 * Hosts the classic two-stage gear editor and the link-chain editor in one container, showing one
 * at a time, plus an encoder-kind combo box built in code. setSettings pushes a PulseCalcSettings
 * into the widgets and keeps a copy of it. currentSettings starts from that copy and overwrites
 * each field that has a widget, so setSettings must run first for the fields without one to
 * survive. The links check box switches editors through on_cb_linksMode_stateChanged, which also
 * resizes the dialog to the editor shown.
 */
#include "mechanicalgearcalc.h"

#include "ui_legacymechanicalgear.h"
#include "ui_mechanicalgearcalc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "legacymechanicalgear.h"
#include "linksmechanicalgear.h"
#include "model/parameter.h"
#include "model/settings.h"

MechanicalGearCalc::MechanicalGearCalc(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      ui(new Ui::MechanicalGearCalcDlg), legacy_wdg(new LegacyMechanicalGear(nullptr)),
      links_wdg(new LinksMechanicalGear(nullptr)), container_layout(new QVBoxLayout()) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The encoder-kind box is not part of the form; it is added into the form's layout and owned
    // by the dialog.
    loadEncoderType_cb = new QComboBox(this);
    loadEncoderType_cb->setObjectName("loadEncoderType_cb");
    ui->loadEncoderType_layout->addWidget(loadEncoderType_cb);

    // setSettings both sets this box and calls the slot directly, so the slot can run twice for
    // one load. It only hides, shows and resizes, so the second run changes nothing.
    connect(ui->cb_linksMode, &QCheckBox::stateChanged, this,
            &MechanicalGearCalc::on_cb_linksMode_stateChanged);

    // A hidden box still counts: setSettings checks it and the result reads it.
    const Settings* prefs = Settings::instance();
    if (!prefs->manualMechanicalGear())
        legacy_wdg->ui->ch_set_value_only->hide();
    if (!prefs->linksMechanicalGear())
        ui->cb_linksMode->hide();

    container_layout->addWidget(legacy_wdg);
    container_layout->addWidget(links_wdg);
    // Until setSettings says otherwise, the classic editor is the one shown.
    links_wdg->hide();
    ui->wdg_container->setLayout(container_layout); // the dialog owns both editors now
    adjustSize();
}

MechanicalGearCalc::~MechanicalGearCalc() {
    delete ui;
}

void MechanicalGearCalc::setSettings(const PulseCalcSettings& s, bool roundAxis) {
    Ui::LegacyMechanicalGear* g = legacy_wdg->ui;
    _roundAxis = roundAxis;

    // The output diameter and its multiplier apply only to a linear axis; for a rotary one they
    // are hidden but still read back.
    for (QWidget* w : {static_cast<QWidget*>(g->l_gear_out), static_cast<QWidget*>(g->sb_gearOut),
                       static_cast<QWidget*>(g->sb_gearOutMul), static_cast<QWidget*>(g->l_mul)})
        w->setVisible(!roundAxis);
    legacy_wdg->on_cb_twoLink_stateChanged(s.twoLink ? Qt::Checked : Qt::Unchecked);

    // The denominator goes into a text field at six significant digits, so 3.14159265 comes back
    // from currentSettings as 3.14159.
    g->sb_gear2div->setText(QString::number(s.gear2den, 'g', 6));
    g->cb_twoLink->setChecked(s.twoLink);
    g->sb_gearOutMul->setValue(s.outputMul);
    g->sb_gearOut->setValue(s.outputDiam);
    g->sb_gear2->setValue(s.gear2num);
    g->sb_gear1->setValue(s.gear1inputRatio);
    g->dsb_gearMul->setValue(s.mul);

    // This copy carries the fields that have no widget into currentSettings; the linear flag is
    // forced from the axis kind, whatever s says.
    settings = s;
    settings.set_is_linear(!roundAxis);

    // Rebuilt on each call with two entries: none, and the encoder for this axis kind. A stored
    // sensor of the other kind matches no entry and stays at none.
    loadEncoderType_cb->clear();
    loadEncoderType_cb->addItem(QString::fromUtf8(HAVE_NOT_EXTERNAL_ENCODER));
    loadEncoderType_cb->addItem(QString::fromUtf8(roundAxis ? RENISHAW_ROTARY : RENISHAW_LINEAR));
    const QString sensor = fully_closed_mnemo2name(QString::fromStdString(s.fully_closed_sensor));
    // The last matching item wins; with none, the first ("none").
    loadEncoderType_cb->setCurrentIndex(0);
    for (int i = 0; i < loadEncoderType_cb->count(); ++i)
        if (loadEncoderType_cb->itemText(i) == sensor)
            loadEncoderType_cb->setCurrentIndex(i);

    // A non-zero value overwrites the multiplier just set from s.mul and turns on value-only: with
    // mul 2 and value 5, the box shows 5.
    if (s.value != 0.0) { // a NaN counts as a value too
        g->dsb_gearMul->setValue(s.value);
        g->ch_set_value_only->setChecked(true);
        legacy_wdg->on_set_value_only_stateChanged(Qt::Checked);
    }

    if (s.is_links_mode()) {
        ui->cb_linksMode->setChecked(true);
        on_cb_linksMode_stateChanged(Qt::Checked);
        // The chain is loaded after the links editor is shown. With links mode off, the links
        // editor keeps whatever chain it already held.
        links_wdg->set_links(s.links());
    } else {
        ui->cb_linksMode->setChecked(false);
        on_cb_linksMode_stateChanged(Qt::Unchecked);
    }
}

PulseCalcSettings MechanicalGearCalc::currentSettings() const {
    const Ui::LegacyMechanicalGear* g = legacy_wdg->ui;
    PulseCalcSettings r = settings;
    // Both value and mul are read from the same box: with 5 in it, value-only checked gives value
    // 5 and mul 5, and unchecked gives value 0 and mul 5.
    r.value = isSetOnlyValue() ? g->dsb_gearMul->value() : 0.0;
    r.mul = g->dsb_gearMul->value();
    r.twoLink = g->cb_twoLink->isChecked();
    r.gear1inputRatio = g->sb_gear1->value();
    r.gear2num = g->sb_gear2->value();
    r.gear2den = g->sb_gear2div->text().toDouble(); // not a number: 0.0
    r.outputMul = g->sb_gearOutMul->value();
    r.outputDiam = g->sb_gearOut->value();
    // The shown encoder name is mapped back to its stored mnemonic.
    r.fully_closed_sensor =
        fully_closed_name2mnemo(loadEncoderType_cb->currentText()).toUtf8().toStdString();
    // The edited chain is stored whether or not links mode is checked.
    r.set_links(links_wdg->get_links());
    r.set_links_mode(ui->cb_linksMode->isChecked());
    return r;
}

void MechanicalGearCalc::retranslateUi() {
    ui->retranslateUi(this);
}

bool MechanicalGearCalc::isSetOnlyValue() const {
    return legacy_wdg->ui->ch_set_value_only->isChecked();
}

void MechanicalGearCalc::on_cb_linksMode_stateChanged(int arg1) {
    // Both editors are hidden first, then exactly one is shown, so both are never visible
    // together.
    clear_container_layout();
    if (arg1 == Qt::Checked)
        links_wdg->show();
    else
        legacy_wdg->show();
    // As large as the shown editor needs, and no larger: the form's own
    // size would not fit a screen 800 pixels high.
    adjustSize();
}

void MechanicalGearCalc::clear_container_layout() {
    legacy_wdg->hide();
    links_wdg->hide();
}

void MechanicalGearCalc::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}
