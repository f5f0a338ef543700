// Modal dialog of the user preferences: controller address, daemon and
// motion-server ports, velocity unit, the two gear-editor options and the
// controller account's SSH password (shown hidden).
//
// exec() fills the fields from Settings, runs the dialog and, on OK only,
// stores the fields as typed and saves every preference. "Set to defaults"
// resets the preferences in memory at once (Cancel does not undo it) and
// emits languageChanged() so that the window applies the default language.
#pragma once

#include <QDialog>

namespace Ui {
class SettingsWidget;
}

class SettingsWidget : public QDialog {
    Q_OBJECT
public:
    SettingsWidget();
    ~SettingsWidget() override;

    SettingsWidget(const SettingsWidget&) = delete;
    SettingsWidget& operator=(const SettingsWidget&) = delete;

    int exec() override;
    // Fills every field from Settings; a stored velocity unit that is not
    // offered leaves the unit choice as it is.
    void update_ui();
    void onDefaultButtonClicked();

signals:
    void languageChanged();

protected:
    // A language switch: the form follows it at once, the values stay.
    void changeEvent(QEvent* event) override;

private:
    // Runs when editing of the address field finishes: an invalid address is
    // reported and replaced by the stored one.
    void checkAddress();

    Ui::SettingsWidget* ui;
    // Set while the address message box is open: the box takes the focus
    // from the address field, which would report the same address again.
    bool checkingAddress = false;
};
