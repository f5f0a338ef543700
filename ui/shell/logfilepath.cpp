/*
 * Turns controller log names into paths kept inside a chosen folder, and into printable text.
 */
#include "logfilepath.h"

#include <QDir>

QString logFilePath(const QString& folder, const QString& name) {
    if (name.contains(QChar(0)))
        return QString();
    QString relative = name;
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return QString();
    // A ".." part is refused outright, even one that cleaning would keep inside the folder.
    for (const QString& part : relative.split('/'))
        if (part == QLatin1String(".."))
            return QString();

    QString base = QDir::cleanPath(folder);
    // With the trailing slash, the prefix test below matches whole folder names only.
    if (!base.endsWith('/'))
        base += '/';
    const QString path = QDir::cleanPath(base + relative);
    // "." components may clean away to the folder itself, which is no file.
    if (!path.startsWith(base) || path.size() == base.size())
        return QString();
    return path;
}

QString printableLogName(const QString& name) {
    QString shown;
    for (const QChar c : name) {
        // Control characters become two lower-case hex digits: a tab shows as \x09, DEL as \x7f.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else
            shown += c;
    }
    return shown;
}
