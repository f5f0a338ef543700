/*
 * Declares the simulator's daemon and task-manager command-line options from one table, and turns
 * their parsed values into settings on a SimHost. addDaemonOptions must run on the parser before
 * it parses; applyDaemonOptions then reads the options in this order: the ports, the task-manager
 * faults, the poll mode, the frame faults and the connection switches. It stops at the first
 * unusable value with *error set, and settings applied before that point stay applied. The
 * task-manager faults are set on the primary server and then copied to the fallback, so the two
 * answer alike and differ only in whether they listen.
 */
#include "daemon_options.h"

#include "SimHost.h"

#include <QCommandLineParser>

namespace sim {

namespace {

// One table row. A null defaultValue leaves the option without a default, so its value reads as an
// empty string when the option is not given.
struct Option {
    const char* name;
    const char* help;
    const char* valueName; // null: a switch
    const char* defaultValue;
};

// Each row becomes one parser option. Rows with a default, such as the ports and the two mode
// words, are read even when not given; the others are read only when set, or fall back to an empty
// value.
const Option kOptions[] = {
    {"daemon-port", "Service daemon frame port (0: any free port).", "port", "27015"},
    {"task-port", "Task-manager line port.", "port", "15129"},
    {"task-fallback-port", "Task-manager fallback line port.", "port", "5000"},
    {"task-listen", "Task-manager ports listened on: primary, fallback or both.", "which", "both"},
    {"task-version", "Reply line to \"api_version\" (\\r gives a CR LF ending).", "text", nullptr},
    {"task-silent", "Task manager: answer no command.", nullptr, nullptr},
    {"task-long-replies", "Task manager: pad reply lines with blanks to this many bytes.", "bytes",
     nullptr},
    {"task-close-mid-reply", "Task manager: close halfway through replies to matching commands.",
     "regex", nullptr},
    {"daemon-polls", "Answer GET_APPS_INFO polls: all, none, or at most one per this many ms.",
     "mode", "all"},
    {"daemon-fault-code", "Frame faults hit only replies to requests with this command code.",
     "code", nullptr},
    {"daemon-fault-count", "Frame faults hit only this many replies.", "n", nullptr},
    {"daemon-split-at", "Write reply frames in pieces ending at these offsets (comma-separated).",
     "offsets", nullptr},
    {"daemon-byte-by-byte", "Write reply frames one byte per piece.", nullptr, nullptr},
    {"daemon-chunk", "Write reply frames in pieces of this size.", "bytes", nullptr},
    {"daemon-piece-gap", "Pause between the pieces of a reply frame.", "ms", nullptr},
    {"daemon-merge", "Hold each reply frame and write it with the next in one write.", nullptr,
     nullptr},
    {"daemon-close-mid-frame", "Write only this many bytes of a reply frame, then close.", "bytes",
     nullptr},
    {"daemon-close-after", "Close a connection after this many reply frames.", "n", nullptr},
    {"daemon-no-reply", "Answer no request frame.", nullptr, nullptr},
    {"daemon-garbage", "Bytes (hex) written before each reply frame.", "hex", nullptr},
    {"daemon-preamble", "Preamble (hex, 32-bit) of reply frames instead of the request's.", "hex",
     nullptr},
    {"daemon-zero-size", "Reply headers announce a size of 0.", nullptr, nullptr},
    {"daemon-announce-size", "Reply headers announce this payload size (the payload stays).",
     "bytes", nullptr},
    {"daemon-bad-crc", "Reply headers carry a wrong CRC.", nullptr, nullptr},
    {"daemon-raw-payload", "Reply payload (hex) sent instead of the built one.", "hex", nullptr},
    {"daemon-short-apps-list", "Send the application list unpadded, under 32 bytes.", nullptr,
     nullptr},
    {"daemon-set-config-status", "Status byte of SET_CONFIG replies (non-zero: not saved).",
     "status", nullptr},
};

// A row with a value name takes a value, and a default is installed only when it is non-null.
QCommandLineOption toOption(const Option& o) {
    QCommandLineOption opt(QString::fromLatin1(o.name), QString::fromLatin1(o.help));
    if (o.valueName)
        opt.setValueName(QString::fromLatin1(o.valueName));
    if (o.defaultValue)
        opt.setDefaultValue(QString::fromLatin1(o.defaultValue));
    return opt;
}

// Reads a number option; false with *error set when it is not one.
bool number(const QCommandLineParser& p, const char* name, qlonglong min, qlonglong max, int base,
            qlonglong* out, QString* error) {
    const QString text = p.value(QString::fromLatin1(name));
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, base);
    // Base and range are checked together. For "daemon-port" with the text "70000", the range 0 to
    // 65535 refuses it, and the message names the option, the text and both bounds.
    if (!ok || v < min || v > max) {
        *error = QStringLiteral("--%1: \"%2\" is not a number from %3 to %4")
                     .arg(QLatin1String(name), text)
                     .arg(min)
                     .arg(max);
        return false;
    }
    *out = v;
    return true;
}

} // namespace

// Must be called before the parser processes the arguments, since applyDaemonOptions asks the
// parser for every option in the table.
void addDaemonOptions(QCommandLineParser& parser) {
    for (const Option& o : kOptions)
        parser.addOption(toOption(o));
}

bool applyDaemonOptions(const QCommandLineParser& p, SimHost& host, QString* error) {
    auto set = [&](const char* name) { return p.isSet(QString::fromLatin1(name)); };
    auto text = [&](const char* name) { return p.value(QString::fromLatin1(name)); };
    // Shared by every number read below; each read overwrites it before it is used.
    qlonglong v = 0;
    auto port = [&](const char* name, SimServer& s) {
        if (!number(p, name, 0, 65535, 10, &v, error))
            return false;
        s.setPort(quint16(v));
        return true;
    };
    // The ports are checked in this order and the first bad one stops everything; a port of 0 is
    // accepted and passed on as it is.
    if (!port("daemon-port", host.daemon()) || !port("task-port", host.taskManager()) ||
        !port("task-fallback-port", host.taskManagerFallback()))
        return false;

    const QString listen = text("task-listen");
    if (listen != QLatin1String("primary") && listen != QLatin1String("fallback") &&
        listen != QLatin1String("both")) {
        *error =
            QStringLiteral("--task-listen: \"%1\" is not primary, fallback or both").arg(listen);
        return false;
    }
    host.taskManager().changeFaults([&](Faults& f) {
        // Listen trace: "primary" keeps the primary on and turns the fallback off at the second
        // edit, "fallback" does the reverse, and "both" leaves both on.
        f.listen = listen != QLatin1String("fallback");
        if (set("task-silent"))
            f.silent = QRegularExpression(QStringLiteral("."));
        // Without the option the value is an empty string, which toInt turns into 0.
        f.longReplyBytes = text("task-long-replies").toInt();
        if (set("task-close-mid-reply"))
            f.closeMidReply = QRegularExpression(text("task-close-mid-reply"));
    });
    // Read back after the edit, so the fallback copies every primary fault and then changes only
    // its listen flag.
    const Faults primary = host.taskManager().faults();
    host.taskManagerFallback().changeFaults([&](Faults& f) {
        f = primary;
        f.listen = listen != QLatin1String("primary");
    });
    if (set("task-version")) {
        QByteArray version = text("task-version").toUtf8();
        // The two characters backslash and r in the text become one CR byte.
        version.replace("\\r", "\r");
        host.model().daemon().edit([&](DaemonModel& m) { m.apiVersion = version; });
    }

    // A word other than "all" or "none" must be an interval in ms from 0 to 3600000; with "250",
    // at most one poll per 250 ms is answered.
    const QString polls = text("daemon-polls");
    if (polls == QLatin1String("all")) {
        host.daemon().setPollMode(PollMode::All);
    } else if (polls == QLatin1String("none")) {
        host.daemon().setPollMode(PollMode::None);
    } else {
        if (!number(p, "daemon-polls", 0, 3600000, 10, &v, error))
            return false;
        host.daemon().setPollMode(PollMode::Interval, int(v));
    }

    DaemonFaults f;
    // An option that is not set leaves its field at the DaemonFaults default, such as -1 for the
    // target code and the count.
    auto count = [&](const char* name, int* out) {
        if (!set(name))
            return true;
        if (!number(p, name, 0, 1 << 30, 10, &v, error))
            return false;
        *out = int(v);
        return true;
    };
    auto hex = [&](const char* name, QByteArray* out) {
        const QByteArray h = text(name).toLatin1();
        *out = QByteArray::fromHex(h);
        // The text is checked by a round trip: "0AFF" decodes and re-encodes to "0aff", which
        // matches its lowercased form, while "0A ff" re-encodes to "0aff" and is refused.
        if (out->toHex() != h.toLower()) {
            *error = QStringLiteral("--%1: \"%2\" is not hexadecimal bytes")
                         .arg(QLatin1String(name), text(name));
            return false;
        }
        return true;
    };
    // Each count may run from 0 to 2^30. An unset one keeps its default, so chunkSize stays 0 (the
    // whole frame) and closeMidFrameAt stays -1.
    if (!count("daemon-fault-code", &f.targetCode) || !count("daemon-fault-count", &f.count) ||
        !count("daemon-chunk", &f.chunkSize) ||
        !count("daemon-close-mid-frame", &f.closeMidFrameAt))
        return false;
    // Empty parts are skipped, so "4,,9" gives offsets 4 and 9; any other part that is not a
    // number stops with an error.
    for (const QString& at : text("daemon-split-at").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        f.splitAt.append(at.toInt(&ok));
        if (!ok) {
            *error = QStringLiteral("--daemon-split-at: \"%1\" is not a number").arg(at);
            return false;
        }
    }
    f.byteByByte = set("daemon-byte-by-byte");
    f.mergeWithNext = set("daemon-merge");
    f.noReply = set("daemon-no-reply");
    f.zeroSize = set("daemon-zero-size");
    f.badCrc = set("daemon-bad-crc");
    f.shortAppsList = set("daemon-short-apps-list");
    if (set("daemon-garbage") && !hex("daemon-garbage", &f.garbageBefore))
        return false;
    // Decoded into a plain byte array because rawPayload is optional; it becomes set only when
    // this option is given.
    if (set("daemon-raw-payload")) {
        QByteArray raw;
        if (!hex("daemon-raw-payload", &raw))
            return false;
        f.rawPayload = raw;
    }
    if (set("daemon-announce-size")) {
        // The whole unsigned 32-bit range is allowed.
        if (!number(p, "daemon-announce-size", 0, 0xFFFFFFFFLL, 10, &v, error))
            return false;
        f.announcedSize = quint32(v);
    }
    if (set("daemon-preamble")) {
        // Read in base 16, so "1F" gives 31.
        if (!number(p, "daemon-preamble", 0, 0xFFFFFFFFLL, 16, &v, error))
            return false;
        f.preamble = quint32(v);
    }
    // All frame faults are installed at once; their target code and count decide which replies
    // they hit.
    host.daemon().setFrameFaults(f);

    // Stays -1 when the option is absent, which the server takes as never closing.
    int n = -1;
    if (!count("daemon-close-after", &n))
        return false;
    host.daemon().setCloseAfterFrames(n);
    // Reuses n. Without the option the server keeps its default gap.
    if (set("daemon-piece-gap")) {
        if (!count("daemon-piece-gap", &n))
            return false;
        host.daemon().setPieceGap(n);
    }
    // Any value from 0 to 255 is accepted; only 0 lets SET_CONFIG store its text.
    if (set("daemon-set-config-status")) {
        if (!number(p, "daemon-set-config-status", 0, 255, 10, &v, error))
            return false;
        host.daemon().setSetConfigStatus(quint8(v));
    }
    return true;
}

} // namespace sim
