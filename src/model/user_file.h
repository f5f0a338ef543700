// Reading a file that the user picked in a dialog: a correction table, a
// parameter file, a startup script, a configuration. The model's face of the
// one opener of such files (<vyrn/io/user_file.h>): a device (/dev/zero), a
// FIFO or a folder is refused without blocking, a file larger than the
// caller's bound is refused by its size before it is read, and a text
// holding a NUL byte or bytes that are not UTF-8 is refused whole, so that a
// file damaged by a failed copy is never half-read and then sent to a
// machine.
//
//     const UserFileRead read = read_user_text_file(path, 1024 * 1024);
//     if (read.kind != vyrn::user_file_error::none)
//         show_error(read.error);   // nothing read, nothing changes
//
// Library code: nothing here prints; errors come back as a kind (to choose
// a message by) and a text in English that names the file. Any thread.
#pragma once

#include <functional>
#include <string>

#include <QByteArray>
#include <QString>

#include <vyrn/io/user_file.h>

// What a read found: the bytes (or text), or (kind not none, error not
// empty) why there are none.
struct UserFileBytes {
    QByteArray bytes;
    std::string error;
    vyrn::user_file_error kind = vyrn::user_file_error::none;
};

struct UserFileRead {
    QString text;
    std::string error;
    vyrn::user_file_error kind = vyrn::user_file_error::none;
};

// Whether a failure is one the program reports as the file not opening at
// all ("Unable to open file, unknown error."): nothing at the path, or an
// open the system refused.
bool user_file_did_not_open(vyrn::user_file_error kind);

// The name of a path for the system's calls.
std::string user_file_system_path(const QString& path);

// Empty when `path` names a regular file (after following symbolic links),
// else the reason it may not be read: "'<path>' does not exist", "'<path>'
// is a folder", "'<path>' is not a regular file". Does not open the file:
// for the file dialogs, which refuse such a pick at once; whoever then
// reads the file opens it with the opener, which checks again.
std::string user_file_refusal(const QString& path);

// The whole of a regular file of at most `max_bytes` bytes. Errors: those of
// user_file_refusal, "cannot open '<path>'", "cannot read '<path>'",
// "'<path>' is larger than <max_bytes> bytes".
UserFileBytes read_user_file(const QString& path, qint64 max_bytes);

// The text of `bytes` as UTF-8: one leading byte-order mark is dropped, a
// second one stays in the text as U+FEFF (it is not a mark there). Errors:
// "the text holds a NUL byte at offset <n>", "the text is not UTF-8 (offset
// <n>)".
UserFileRead decode_user_text(const QByteArray& bytes);

// What decode_user_text would refuse the bytes for, or empty, without
// building the text: for bytes that are taken as they are (a configuration
// of tens of megabytes is parsed from its bytes).
std::string user_text_refusal(const QByteArray& bytes);

// The lines of the UTF-8 bytes of a text that user_text_refusal passed, one
// at a time, each decoded as decode_user_text decodes it within the whole
// text (one byte-order mark at the text's start dropped, any other kept as
// U+FEFF): f is given each line without its line feed, the piece after the
// last line feed included (empty when the text ends with one), until it
// returns false. Only one line is decoded at a time, so a text of a
// megabyte is never held twice.
void for_each_user_line(const QByteArray& bytes, const std::function<bool(const QString&)>& f);

// read_user_file, then decode_user_text; a decoding error names the file.
UserFileRead read_user_text_file(const QString& path, qint64 max_bytes);

// At most `max_chars` characters of `field`, followed by "…" when it was
// longer: for quoting a piece of a file in a message box, which must stay
// readable (and quick to lay out) whatever the file holds.
QString quote_field(const QString& field, int max_chars = 60);
