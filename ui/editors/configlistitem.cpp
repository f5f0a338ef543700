/*
 * Builds the rows of the settings lists. Each row is a list item whose visible part is a separate
 * widget built from a form, with one button and four labels. The parent-only constructor sets up
 * the widget, the button link and the "add" look. The record constructors delegate to it, fill the
 * labels through setFieldData and switch to the "remove" look. Each label setter marks its label
 * as holding record text, so that on a language switch the event filter restores only captions
 * that no record replaced.
 */
#include "configlistitem.h"

#include "ui_configlistitem.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include "model/DeviceRecord.h"
#include "model/AxisRecord.h"

namespace {

// The look of the row's button: the normal, hover and pressed images, the
// three rules separated by a run of `gap` spaces.
QString buttonStyle(const char* image, const char* hoverImage, int gap) {
    // With a gap of 22, twenty-two spaces sit between each pair of rules; style sheet whitespace
    // does not change the look.
    const QString spaces(gap, QLatin1Char(' '));
    return QStringLiteral("QPushButton { image: url(:/img/%1); border: none;}").arg(image) +
           spaces + QStringLiteral("QPushButton:hover { image: url(:/img/%1);}").arg(hoverImage) +
           spaces + QStringLiteral("QPushButton:pressed { image: url(:/img/%1);}").arg(image);
}

// Device kinds are shown untranslated; any value not listed falls to "Unknown".
QString deviceTypeText(DeviceType type) {
    switch (type) {
    case DeviceType::ServoTypeA:
        return QStringLiteral("Mitsu servo type A");
    case DeviceType::ServoTypeB:
        return QStringLiteral("Mitsu servo type B");
    case DeviceType::Sync:
        return QStringLiteral("Sync");
    case DeviceType::Simulator:
        return QStringLiteral("Simulator servo");
    case DeviceType::SimulatorSync:
        return QStringLiteral("Simulator sync");
    case DeviceType::MovrixCnc:
        return QStringLiteral("MovrixCnc");
    case DeviceType::KollmServo:
        return QStringLiteral("Kollmorgen servo");
    default:
        return QStringLiteral("Unknown");
    }
}

// The kind of an axis, as a source text of the catalogue.
const char* axisKindText(AxisType type) {
    // Returns an untranslated source text, so the row can store it and pass it to tr() again after
    // each language switch.
    switch (type) {
    case AxisType::Simple:
        return QT_TRANSLATE_NOOP("ConfigListItem", "Simple");
    case AxisType::Sync:
        return QT_TRANSLATE_NOOP("ConfigListItem", "Scanning");
    case AxisType::Common:
        return QT_TRANSLATE_NOOP("ConfigListItem", "Common");
    case AxisType::Unknown:
        return QT_TRANSLATE_NOOP("ConfigListItem", "Unknown");
    }
    return nullptr; // no kind at all: nothing is shown
}

QString apiTypeText(bool modern) {
    return modern ? QStringLiteral("Modern API") : QStringLiteral("Old API");
}

} // namespace

const QString ConfigListItem::btAddStyle = buttonStyle("add.png", "add_hover.png", 22);
const QString ConfigListItem::btRemoveStyle = buttonStyle("remove.png", "remove_hover.png", 25);

ConfigListItem::ConfigListItem(QWidget* parent)
    : QObject(parent), QListWidgetItem(nullptr, QListWidgetItem::Type), adder(true),
      ui(new Ui::ConfigListItem) {
    // The widget takes the row's Qt parent, not the row, so the row's destructor does not free it.
    widget = new QWidget(parent);
    ui->setupUi(widget);
    connect(ui->pb_AddRemove, &QPushButton::clicked, this,
            &ConfigListItem::on_pb_axisAddRemove_clicked);
    // The size hint is read after setupUi, so the list reserves the form's laid-out size for the
    // row.
    setSizeHint(widget->size());
    ui->pb_AddRemove->setStyleSheet(btAddStyle);
    widget->installEventFilter(this);
}

// Delegation sets adder to true and the "add" look first; both are overwritten only after the
// labels are filled.
ConfigListItem::ConfigListItem(const AxisRecord& axis, QWidget* parent) : ConfigListItem(parent) {
    setFieldData(axis);
    ui->pb_AddRemove->setStyleSheet(btRemoveStyle);
    adder = false;
}

ConfigListItem::ConfigListItem(const DeviceRecord& device, QWidget* parent)
    : ConfigListItem(parent) {
    setFieldData(device);
    ui->pb_AddRemove->setStyleSheet(btRemoveStyle);
    adder = false;
}

ConfigListItem::~ConfigListItem() {
    delete ui;
}

void ConfigListItem::setFieldData(const AxisRecord& axis) {
    set_name(axis.name());
    // The source text is kept so the kind can be translated again later; it is null only when the
    // type matched no case.
    axisKind = axisKindText(axis.type());
    set_type(axisKind ? tr(axisKind) : QString());
    // Only Common axes are labelled "Modern API"; all other kinds read "Old API".
    set_api_type(apiTypeText(axis.type() == AxisType::Common));
}

void ConfigListItem::setFieldData(const DeviceRecord& device) {
    set_name(device.name());
    axisKind = nullptr;
    set_type(deviceTypeText(device.type()));
    // Among devices, only MovrixCnc counts as "Modern API".
    set_api_type(apiTypeText(device.type() == DeviceType::MovrixCnc));
    set_info(device.info());
}

void ConfigListItem::set_name(const QString& name) {
    nameSet = true;
    ui->l_Name->setText(name);
}

void ConfigListItem::set_type(const QString& type) {
    typeSet = true;
    ui->l_Type->setText(type);
}

void ConfigListItem::set_api_type(const QString& apiType) {
    apiTypeSet = true;
    ui->l_Api_type->setText(apiType);
}

void ConfigListItem::set_info(const QString& info) {
    ui->l_info->setText(info);
}

QPushButton* ConfigListItem::getButton() const {
    return ui->pb_AddRemove;
}

void ConfigListItem::restranslateUi() {
    ui->retranslateUi(widget);
}

bool ConfigListItem::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the widget handles the event, so these texts are set for the new
    // language.
    if (watched == widget && event->type() == QEvent::LanguageChange) {
        // The form's own captions, where no record's text replaced them.
        if (!nameSet)
            ui->l_Name->setText(tr("Name"));
        if (!typeSet)
            ui->l_Type->setText(tr("Type"));
        if (!apiTypeSet)
            ui->l_Api_type->setText(tr("API Type"));
        if (axisKind)
            set_type(tr(axisKind));
    }
    // The event is never consumed, so the widget still gets its own LanguageChange.
    return QObject::eventFilter(watched, event);
}

void ConfigListItem::on_pb_axisAddRemove_clicked() {
    emit buttonClicked(adder);
}
