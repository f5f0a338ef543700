// The definition of the configuration reader's trailing-comma removal, which
// the reader does in one pass: remove the comma of the first match, searching
// from the start, until nothing matches.
#pragma once

#include <QRegularExpression>
#include <QString>

inline QString remove_trailing_commas_by_pattern(QString text) {
    static const QRegularExpression trailing(QStringLiteral(",[\\t \\r\\n]*[}\\]]"));
    for (;;) {
        const QRegularExpressionMatch m = trailing.match(text);
        if (!m.hasMatch())
            return text;
        text.remove(m.capturedStart(), 1);
    }
}
