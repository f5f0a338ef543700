// The system snapshot document: the project configuration and the
// parameters of every live device in one JSON text.
#pragma once

#include <QByteArray>
#include <QJsonObject>

// {"config": config, "devpar": devpar} as Qt's indented JSON text: four
// spaces a level, keys in ascending order.
QByteArray snapshotDocument(const QJsonObject& config, const QJsonObject& devpar);
