// Files the user picks: only regular files within their bound are read, and
// only whole UTF-8 texts without NUL bytes are taken.
#include <doctest/doctest.h>

#include <string>

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "model/user_file.h"
#include "support/file_bytes.h"

namespace {

// Error texts are matched by a part only, so the wording around that part can change without
// breaking the rows.
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_CASE("a file the user picked is read only when it is a regular file within its bound") {
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    const QString at_limit = dir.filePath("at_limit.csv");
    // Exactly 100 bytes, the bound passed to read_user_file below, so this file must be read. The
    // next file has 101 bytes and must be refused.
    write_bytes(at_limit, QByteArray(100, 'a'));
    const QString over = dir.filePath("over.csv");
    write_bytes(over, QByteArray(101, 'a'));
    const QString fifo = dir.filePath("pipe");
    // Nothing ever opens the FIFO for writing, so a reader that opened it before checking its type
    // would wait forever.
    REQUIRE(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    const QString link = dir.filePath("link.csv");
    // A symbolic link to the 100-byte file, which must be followed and read like its target.
    REQUIRE(QFile::link(at_limit, link));

    using vyrn::user_file_error;
    struct Row {
        const char* name;
        QString path;
        const char* error; // a part of the error, or null for a read
        user_file_error kind;
    };
    const Row rows[] = {
        {"at the bound", at_limit, nullptr, user_file_error::none},
        {"a link to a regular file", link, nullptr, user_file_error::none},
        {"one byte over", over, "is larger than 100 bytes", user_file_error::too_large},
        {"an endless device", "/dev/zero", "is not a regular file", user_file_error::not_regular},
        {"a FIFO with no writer (would block on open)", fifo, "is not a regular file",
         user_file_error::not_regular},
        {"a folder", dir.path(), "is a folder", user_file_error::folder},
        {"a missing file", dir.filePath("none"), "does not exist", user_file_error::not_found},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        const UserFileBytes read = read_user_file(row.path, 100);
        CHECK(read.kind == row.kind);
        // Among these rows only the missing file counts as not opened; a path that is too large,
        // not regular or a folder counts as opened.
        CHECK(user_file_did_not_open(read.kind) == (row.kind == user_file_error::not_found));
        if (row.error) {
            CHECK(contains(read.error, row.error));
            // A refused file yields no bytes at all, not a truncated part.
            CHECK(read.bytes.isEmpty());
        } else {
            CHECK(read.error.empty());
            // Both readable rows give the same 100 bytes of a, the link through its target.
            CHECK(read.bytes == QByteArray(100, 'a'));
        }
    }
}

TEST_CASE("a text is taken whole as UTF-8 or refused") {
    struct Row {
        const char* name;
        QByteArray bytes;
        QString text;
        const char* error;
    };
    // An error gives the zero-based offset of the first faulty byte. After caf, the Latin-1 byte
    // sits at 3; after 0,0 and a line feed, the NUL sits at 4.
    const Row rows[] = {
        {"plain", "0,0\n1,2\n", "0,0\n1,2\n", nullptr},
        {"byte-order mark dropped", "\xEF\xBB\xBFx,y", "x,y", nullptr},
        // Only the first is a mark: the second is part of the text, and
        // whoever checks the text sees it as every later reader does.
        {"two byte-order marks: the second kept", "\xEF\xBB\xBF\xEF\xBB\xBFx,y",
         QChar(0xFEFF) + QString("x,y"), nullptr},
        {"Cyrillic", "\xD0\x9E\xD1\x81\xD1\x8C", QString::fromUtf8("Ось"), nullptr},
        {"four-byte sequence", "\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80"), nullptr},
        {"NUL inside", QByteArray("0,0\n\0\n2,2\n", 10), {}, "NUL byte at offset 4"},
        {"Latin-1 byte", "caf\xE9", {}, "not UTF-8 (offset 3)"},
        {"cut sequence at the end", "ab\xD0", {}, "not UTF-8 (offset 2)"},
        {"overlong slash", "\xC0\xAF", {}, "not UTF-8 (offset 0)"},
        {"surrogate", "\xED\xA0\x80", {}, "not UTF-8 (offset 0)"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {}, "not UTF-8 (offset 0)"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        // Each row gets either a text with an empty error or an error with an empty text.
        const UserFileRead read = decode_user_text(row.bytes);
        if (row.error) {
            CHECK(contains(read.error, row.error));
            CHECK(read.text.isEmpty());
        } else {
            CHECK(read.error.empty());
            CHECK(read.text == row.text);
        }
    }
}

TEST_CASE("a decoding error names the file, and a long field is quoted short") {
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    const QString path = dir.filePath("damaged.csv");
    write_bytes(path, QByteArray("a\0b", 3));
    // read_user_text_file reads within a bound of 1024 bytes and then decodes, and its error adds
    // the file's name to the decoding message.
    const UserFileRead read = read_user_text_file(path, 1024);
    CHECK(contains(read.error, "damaged.csv"));
    CHECK(contains(read.error, "NUL byte at offset 1"));

    // A short field comes back as it is, with no quote marks added.
    CHECK(quote_field("short") == "short");
    // A million characters quote to 61 ending in U+2026, so an error message stays short however
    // long the field is.
    const QString quoted = quote_field(QString(1000000, 'x'));
    CHECK(quoted.size() == 61);
    CHECK(quoted.endsWith(QChar(0x2026)));
}

TEST_CASE("a text given line by line reads as the whole text decoded") {
    const QString mark(QChar(0xFEFF));
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"two lines and a line feed", "a\nb\n"},
        {"no line feed at the end", "a\r\nb"},
        {"empty", ""},
        {"a mark at the start", "\xEF\xBB\xBFPA01 1\nPA06 2\n"},
        {"two marks at the start", "\xEF\xBB\xBF\xEF\xBB\xBFPA01 1\n"},
        {"a mark starting a later line", "PA01 1\n\xEF\xBB\xBFPA06 2\n"},
        {"Cyrillic", "\xD0\x9E\xD1\x81\xD1\x8C\n\xD0\x9E"},
    };
    // The lines handed out one by one must equal the whole text decoded and split on line feeds.
    // So a final line feed gives a last empty line, a carriage return stays on its line, an empty
    // text gives one empty line, and a mark starting a later line is kept.
    for (const Row& r : rows) {
        CAPTURE(r.name);
        QStringList lines;
        for_each_user_line(r.bytes, [&lines](const QString& line) {
            lines << line;
            return true;
        });
        CHECK(lines == decode_user_text(r.bytes).text.split('\n'));
    }
    // Stopped by the callee.
    int calls = 0;
    // The callback returns true on its first call and false on its second, so c is never handed
    // out and the count stops at 2.
    for_each_user_line("a\nb\nc\n", [&calls](const QString&) { return ++calls < 2; });
    CHECK(calls == 2);
}
