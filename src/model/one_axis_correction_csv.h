// The CSV form of a one-axis correction table: one line per row, the row's
// Point text, a comma and its Value text, with no header line. The texts are
// taken and given as they stand in the table's cells, never read as numbers:
// the table decides what a text means, and a file read back shows exactly
// what was written.
//
// No widget is involved: the panel that shows the table hands its cell texts
// to the writer and fills its rows from what the reader returns. Library
// code: nothing here prints; errors come back as texts. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QString>

// One row of the table: its Point and Value texts.
struct OneAxisCsvRow {
    QString point;
    QString value;

    bool operator==(const OneAxisCsvRow& o) const { return point == o.point && value == o.value; }
    bool operator!=(const OneAxisCsvRow& o) const { return !(*this == o); }
};

// What a reader found: the rows, or (error not empty) the reason there are
// none, in which case the rows are empty and the table must stay as it is.
struct OneAxisCsvRead {
    std::vector<OneAxisCsvRow> rows;
    std::string error;
};

class OneAxisCorrectionCsv {
public:
    // Far above any machine's table, low enough that a table of this many
    // rows fills the panel in well under a second. A text or file beyond
    // either limit is refused whole: a cut table sent to a machine would
    // correct part of its travel only.
    static constexpr size_t max_rows = 10000;
    static constexpr qint64 max_file_bytes = 1024 * 1024;

    // The rows of a CSV text. The text is split at "\n" (empty lines kept);
    // every line has the white space at both ends removed and is split at
    // ","; a line of exactly two fields gives a row of those two fields as
    // they are (blanks inside them stay), and every other line is skipped
    // without a word. More than max_rows rows: the error
    // "the table has more than <max_rows> rows".
    static OneAxisCsvRead read(const QString& text);
    // "point,value\n" for every row, in order; empty for no rows.
    static QString write(const std::vector<OneAxisCsvRow>& rows);

    // read() of a file's text, decoded as a text stream does by default (the
    // locale's encoding, or UTF-8/16/32 after a byte-order mark). At most
    // max_file_bytes + 1 bytes are ever read, so that a device or a pipe
    // cannot hold the caller. Errors: "cannot open" (the path does not open
    // for reading, a folder included), "cannot read" (reading failed) and
    // "the file is larger than <max_file_bytes> bytes", besides those of
    // read().
    static OneAxisCsvRead read_file(const QString& path);
    // Replaces the file's contents by write(rows), encoded as a text stream
    // does by default. The error "cannot open" when it does not open for
    // writing, "cannot write" when not everything was written; empty on
    // success.
    static std::string write_file(const QString& path, const std::vector<OneAxisCsvRow>& rows);
};
