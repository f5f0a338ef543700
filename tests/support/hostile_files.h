// The files a user can pick by mistake, or a hostile peer can leave where a
// user picks: each page that reads a picked file must refuse every one of
// them with a box and change nothing.
//
//     QTemporaryDir dir;
//     for (const HostileFile& f : hostile_files(dir, 1024 * 1024, "PA01 1\n")) {
//         CAPTURE(f.name);
//         pick(f.path);
//         CHECK(errorBox().contains(f.reason));
//     }
//
// `text` is a valid file of the page's kind: the damaged ones are made from it.
#pragma once

#include <doctest/doctest.h>

#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include "support/file_bytes.h"

struct HostileFile {
    const char* name;
    QString path;
    const char* reason; // a part of the message that refuses it
};

// The table, its files made in `dir`: larger than `max_bytes` (a sparse
// file, as large as the bound allows plus one), an endless device, a FIFO
// that nobody writes to (opening it for reading would block), a folder, the
// text with a NUL byte in its middle, and the text with a byte that is not
// UTF-8.
inline QVector<HostileFile> hostile_files(const QTemporaryDir& dir, qint64 max_bytes,
                                          const QByteArray& text) {
    const QString big = dir.filePath("big.txt");
    {
        QFile f(big);
        REQUIRE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        REQUIRE(f.write(text) == text.size());
        REQUIRE(f.resize(max_bytes + 1));
    }
    const QString fifo = dir.filePath("pipe.txt");
    REQUIRE(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    const QString folder = dir.filePath("folder.txt");
    REQUIRE(QDir(dir.path()).mkdir("folder.txt"));
    const int middle = text.indexOf('\n') + 1;
    const QString nul = dir.filePath("nul.txt");
    write_bytes(nul, text.left(middle) + QByteArray(1, '\0') + text.mid(middle));
    const QString latin1 = dir.filePath("latin1.txt");
    write_bytes(latin1, text.left(middle) + "\xE9\n" + text.mid(middle));
    return {
        {"larger than the bound", big, "is larger than"},
        {"an endless device", "/dev/zero", "is not a regular file"},
        {"a FIFO", fifo, "is not a regular file"},
        {"a folder", folder, "is a folder"},
        {"a NUL byte after the first line", nul, "NUL byte"},
        {"a byte that is not UTF-8", latin1, "not UTF-8"},
    };
}
