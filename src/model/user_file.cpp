#include "user_file.h"

#include <climits>
#include <cstring>

#include <QFile>
#include <QFileInfo>

namespace {

std::string quoted_path(const QString& path) {
    return "'" + quote_field(path, 200).toStdString() + "'";
}

} // namespace

bool user_file_did_not_open(vyrn::user_file_error kind) {
    return kind == vyrn::user_file_error::not_found || kind == vyrn::user_file_error::cannot_open;
}

std::string user_file_system_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string user_file_refusal(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return quoted_path(path) + " does not exist";
    if (info.isDir())
        return quoted_path(path) + " is a folder";
    if (!info.isFile())
        return quoted_path(path) + " is not a regular file";
    return {};
}

UserFileBytes read_user_file(const QString& path, qint64 max_bytes) {
    auto refused = [&path](vyrn::user_file_problem problem) {
        // The text names the path as the user picked it.
        problem.path = path.toStdString();
        return UserFileBytes{{}, problem.text(), problem.kind};
    };
    // A QByteArray holds less than 2 GiB; no caller's bound comes near it.
    const qint64 bound = qBound(qint64(0), max_bytes, qint64(INT_MAX / 2));
    vyrn::user_file file = vyrn::user_file::open(user_file_system_path(path), uint64_t(bound));
    if (!file.ok())
        return refused(file.problem());
    // Read straight into the array that is handed on: a configuration may
    // take tens of megabytes, and every copy of it is another block that size.
    // The size found at the open, and one byte to see the end (or growth).
    QByteArray bytes;
    bytes.resize(int(file.size()) + 1);
    int have = 0;
    for (;;) {
        if (have == bytes.size())
            bytes.resize(have + 65536);
        const int64_t got = file.read(bytes.data() + have, size_t(bytes.size() - have));
        if (got < 0)
            return refused(file.problem());
        if (got == 0)
            break;
        have += int(got);
    }
    bytes.resize(have);
    return {std::move(bytes), {}, vyrn::user_file_error::none};
}

UserFileRead decode_user_text(const QByteArray& bytes) {
    const vyrn::user_file_problem problem =
        vyrn::check_user_text(bytes.constData(), size_t(bytes.size()));
    if (problem)
        return {{}, problem.text(), problem.kind};
    // Qt drops one leading byte-order mark, and only one.
    return {QString::fromUtf8(bytes.constData(), bytes.size()), {}, vyrn::user_file_error::none};
}

std::string user_text_refusal(const QByteArray& bytes) {
    return vyrn::check_user_text(bytes.constData(), size_t(bytes.size())).text();
}

void for_each_user_line(const QByteArray& bytes, const std::function<bool(const QString&)>& f) {
    static const char mark[] = "\xEF\xBB\xBF";
    const char* const text = bytes.constData();
    int from = 0;
    for (;;) {
        int lf = bytes.indexOf('\n', from);
        const bool last = lf < 0;
        if (last)
            lf = bytes.size();
        // Qt drops one mark at the start of what it decodes: a line is given
        // the marks the whole text's decoding would keep.
        QString line;
        int at = from;
        bool drop = from == 0;
        while (lf - at >= 3 && std::memcmp(text + at, mark, 3) == 0) {
            if (drop)
                drop = false;
            else
                line += QChar(0xFEFF);
            at += 3;
        }
        line += QString::fromUtf8(text + at, lf - at);
        if (!f(line) || last)
            return;
        from = lf + 1;
    }
}

UserFileRead read_user_text_file(const QString& path, qint64 max_bytes) {
    UserFileBytes read = read_user_file(path, max_bytes);
    if (!read.error.empty())
        return {{}, std::move(read.error), read.kind};
    UserFileRead text = decode_user_text(read.bytes);
    if (!text.error.empty())
        text.error = quoted_path(path) + ": " + text.error;
    return text;
}

QString quote_field(const QString& field, int max_chars) {
    if (field.size() <= max_chars)
        return field;
    return field.left(max_chars) + QChar(0x2026);
}
