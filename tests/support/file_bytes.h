// Whole files in and out of a test: the bytes a page wrote, and the bytes a
// test puts in place for a page to read.
#pragma once

#include <doctest/doctest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

// The file's bytes, or "<missing>" when it cannot be opened (a text no test
// expects a file to hold).
inline QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes the bytes over the file; the test stops when that fails.
inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    REQUIRE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    REQUIRE(f.write(bytes) == bytes.size());
}
