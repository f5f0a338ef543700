// What the held project would write as its configuration, for the page tests.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <string>

#include "link/RemoteStand.h"

inline QJsonObject writtenConfig(RemoteStand& stand) {
    return QJsonDocument::fromJson(stand.exportConfig()).object();
}

// One value of the written configuration as text: "section/key" or
// "section/index"; "<absent>" when the key is not written.
inline std::string writtenValue(RemoteStand& stand, const QString& path) {
    const QStringList parts = path.split('/');
    QJsonValue v = writtenConfig(stand).value(parts[0]);
    if (parts.size() > 1)
        v = v.isArray() ? v.toArray().at(parts[1].toInt()) : v.toObject().value(parts[1]);
    if (v.isUndefined())
        return "<absent>";
    if (v.isString())
        return v.toString().toStdString();
    if (v.isDouble())
        return QString::number(v.toDouble()).toStdString();
    return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
}
