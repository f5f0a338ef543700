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
    // The longest reply line that carries a table of max_rows rows: two
    // numbers a row, each at most 31 characters (the longest number the
    // JSON reader takes) and its separator, and room for the rest.
    static constexpr size_t max_reply_bytes = max_rows * 2 * 32 + 4096;

    // A cell text that is a number: digits, at most one '.', an optional
    // leading '-', at least one digit, and a value a double holds ("1e3",
    // " 2", "1-2", "-" and "" are not).
    static bool is_number(const QString& text);

    // The rows of a CSV text, all or none. The text is split at "\n"; a
    // line that is blank (white space only, the last line after the final
    // line end among them) is skipped; every other line must be two numbers
    // (is_number) separated by one ",", with white space allowed around
    // each. The rows keep the two texts without that white space. Errors
    // name the line by its number and quote its text (at most 60
    // characters): "line <n> is not two numbers: \"<text>\"", "line <n>:
    // <text> is too large a number", and "the table has more than
    // <max_rows> rows".
    static OneAxisCsvRead read(const QString& text);
    // "point,value\n" for every row, in order; empty for no rows.
    static QString write(const std::vector<OneAxisCsvRow>& rows);

    // read() of a file the user picked, whole UTF-8 text (a byte-order mark
    // dropped). Refused before anything is read: a folder, a FIFO, a device
    // (read_user_file). Errors are those of read_user_text_file with
    // max_file_bytes (they name the file), then those of read().
    static OneAxisCsvRead read_file(const QString& path);
    // Replaces the file's contents by write(rows), encoded as a text stream
    // does by default. The error "cannot open" when it does not open for
    // writing, "cannot write" when not everything was written; empty on
    // success.
    static std::string write_file(const QString& path, const std::vector<OneAxisCsvRow>& rows);
};
