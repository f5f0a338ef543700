/*
 * Parses the daemon's reply payloads. splitReply cuts a payload into per-command blocks, and each
 * read function decodes one block through a Reader that refuses any read past its block's end.
 * Each reader stops at the first malformed field, writes a reason into *problem when a pointer is
 * given, and returns nothing. readLogs also drops, without failing, files whose names are unsafe
 * or whose data does not unpack. unpackFile inflates one log under a size cap, and the two JSON
 * functions read or vet an application list.
 */
#include "daemon_reply.h"

#include <algorithm>
#include <exception>

#include <zlib.h>

#include <vyrn/vtree/json.h>
#include <vyrn/vtree/vtree.h>

namespace daemon_reply {

namespace {

// A bounds-checked cursor over one block.
class Reader {
public:
    // _end is fixed at construction. Every read checks left() against it first, so a failed read
    // leaves the cursor where it was.
    Reader(const uint8_t* data, size_t size) : _p(data), _end(data + size) {}

    size_t left() const { return size_t(_end - _p); }
    const uint8_t* here() const { return _p; }

    bool skip(size_t n) {
        if (left() < n)
            return false;
        _p += n;
        return true;
    }
    // Assembles sizeof(T) bytes lowest first: the bytes 0x34 0x12 read into a uint16_t give
    // 0x1234.
    template <typename T> bool le(T& v) {
        if (left() < sizeof(T))
            return false;
        v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v = T(v | T(T(_p[i]) << (8 * i)));
        _p += sizeof(T);
        return true;
    }
    // Bytes up to a zero byte, which is passed over.
    bool cstring(QByteArray& out) {
        // With no zero byte before the end, out and the cursor stay unchanged and false is
        // returned.
        for (const uint8_t* q = _p; q < _end; ++q)
            if (*q == 0) {
                out = QByteArray(reinterpret_cast<const char*>(_p), int(q - _p));
                _p = q + 1;
                return true;
            }
        return false;
    }

private:
    const uint8_t* _p;
    const uint8_t* _end;
};

// Stores the reason in *problem when a pointer is given, and returns an empty optional of the
// caller's result type.
template <typename T> std::optional<T> fail(std::string* problem, std::string why) {
    if (problem)
        *problem = std::move(why);
    return std::nullopt;
}

} // namespace

std::vector<Block> splitReply(const uint8_t* data, size_t size, std::string* problem) {
    std::vector<Block> blocks;
    Reader r(data, size);
    uint8_t direction = 0, n = 0;
    if (!r.le(direction) || !r.le(n)) {
        if (problem)
            *problem = "reply shorter than its count";
        return blocks;
    }
    // A request payload yields no blocks and leaves *problem untouched.
    if (direction != 0)
        return blocks;
    // The code and length tables are read through their own cursors while r jumps past both to the
    // first argument block. With n = 3, that block starts at byte 2 + 6 + 12 = 20.
    Reader codes(r.here(), r.left());
    if (!r.skip(2 * size_t(n))) {
        if (problem)
            *problem = "command codes run past the reply";
        return blocks;
    }
    Reader lengths(r.here(), r.left());
    if (!r.skip(4 * size_t(n))) {
        if (problem)
            *problem = "block lengths run past the reply";
        return blocks;
    }
    for (unsigned i = 0; i < n; ++i) {
        Block b;
        // These reads are unchecked because the two skips above proved that both tables hold n
        // entries.
        codes.le(b.code);
        lengths.le(b.size);
        b.data = r.here();
        if (!r.skip(b.size)) {
            if (problem)
                *problem = "block " + std::to_string(i) + " (command " + std::to_string(b.code) +
                           ", " + std::to_string(b.size) + " bytes) runs past the reply";
            // Blocks already pushed stay in the result, so the caller gets every block before the
            // bad one.
            break;
        }
        blocks.push_back(b);
    }
    return blocks;
}

std::optional<AppsState> readAppsState(const Block& b, std::string* problem) {
    Reader r(b.data, b.size);
    AppsState s;
    uint8_t m = 0;
    // There are two leading bytes: the record count m, then the manager's error.
    if (!r.le(m) || !r.le(s.managerError))
        return fail<AppsState>(problem, "application states: block shorter than 2 bytes");
    // A block of exactly two bytes carries no records, so hasRecords stays false and m is ignored.
    if (b.size < 3)
        return s; // the manager's error alone
    // Each record is 1 + 1 + 1 + 4 (pid) + 8 (uptime) = 15 bytes, so m = 2 needs 30 bytes after
    // the first two. Bytes beyond the records are ignored.
    if (r.left() < 15 * size_t(m))
        return fail<AppsState>(problem, "application states: " + std::to_string(m) +
                                            " records do not fit " + std::to_string(b.size) +
                                            " bytes");
    s.hasRecords = true;
    s.apps.resize(m);
    for (AppState& a : s.apps) {
        uint8_t running = 0, ok = 0, err = 0;
        // These reads cannot fail, because the size check above covers all m records.
        r.le(running);
        r.le(ok);
        r.le(err);
        r.le(a.pid);
        r.le(a.uptime);
        a.running = running != 0;
        a.successfulRun = ok != 0;
        a.error = int8_t(err);
    }
    return s;
}

std::optional<ConfigFile> readConfig(const Block& b, std::string* problem) {
    Reader r(b.data, b.size);
    ConfigFile c;
    if (!r.le(c.files))
        return fail<ConfigFile>(problem, "configuration: empty block");
    // No files means no text follows, so the rest of the block is not read.
    if (c.files == 0)
        return c;
    uint32_t length = 0;
    // The header is a 32-bit text length, then four bytes that are passed over unread.
    if (!r.le(length) || !r.skip(4))
        return fail<ConfigFile>(problem, "configuration: block shorter than its header");
    if (r.left() < length)
        return fail<ConfigFile>(problem, "configuration: text of " + std::to_string(length) +
                                             " bytes runs past its block");
    c.text = QByteArray(reinterpret_cast<const char*>(r.here()), int(length));
    return c;
}

// Control characters are refused first. Backslashes then become slashes, so "a\..\b" splits into
// "a", "..", "b" and is refused. A part such as "..a" or "..." passes, since only an exact ".." is
// refused.
bool isSafeLogName(const QString& name) {
    for (const QChar ch : name)
        if (ch.category() == QChar::Other_Control)
            return false;
    QString unified = name;
    unified.replace('\\', '/');
    for (const QString& part : unified.split('/'))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

std::optional<QByteArray> unpackFile(const uint8_t* data, size_t size, size_t maxSize) {
    if (size < 4)
        return std::nullopt;
    // The length prefix is big-endian, unlike the rest of the protocol: the bytes 00 00 01 00
    // announce 256.
    const size_t announced =
        size_t(data[0]) << 24 | size_t(data[1]) << 16 | size_t(data[2]) << 8 | size_t(data[3]);
    // zlib packs at most 1032 bytes into one: a larger announcement is a lie,
    // and would only make us reserve memory for nothing.
    if (announced > maxSize || announced > (size - 4) * 1032 + 64)
        return std::nullopt;
    // The array is sized to the announcement up front and truncated to what was really produced at
    // the end.
    QByteArray out(int(announced), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = const_cast<Bytef*>(data + 4);
    z.avail_in = uInt(size - 4);
    // One byte of room beyond the announced size shows a stream that holds
    // more than it said.
    unsigned char over = 0;
    // When nothing is announced, any output lands in the spare byte and makes produced 1, which is
    // refused below.
    z.next_out = announced ? reinterpret_cast<Bytef*>(out.data()) : &over;
    z.avail_out = announced ? uInt(announced) : 1;
    int rc = inflate(&z, Z_FINISH);
    // The output buffer filled exactly. One more call, with only the spare byte as room, tells a
    // stream that ends here (produced stays equal to announced) from one that still holds data.
    if (rc == Z_BUF_ERROR && announced && z.avail_out == 0) {
        z.next_out = &over;
        z.avail_out = 1;
        rc = inflate(&z, Z_FINISH);
    }
    const size_t produced = size_t(z.total_out);
    inflateEnd(&z);
    // Any result short of a finished stream, including truncated input, is refused. A stream that
    // yields fewer bytes than announced is accepted.
    if (rc != Z_STREAM_END || produced > announced)
        return std::nullopt;
    out.truncate(int(produced));
    return out;
}

std::optional<Logs> readLogs(const Block& b, std::string* problem) {
    Reader r(b.data, b.size);
    uint8_t n = 0;
    // The layout is: a count n, n bytes passed over, n 32-bit packed lengths, n zero-ended names,
    // then the n packed files in that order.
    if (!r.le(n) || !r.skip(n))
        return fail<Logs>(problem, "logs: block shorter than its count");
    std::vector<uint32_t> packed(n);
    for (uint32_t& len : packed)
        if (!r.le(len))
            return fail<Logs>(problem, "logs: lengths run past the block");
    std::vector<QByteArray> names(n);
    for (QByteArray& name : names)
        if (!r.cstring(name))
            return fail<Logs>(problem, "logs: a name without its ending zero byte");
    Logs logs;
    size_t unpackedTotal = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t* blob = r.here();
        // The file's bytes are skipped before any check, so the next file starts at the right
        // place even when this one is dropped.
        if (!r.skip(packed[i]))
            return fail<Logs>(problem, "logs: file " + std::to_string(i) + " of " +
                                           std::to_string(packed[i]) +
                                           " bytes runs past the block");
        // Empty files, like failed or empty unpacks below, leave no trace in the result.
        if (packed[i] == 0)
            continue;
        const QString name = QString::fromUtf8(names[i]);
        if (!isSafeLogName(name)) {
            logs.unsafeNames << name;
            continue;
        }
        const std::optional<QByteArray> text =
            unpackFile(blob, packed[i], std::min(MaxLogSize, MaxLogsTotal - unpackedTotal));
        if (!text || text->isEmpty())
            continue;
        unpackedTotal += size_t(text->size());
        // The text ends at its first zero byte.
        logs.logs << QString::fromUtf8(text->constData(),
                                       int(qstrnlen(text->constData(), uint(text->size()))));
        logs.paths << name;
    }
    return logs;
}

QVector<QString> parseAppsList(const QByteArray& text, std::string* problem) {
    QVector<QString> names;
    vyrn::vtree tree;
    // A parse failure sets *problem and gives no names. A missing or non-list "apps" also gives no
    // names but leaves *problem untouched.
    try {
        tree = vyrn::json::parse(text.toStdString());
    } catch (const std::exception& e) {
        if (problem)
            *problem = e.what();
        return names;
    }
    const vyrn::vtree* apps = tree.member("apps");
    if (!apps || !apps->is_list())
        return names;
    for (const vyrn::vtree& app : apps->unsafe_list_const()) {
        const vyrn::vtree* name = app.member("name");
        // An element without a string name still takes a slot, so indexes match the list's
        // elements.
        names << (name && name->is_string()
                      ? QString::fromStdString(std::string(name->unsafe_string_const()))
                      : QString());
    }
    return names;
}

std::string appsListRefusal(const QByteArray& text, QVector<QString>* names) {
    vyrn::vtree tree;
    try {
        // Read in place: the array ends with a NUL, and holds none before.
        if (text.contains('\0'))
            return "it is not JSON (a NUL byte)";
        tree = vyrn::json::parse(text.constData());
    } catch (const std::exception& e) {
        return std::string("it is not JSON (") + e.what() + ")";
    }
    const vyrn::vtree* apps = tree.member("apps");
    if (!apps || !apps->is_list())
        return "it has no list under \"apps\"";
    const auto& list = apps->unsafe_list_const();
    if (list.empty())
        return "its list under \"apps\" is empty";
    // n counts from 1, so the first element is reported as element 1.
    size_t n = 0;
    for (const vyrn::vtree& app : list) {
        ++n;
        const vyrn::vtree* name = app.member("name");
        if (!name || !name->is_string() || name->unsafe_string_const().empty())
            return "element " + std::to_string(n) + " of \"apps\" has no name";
    }
    if (names) {
        names->clear();
        // The member accesses here cannot miss, because the loop above returned unless every
        // element had a non-empty string name.
        for (const vyrn::vtree& app : list)
            *names << QString::fromStdString(
                std::string(app.member("name")->unsafe_string_const()));
    }
    // An empty string means the text is accepted.
    return {};
}

} // namespace daemon_reply
