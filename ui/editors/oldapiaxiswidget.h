// Editor of a legacy-interface axis, placed inside the axis settings tab.
// It only shows a record's scalar fields; the tab fills its device lists,
// wires its buttons and reads every field back on Apply through `ui`.
#pragma once

#include <QWidget>

class OldApiAxis;

namespace Ui {
class OldApiAxisWidget;
}

class OldApiAxisWidget : public QWidget {
public:
    explicit OldApiAxisWidget(QWidget* parent = nullptr);
    ~OldApiAxisWidget() override;

    OldApiAxisWidget(const OldApiAxisWidget&) = delete;
    OldApiAxisWidget& operator=(const OldApiAxisWidget&) = delete;

    // Shows the reverse flag, the speeds (rpm) and the acceleration times
    // (ms). A value outside a field's range shows as the nearest bound and
    // every value is rounded to two decimals, so Apply stores it that way.
    // The device lists, "Scanning" and the gear settings are the tab's.
    void setWidgetValues(const OldApiAxis& axis);

    Ui::OldApiAxisWidget* ui;

protected:
    // A language switch: the form follows it, the device lists the tab
    // filled stay.
    void changeEvent(QEvent* event) override;
};
