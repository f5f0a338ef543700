// Scan interface of a modern-API axis: the synchronisation device that scans
// it, by name.
#pragma once

#include <QJsonObject>
#include <QString>

#include "status.h"

class ScanApi {
public:
    ScanApi() = default;

    ScanApiType type() const { return _type; }
    void setScanApiType(const ScanApiType& type) { _type = type; }
    const QString& driver() const { return _driver; }
    void setDriver(const QString& driver) { _driver = driver; }
    bool isReverse() const { return _isReverse; }
    void setReverse(bool reverse) { _isReverse = reverse; }
    int address() const { return _address; }
    void setAddress(int address) { _address = address; }

    // The "scanapi" object. Only a Sync interface has a text: any other kind
    // throws std::logic_error.
    QJsonObject toQJson() const;

private:
    const QString CurrentScanApiTypeToString() const;

    ScanApiType _type = ScanApiType::None;
    QString _driver;
    bool _isReverse = false;
    int _address = 0;
};
