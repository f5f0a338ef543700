// Whether the configuration gives a value at all. Qt's variant conversions
// read a missing key, a null and a zero alike, so the readers that treat a
// given value differently from an absent one ask here first.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Neither missing (an invalid variant, as a lookup of a missing key gives)
// nor JSON null.
inline bool isPresent(const QVariant& v) {
    return v.isValid() && !v.isNull();
}

// Readers name their keys with QStringLiteral: a key made from a plain
// character string would be allocated and converted for every lookup.
inline bool isPresent(const QVariantMap& m, const QString& key) {
    return isPresent(m.value(key));
}
