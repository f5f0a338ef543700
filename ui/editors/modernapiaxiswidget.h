// Editor of a modern-interface axis (move and scan interfaces), placed inside
// the axis settings tab. It only shows a record's scalar fields; the tab fills
// its device lists, wires its buttons and reads every field back on Apply
// through `ui`.
#pragma once

#include <QWidget>

class ModernApiAxis;

namespace Ui {
class ModernApiAxisWidget;
}

class ModernApiAxisWidget : public QWidget {
public:
    explicit ModernApiAxisWidget(QWidget* parent = nullptr);
    ~ModernApiAxisWidget() override;

    ModernApiAxisWidget(const ModernApiAxisWidget&) = delete;
    ModernApiAxisWidget& operator=(const ModernApiAxisWidget&) = delete;

    // Shows the move interface's kind, flags, speeds (rpm), times (ms) and
    // synchronisation limit, and the scan interface's kind, reverse flag and
    // address (decimal). A number outside a field's range shows as the
    // nearest bound, rounded to two decimals. Device lists and sub-axes are
    // the tab's.
    void setWidgetValues(const ModernApiAxis& axis);

    Ui::ModernApiAxisWidget* ui;

protected:
    // A language switch: the form follows it, the device lists the tab
    // filled stay.
    void changeEvent(QEvent* event) override;
};
