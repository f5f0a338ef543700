// The messages of a translation source file (.ts): context, source and
// translation of each, in file order.
#pragma once

#include <QFile>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

#include <doctest/doctest.h>

struct CatalogueMessage {
    QString context;
    QString source;
    QString translation;
};

// Each translation element closes one message, taking the context from the latest name element and
// the source from the latest source element. message is reused across the loop, so later messages
// keep their context until the next name element.
inline QVector<CatalogueMessage> readMessages(const QString& path) {
    QFile file(path);
    REQUIRE_MESSAGE(file.open(QIODevice::ReadOnly), path.toStdString());
    QXmlStreamReader xml(&file);
    QVector<CatalogueMessage> result;
    CatalogueMessage message;
    while (!xml.atEnd()) {
        // Only start elements are looked at; readElementText reads on to the element's end.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            message.context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            message.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            message.translation = xml.readElementText();
            result.append(message);
        }
    }
    // Malformed XML stops the test and shows the parser's error.
    REQUIRE_MESSAGE(!xml.hasError(), xml.errorString().toStdString());
    return result;
}
