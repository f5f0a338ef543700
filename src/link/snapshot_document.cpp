/*
 * Wraps the configuration and the device parameters into one indented JSON snapshot text.
 */
#include "snapshot_document.h"

#include <QJsonDocument>

QByteArray snapshotDocument(const QJsonObject& config, const QJsonObject& devpar) {
    const QJsonObject doc{{QStringLiteral("config"), config}, {QStringLiteral("devpar"), devpar}};
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}
