// The network settings wizard for the controller at the given address.
// Not built yet: it says so.
#pragma once

#include <string>

#include <QDialog>

class NetworkMaster : public QDialog {
    Q_OBJECT
public:
    NetworkMaster(const std::string& address, QWidget* parent);

private:
    std::string address;
};
