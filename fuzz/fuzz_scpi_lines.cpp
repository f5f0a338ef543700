// What the motion server writes on the command and notification sockets, on
// arbitrary bytes. The first byte gives the length L (0 to 7) of a script
// that follows it; the rest is the socket's byte stream, cut into records by
// the client's own record splitter (at every line feed and ";"; a last piece
// without its end stays unread). Record i goes:
//  - with script entry i % L (none: every record a notification) to the reply
//    dispatcher with that query kind queued before it: an identification, a
//    system status, a parameter reply with its device index and name queued,
//    one without them, or none at all; or to the notification path, whose
//    callbacks are a live device's and a live axis's own handlers;
//  - to the reply number readers, which must agree with one another: a
//    reply that must be a number throws exactly when the reader finds none,
//    and a truncated value lies within one of the real it came from. (An
//    integer prefix need not be a real one: "1e999" begins with 1 but its
//    real is out of range.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include "link/Axis.h"
#include "link/Device.h"
#include "link/ScpiClient.h"
#include "quiet_qt_app.h"
#include "link/record_splitter.h"
#include "link/reply_numbers.h"

namespace {

template <typename F> bool throws(F&& read) {
    try {
        read();
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

template <typename T> void check_truncated(std::optional<T> t, std::optional<double> real) {
    if (t &&
        (!real || std::fabs(double(*t) - *real) >= 1.0 || (*t != 0 && (*t < 0) != (*real < 0))))
        __builtin_trap();
}

void check_numbers(const std::string& text) {
    const std::optional<int> i = live::leading_int(text);
    const std::optional<double> r = live::leading_real(text);
    if (throws([&] { live::int_reply(text, "fuzz"); }) != !i)
        __builtin_trap();
    if (throws([&] { live::real_reply(text, "fuzz"); }) != !r)
        __builtin_trap();
    check_truncated(live::truncated_int(r), r);
    check_truncated(live::truncated_int64(r), r);
}

} // namespace

// Reaches the client's reply paths and the live objects' handlers.
struct ScpiLinesProbe {
    static void subscribe(ScpiClient& client, Device& device, Axis& axis) {
        const auto on = [&client](const char* cmd, std::function<void(QStringList)> callback) {
            client.subscribe_notification(QString::fromLatin1(cmd), std::move(callback));
        };
        on("NOT:DEVice0:STATus 1",
           [&device](const QStringList& w) { device.on_status_notification(w); });
        on("NOT:DEV0:POS SMOOTH, 0.000001",
           [&device](const QStringList& w) { device.on_position_notification(w); });
        on("NOT:DEV0:UPOS SMOOTH, 0.000001",
           [&device](const QStringList& w) { device.on_unit_position_notification(w); });
        on("NOT:DEV0:LSWItch 1",
           [&device](const QStringList& w) { device.on_limit_switch_notification(w); });
        on("NOT:AXIS0:UPOSition SMOOTH, 0.000001",
           [&axis](const QStringList& w) { axis.on_position_notification(w); });
        on("NOT:AXIS0:UPOSition:NCOR SMOOTH, 0.000001",
           [&axis](const QStringList& w) { axis.on_position_not_corrected_notification(w); });
        on("NOT:AXIS0:STATus 1", [&axis](const QStringList& w) { axis.on_status_notification(w); });
        on("NOT:AXIS0:STATus:TANDEM:SYNC 1",
           [&axis](const QStringList& w) { axis.on_tandem_notification(w); });
    }

    static void record(ScpiClient& client, const QByteArray& text, int kind, int dev) {
        switch (kind) {
        case 0:
            client.parseReceivedData(text, true);
            return;
        case 1:
            client.queries.enqueue(ScpiQueryId::SYS_IDN);
            break;
        case 2:
            client.queries.enqueue(ScpiQueryId::SYS_STAT);
            break;
        case 3:
            client.devQueryIds.enqueue(dev);
            client.paramQuery.enqueue(QStringLiteral("Pr0.01"));
            client.queries.enqueue(ScpiQueryId::PARAM);
            break;
        case 4:
            client.queries.enqueue(ScpiQueryId::PARAM);
            break;
        default:
            break; // a reply to nothing asked
        }
        client.parseReceivedData(text, false);
    }

    static void forget(ScpiClient& client) {
        client.queries.clear();
        client.devQueryIds.clear();
        client.paramQuery.clear();
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quiet_qt_app("fuzz_scpi_lines");
    static ScpiClient client;
    static Device device(&client, 0, QStringLiteral("D0"), DeviceType::ServoTypeA);
    static Axis axis(&client, 0, "X");
    static const bool subscribed = (ScpiLinesProbe::subscribe(client, device, axis), true);
    (void)subscribed;

    if (size == 0)
        return 0;
    const size_t scriptLength = std::min<size_t>(data[0] % 8, size - 1);
    const uint8_t* script = data + 1;
    const char* stream = reinterpret_cast<const char*>(data + 1 + scriptLength);
    const size_t streamSize = size - 1 - scriptLength;

    // Cut as the client's receive path cuts it.
    const QByteArray bytes = QByteArray::fromRawData(stream, int(streamSize));
    size_t index = 0;
    link_records::split_records(bytes, [&](const char* record, int length) {
        const QByteArray text(record, length);
        const int entry = scriptLength ? script[index % scriptLength] : 0;
        ++index;
        // The device index of a parameter reply: -1 to 41, the table is empty.
        ScpiLinesProbe::record(client, text, entry % 6, entry / 6 - 1);
        check_numbers(text.toStdString());
        return true;
    });
    ScpiLinesProbe::forget(client);
    // The notifications run on the GUI thread, posted there.
    QCoreApplication::processEvents();
    return 0;
}
