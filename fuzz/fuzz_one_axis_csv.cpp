// The one-axis correction table's CSV reader on arbitrary text (the bytes
// read as UTF-8), and its writer on what the reader found.
//  - A read either gives rows and no error, or an error and no rows; never
//    more than max_rows rows.
//  - What the writer makes of the rows reads back to the same rows: a
//    field never holds a comma or a line feed, the first never starts and
//    the second never ends with white space.
#include <cstdint>
#include <cstddef>

#include <QByteArray>
#include <QString>

#include "model/one_axis_correction_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    const OneAxisCsvRead read = OneAxisCorrectionCsv::read(text);
    if (!read.error.empty() && !read.rows.empty())
        __builtin_trap();
    if (read.rows.size() > OneAxisCorrectionCsv::max_rows)
        __builtin_trap();
    const OneAxisCsvRead again = OneAxisCorrectionCsv::read(OneAxisCorrectionCsv::write(read.rows));
    if (!again.error.empty() || again.rows != read.rows)
        __builtin_trap();
    return 0;
}
