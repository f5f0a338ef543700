// One row of the axis, device and interpolation-group lists of the settings
// tabs: a list item with an add or remove button and up to four labels.
//
// The adder row (parent-only constructor) ends every list and asks the tab to
// add a record; a record row shows an axis or a device and asks the tab to
// remove it. The row is a QListWidgetItem; its visible part is a separate
// widget (getWidget()) that the tab sets as the item's widget after appending
// the row:
//
//     auto* row = new ConfigListItem(axis, this);
//     connect(row, &ConfigListItem::buttonClicked, this, &Tab::onRowButton);
//     list->addItem(row);
//     list->setItemWidget(row, row->getWidget());
//
// The widget gets the same Qt parent as the row; once set as the item's
// widget the list owns it. The row's destructor frees only its form.
#pragma once

#include <QListWidgetItem>
#include <QObject>
#include <QString>

class AxisRecord;
class DeviceRecord;
class QPushButton;
class QWidget;

namespace Ui {
class ConfigListItem;
}

class ConfigListItem : public QObject, public QListWidgetItem {
    Q_OBJECT
public:
    // The adder row: "add" look, captions "Name", "Type", "API Type".
    explicit ConfigListItem(QWidget* parent);
    // Record rows: the record's texts and the "remove" look.
    ConfigListItem(const AxisRecord& axis, QWidget* parent);
    ConfigListItem(const DeviceRecord& device, QWidget* parent);
    ~ConfigListItem() override;

    ConfigListItem(const ConfigListItem&) = delete;
    ConfigListItem& operator=(const ConfigListItem&) = delete;

    // Name, kind and API kind of an axis; the info label is left alone.
    void setFieldData(const AxisRecord& axis);
    // Name, kind, API kind and bus address text of a device.
    void setFieldData(const DeviceRecord& device);

    void set_name(const QString& name);
    void set_type(const QString& type);
    void set_api_type(const QString& apiType);
    void set_info(const QString& info);

    Ui::ConfigListItem* getUi() const { return ui; }
    QWidget* getWidget() const { return widget; }
    QPushButton* getButton() const;
    // Fixed by the constructor: true for the adder row only.
    bool isAdderItem() const { return adder; }

    // Sets the form's texts again in the current language. The labels go
    // back to their captions, so a record row loses its data until the tab
    // calls setFieldData again.
    void restranslateUi();

    static const QString btAddStyle;
    static const QString btRemoveStyle;

signals:
    // true: the adder row's button (add a record); false: a record row's
    // button (remove the record of the sending row).
    void buttonClicked(bool adderItem);

protected:
    // The row's widget is told of a language switch: the captions still
    // shown and an axis row's kind follow it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_pb_axisAddRemove_clicked();

private:
    QWidget* widget;
    bool adder;
    Ui::ConfigListItem* ui;
    // The source text of an axis row's kind; null on other rows.
    const char* axisKind = nullptr;
    // Which labels show a record's text rather than their caption (a group
    // row is made as an adder row and then given its texts).
    bool nameSet = false;
    bool typeSet = false;
    bool apiTypeSet = false;
};
