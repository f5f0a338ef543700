// Cuts a receive buffer into records, as the server's lines arrive on the
// command and notification sockets: a record ends at every line feed and at
// every ";", and the terminator belongs to no record.
#pragma once

#include <QByteArray>

namespace link_records {

// Calls on_record(const char* data, int size) for each complete record of buf,
// in order, until one call returns false. Returns how many bytes the records
// handled took, terminators included: the caller drops them from the front
// of its buffer once, after the whole scan. Each byte is looked at once, so a
// buffer that a flood has filled costs its length, not its length times its
// number of records.
template <typename OnRecord> int split_records(const QByteArray& buf, OnRecord&& on_record) {
    const char* const data = buf.constData();
    const int size = buf.size();
    int start = 0;
    for (int i = 0; i < size; ++i) {
        if (data[i] != '\n' && data[i] != ';')
            continue;
        const int begin = start;
        start = i + 1;
        if (!on_record(data + begin, i - begin))
            break;
    }
    return start;
}

} // namespace link_records
