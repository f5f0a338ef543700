// The update wizard for the controller at the given address.
// Not built yet: it says so.
#pragma once

#include <string>

#include <QDialog>

class UpdaterWidget : public QDialog {
    Q_OBJECT
public:
    UpdaterWidget(const std::string& address, QWidget* parent);

private:
    std::string address;
};
