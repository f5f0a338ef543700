// The parameter-file reader of a live device on arbitrary bytes. A refused
// file leaves the map as it was; an accepted one exports to a file that
// imports back to the same map, byte for byte. The one exception: the
// decoder drops a byte order mark at the very start of a file (as Windows
// editors write one), so a first name that itself begins with U+FEFF loses
// it on the way back.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include <vyrn/io/stream.h>

#include "link/Device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Device d(nullptr, 0, QStringLiteral("X1"), DeviceType::ServoTypeA);
    d.setParamValue(QStringLiteral("OLD"), QStringLiteral("1"));
    const QByteArray before = d.exportParams();

    if (!d.importParams(input)) {
        if (d.exportParams() != before)
            std::abort();
        return 0;
    }
    const QByteArray file = d.exportParams();
    if (file.startsWith("\xef\xbb\xbf"))
        return 0;
    Device again(nullptr, 0, QStringLiteral("X2"), DeviceType::ServoTypeA);
    if (!again.importParams(file) || again.exportParams() != file ||
        again.getParamValuesCount() != d.getParamValuesCount())
        std::abort();
    return 0;
}
