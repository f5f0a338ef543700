// Reading a file that the user picked in a dialog: a correction table, a
// parameter file, a startup script, a configuration. Whatever the user
// picks, the window must neither hold nor end: a device (/dev/zero), a FIFO
// or a folder is refused before it is opened for reading, a file larger
// than the caller's bound is refused after reading one byte past it, and a
// text holding a NUL byte or bytes that are not UTF-8 is refused whole, so
// that a file damaged by a failed copy is never half-read and then sent to a
// machine.
//
//     const UserFileRead read = read_user_text_file(path, 1024 * 1024);
//     if (!read.error.empty())
//         show_error(read.error);   // nothing read, nothing changes
//
// Library code: nothing here prints; errors come back as texts in English
// that name the file. Any thread.
#pragma once

#include <string>

#include <QByteArray>
#include <QString>

// What a read found: the bytes (or text), or (error not empty) why there are
// none.
struct UserFileBytes {
    QByteArray bytes;
    std::string error;
};

struct UserFileRead {
    QString text;
    std::string error;
};

// Empty when `path` names a regular file (after following symbolic links),
// else the reason it may not be read: "'<path>' does not exist", "'<path>'
// is a folder", "'<path>' is not a regular file". Does not open the file.
std::string user_file_refusal(const QString& path);

// The whole of a regular file of at most `max_bytes` bytes. Errors: those of
// user_file_refusal, "cannot open '<path>'", "cannot read '<path>'",
// "'<path>' is larger than <max_bytes> bytes".
UserFileBytes read_user_file(const QString& path, qint64 max_bytes);

// The text of `bytes` as UTF-8 (a leading byte-order mark dropped). Errors:
// "the text holds a NUL byte at offset <n>", "the text is not UTF-8 (offset
// <n>)".
UserFileRead decode_user_text(const QByteArray& bytes);

// read_user_file, then decode_user_text; a decoding error names the file.
UserFileRead read_user_text_file(const QString& path, qint64 max_bytes);

// At most `max_chars` characters of `field`, followed by "…" when it was
// longer: for quoting a piece of a file in a message box, which must stay
// readable (and quick to lay out) whatever the file holds.
QString quote_field(const QString& field, int max_chars = 60);
