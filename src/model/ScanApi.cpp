/*
 * Writes the scan interface as its type text, driver name, reverse flag and address.
 */
#include "ScanApi.h"

#include <stdexcept>

const QString ScanApi::CurrentScanApiTypeToString() const {
    if (_type == ScanApiType::Sync)
        return QStringLiteral("sync");
    // Every type except Sync, None included, ends here.
    throw std::logic_error("String for given ScanApiType is undefined");
}

QJsonObject ScanApi::toQJson() const {
    QJsonObject o;
    o["type"] = CurrentScanApiTypeToString();
    o["driver"] = _driver;
    o["reverse"] = _isReverse;
    o["address"] = _address;
    return o;
}
