/*
 * Shows one sub-axis as a row of labels. The setters write the labels, the getters read the symbol
 * and the servo back from them, and only the reverse flag is kept in a field.
 */
#include "subaxisitem.h"

#include "ui_subaxisitem.h"

#include "model/MoveApi.h"

SubAxisItem::SubAxisItem(const SubAxis& subAxis, QWidget* parent)
    : QWidget(parent), QListWidgetItem(nullptr, QListWidgetItem::Type), ui(new Ui::SubAxisItem) {
    ui->setupUi(this);
    setWidgetsData(subAxis);
}

SubAxisItem::SubAxisItem(const std::string& symbol, const std::string& servo, bool reverse,
                         QWidget* parent)
    : QWidget(parent), QListWidgetItem(nullptr, QListWidgetItem::Type), ui(new Ui::SubAxisItem) {
    ui->setupUi(this);
    setWidgetsData(symbol, servo, reverse);
}

SubAxisItem::~SubAxisItem() {
    delete ui;
}

void SubAxisItem::setWidgetsData(const SubAxis& subAxis) {
    setWidgetsData(subAxis.symbol(), subAxis.servoName(), subAxis.reverse());
}

void SubAxisItem::setWidgetsData(const std::string& symbol, const std::string& servo,
                                 bool reverse) {
    set_symbol(symbol);
    set_servo(servo);
    set_reverse(reverse);
}

void SubAxisItem::set_symbol(const std::string& symbol) {
    ui->l_symbol->setText(QString::fromStdString(symbol));
}

void SubAxisItem::set_servo(const std::string& servo) {
    ui->l_servo->setText(QString::fromStdString(servo));
}

void SubAxisItem::set_reverse(bool reverse) {
    // The flag is kept separately because the label shows only a word and stays empty when the
    // sub-axis is not reversed.
    _reverse = reverse;
    ui->l_reverse->setText(reverse ? QStringLiteral("инвертирована") : QString());
}

std::string SubAxisItem::symbol() const {
    // Whatever the label shows is what get_subaxes returns.
    return ui->l_symbol->text().toStdString();
}

std::string SubAxisItem::servo() const {
    return ui->l_servo->text().toStdString();
}
