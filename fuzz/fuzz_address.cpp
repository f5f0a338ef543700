// The dotted IPv4 checks on arbitrary text (addresses typed by the engineer,
// read from configuration files or sent by a controller in its reply).
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QString>

#include "model/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const QString qtext = QString::fromStdString(text);

    const bool valid = check_ipaddress(qtext);
    const std::string padded = zerify_ipaddress(text);
    const QString qpadded = zerify_ipaddress(qtext);
    const std::string plain = plain_ipaddress(text);
    const QString qplain = plain_ipaddress(qtext);
    if (QString::fromStdString(padded) != qpadded || QString::fromStdString(plain) != qplain)
        std::abort(); // the two text types must agree

    if (!valid) {
        if (!plain.empty())
            std::abort(); // no plain form for a text that fails the check
        return 0;
    }
    // A checked address has a plain form, which is itself checked and plain;
    // its padded display form checks too and leads back to it.
    if (plain.empty() || !check_ipaddress(QString::fromStdString(plain)) ||
        plain_ipaddress(plain) != plain)
        std::abort();
    const std::string display = zerify_ipaddress(plain);
    if (!check_ipaddress(QString::fromStdString(display)) || plain_ipaddress(display) != plain)
        std::abort();
    return 0;
}
