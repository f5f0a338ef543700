// The CSV form of a one-axis correction table: lines of two numbers read
// and written as they stand, and texts and files that are refused whole.
#include <doctest/doctest.h>

#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "model/one_axis_correction_csv.h"
#include "support/file_bytes.h"

namespace {

using Rows = std::vector<OneAxisCsvRow>;

// n lines "i,-i".
QString numbered_rows(size_t n) {
    QString text;
    // Row i is written "i,-i", so row 0 is "0,-0", which the reader accepts.
    for (size_t i = 0; i < n; ++i)
        text += QString("%1,-%1\n").arg(i);
    return text;
}

} // namespace

TEST_CASE("the reader takes lines of two numbers, the writer gives them back") {
    struct Row {
        const char* name;
        const char* csv;
        Rows rows;
        const char* written;
    };
    // Cells stay text, so "-.5" and "5." come back unchanged. Blanks around fields and lines are
    // trimmed, CR LF becomes LF, and each written row ends with a line feed even when the input's
    // last did not.
    const Row cases[] = {
        {"three rows", "1,2\n3,4\n5,6\n", {{"1", "2"}, {"3", "4"}, {"5", "6"}}, "1,2\n3,4\n5,6\n"},
        {"CR LF, blanks around a line and a field, no last line feed",
         " 1,2 \r\n3.5, -4\r\n5\t,6",
         {{"1", "2"}, {"3.5", "-4"}, {"5", "6"}},
         "1,2\n3.5,-4\n5,6\n"},
        {"blank lines are skipped",
         "\n7,8\n \t\n\r\n-.5,5.\n\n",
         {{"7", "8"}, {"-.5", "5."}},
         "7,8\n-.5,5.\n"},
        {"an empty text", "", {}, ""},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        const OneAxisCsvRead read = OneAxisCorrectionCsv::read(QString::fromUtf8(r.csv));
        // An empty error string marks success.
        CHECK(read.error == "");
        CHECK(read.rows == r.rows);
        CHECK(OneAxisCorrectionCsv::write(read.rows) == r.written);
    }
}

TEST_CASE("the reader refuses a whole text for one line that is not two numbers") {
    // A 401-digit number, far beyond the largest double of about 1.8e308.
    const std::string huge = "1" + std::string(400, '0');
    struct Row {
        const char* name;
        std::string csv;
        std::string error;
    };
    // Any bad line empties the result, even after good ones. The quoted line is cut to 60
    // characters followed by a UTF-8 ellipsis. A number only counts if it is an optional minus,
    // then digits with at most one point. A number too large for a double gets its own message.
    const Row cases[] = {
        {"a word in a cell", "0,0\n100,abc\nfoo\n", "line 2 is not two numbers: \"100,abc\""},
        {"one field", "0,0\n5\n", "line 2 is not two numbers: \"5\""},
        {"three fields", "1,2,3\n", "line 1 is not two numbers: \"1,2,3\""},
        {"an empty cell", "1,2\n,5\n", "line 2 is not two numbers: \",5\""},
        {"only a comma", ",\n", "line 1 is not two numbers: \",\""},
        {"a sign inside", "1-2,5\n", "line 1 is not two numbers: \"1-2,5\""},
        {"a lone sign", "-,5\n", "line 1 is not two numbers: \"-,5\""},
        {"two points", "1.2.3,5\n", "line 1 is not two numbers: \"1.2.3,5\""},
        {"an exponent", "1e3,5\n", "line 1 is not two numbers: \"1e3,5\""},
        {"a blank inside a number", "1,2 5\n", "line 1 is not two numbers: \"1,2 5\""},
        {"a number no double holds", "1," + huge + "\n",
         "line 1: \"" + huge.substr(0, 60) + "\xE2\x80\xA6\" is too large a number"},
        {"a long line is quoted cut", "1,2\n" + std::string(1000, 'x'),
         "line 2 is not two numbers: \"" + std::string(60, 'x') + "\xE2\x80\xA6\""},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        const OneAxisCsvRead read = OneAxisCorrectionCsv::read(QString::fromStdString(r.csv));
        CHECK(read.error == r.error);
        CHECK(read.rows.empty());
    }
}

TEST_CASE("a cell text is a number when the table can send it as one") {
    // is_number refuses what the reader refuses above: exponents, inner blanks, hex, signs inside,
    // lone signs and points without a digit.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},    {"-12.5", true}, {".5", true},    {"5.", true},
        {"", false},    {"-", false},    {".", false},    {"1-2", false},
        {"1e3", false}, {" 2", false},   {"0x10", false}, {"1..2", false},
    };
    for (const auto& [text, number] : cases) {
        CAPTURE(text);
        CHECK(OneAxisCorrectionCsv::is_number(text) == number);
    }
    // Four hundred nines fit the grammar but no double, so they are not a number.
    CHECK_FALSE(OneAxisCorrectionCsv::is_number(QString(400, '9')));
}

TEST_CASE("the reader refuses a text of more rows than the limit, whatever else it holds") {
    const size_t limit = OneAxisCorrectionCsv::max_rows;
    struct Row {
        const char* name;
        QString text;
        size_t rows; // 0 with an error
    };
    // Only non-blank rows count toward max_rows, and one row over refuses everything, so no rows
    // are returned.
    const Row cases[] = {
        {"exactly the limit", numbered_rows(limit), limit},
        {"blank lines do not count", numbered_rows(limit) + QString(3 * limit, '\n'), limit},
        {"one row more", numbered_rows(limit) + "1,2", 0},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        const OneAxisCsvRead read = OneAxisCorrectionCsv::read(r.text);
        CHECK(read.rows.size() == r.rows);
        CHECK(read.error ==
              (r.rows ? "" : "the table has more than " + std::to_string(limit) + " rows"));
    }
}

TEST_CASE("files: read whole within the byte limit, written whole, refused with a reason") {
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    // max_file_bytes bounds the whole file, blank lines included.
    const qint64 limit = OneAxisCorrectionCsv::max_file_bytes;
    const auto quoted = [](const QString& path) { return "'" + path.toStdString() + "'"; };

    // A file at the limit: one row, then blank lines up to the last byte.
    const QByteArray at_limit = QByteArray("1,2\n") + QByteArray(int(limit) - 4, '\n');
    const QString fifo = dir.filePath("fifo.csv");
    // A named pipe: opening it for reading would wait for a writer, so read_file must refuse it by
    // file type, as it does /dev/zero.
    REQUIRE(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    QByteArray many;
    // i runs from 0 to max_rows inclusive, which gives max_rows + 1 rows, one over the limit.
    for (size_t i = 0; i <= OneAxisCorrectionCsv::max_rows; ++i)
        many += "5,5\n";
    struct Row {
        const char* name;
        QString path;
        QByteArray bytes; // written first unless empty
        Rows rows;
        std::string error;
    };
    // File errors quote the path in single quotes, and encoding errors carry it too, while line
    // errors do not. The NUL sits at byte offset 4 after "1,2\n", and the bad byte at offset 7
    // after "1,2\n3,4".
    const Row cases[] = {
        {"a table",
         dir.filePath("a.csv"),
         "0,-0.5\r\n10,10.25\r\n",
         {{"0", "-0.5"}, {"10", "10.25"}},
         ""},
        // The mark a spreadsheet writes first is no part of the first point.
        {"UTF-8 with a byte-order mark",
         dir.filePath("bom.csv"),
         "\xEF\xBB\xBF"
         "1,2\n",
         {{"1", "2"}},
         ""},
        {"exactly the byte limit", dir.filePath("at.csv"), at_limit, {{"1", "2"}}, ""},
        {"oversized",
         dir.filePath("over.csv"),
         at_limit + "\n",
         {},
         quoted(dir.filePath("over.csv")) + " is larger than " + std::to_string(limit) + " bytes"},
        // Neither is opened: a read would never end, or wait for a writer.
        {"a device without an end", "/dev/zero", {}, {}, "'/dev/zero' is not a regular file"},
        {"a FIFO", fifo, {}, {}, quoted(fifo) + " is not a regular file"},
        {"malformed line",
         dir.filePath("bad.csv"),
         "0,0\n100,abc\nfoo\n",
         {},
         "line 2 is not two numbers: \"100,abc\""},
        {"bad value",
         dir.filePath("value.csv"),
         "0,0\n1-2,3\n",
         {},
         "line 2 is not two numbers: \"1-2,3\""},
        {"too many rows",
         dir.filePath("many.csv"),
         many,
         {},
         "the table has more than " + std::to_string(OneAxisCorrectionCsv::max_rows) + " rows"},
        // Damaged by a failed copy: refused whole, not read up to the NUL.
        {"a NUL byte",
         dir.filePath("nul.csv"),
         QByteArray("1,2\n\0\0\n3,4\n", 11),
         {},
         quoted(dir.filePath("nul.csv")) + ": the text holds a NUL byte at offset 4"},
        {"not UTF-8",
         dir.filePath("latin1.csv"),
         "1,2\n3,4\xE9\n",
         {},
         quoted(dir.filePath("latin1.csv")) + ": the text is not UTF-8 (offset 7)"},
        {"no such file",
         dir.filePath("missing.csv"),
         {},
         {},
         quoted(dir.filePath("missing.csv")) + " does not exist"},
        {"a folder", dir.path(), {}, {}, quoted(dir.path()) + " is a folder"},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        // Cases without bytes use the path as it already is: missing, a folder, a device or the
        // FIFO.
        if (!r.bytes.isEmpty())
            write_bytes(r.path, r.bytes);
        const OneAxisCsvRead read = OneAxisCorrectionCsv::read_file(r.path);
        CHECK(read.error == r.error);
        CHECK(read.rows == r.rows);
    }

    // Writing replaces a longer file whole, and reads back as written.
    const QString path = dir.filePath("out.csv");
    // A longer file comes first, so a leftover "9,9" tail would show that write_file did not
    // replace it whole.
    write_bytes(path, "9,9\n9,9\n9,9\n9,9\n");
    const Rows rows{{"1", "2"}, {"3.5", "-4"}};
    // write_file returns an empty string on success, otherwise a short reason.
    CHECK(OneAxisCorrectionCsv::write_file(path, rows) == "");
    CHECK(file_bytes(path) == "1,2\n3.5,-4\n");
    CHECK(OneAxisCorrectionCsv::read_file(path).rows == rows);

    // A path under a missing folder cannot be opened, and /dev/full opens but refuses every write.
    CHECK(OneAxisCorrectionCsv::write_file(dir.filePath("missing/out.csv"), rows) == "cannot open");
    CHECK(OneAxisCorrectionCsv::write_file("/dev/full", rows) == "cannot write");
}
