// Small helpers for building and comparing Qt JSON in the model tests.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariant>

#include <string>

inline QVariant jsonVariant(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).toVariant();
}

inline QJsonObject jsonObject(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline std::string compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
