#include "user_file.h"

#include <QFile>
#include <QFileInfo>

#include <vyrn/fprint/fprint.h>

namespace {

std::string quoted_path(const QString& path) {
    return "'" + quote_field(path, 200).toStdString() + "'";
}

// Offset of the first byte that does not start or continue a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points past U+10FFFF
// included), or -1.
qint64 first_invalid_utf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (i + more >= n) // fewer continuation bytes than the lead byte announces
            return i;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k <= more; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        i += more + 1;
    }
    return -1;
}

} // namespace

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
    std::string refusal = user_file_refusal(path);
    if (!refusal.empty())
        return {{}, std::move(refusal)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, "cannot open " + quoted_path(path)};
    // One byte past the limit tells a file at the limit from a larger one
    // without reading the rest of it.
    QByteArray bytes = file.read(max_bytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, "cannot read " + quoted_path(path)};
    if (bytes.size() > max_bytes)
        return {{}, vyrn::format("{} is larger than {} bytes", quoted_path(path), max_bytes)};
    return {std::move(bytes), {}};
}

UserFileRead decode_user_text(const QByteArray& bytes) {
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        return {{}, vyrn::format("the text holds a NUL byte at offset {}", nul)};
    const qint64 bad = first_invalid_utf8(bytes);
    if (bad >= 0)
        return {{}, vyrn::format("the text is not UTF-8 (offset {})", bad)};
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    return {QString::fromUtf8(bytes.constData() + (bom ? 3 : 0), bytes.size() - (bom ? 3 : 0)), {}};
}

UserFileRead read_user_text_file(const QString& path, qint64 max_bytes) {
    UserFileBytes read = read_user_file(path, max_bytes);
    if (!read.error.empty())
        return {{}, std::move(read.error)};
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
