// The CSV form of a one-axis correction table: the texts of each row read
// and written as they stand, and files that are refused whole.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "model/one_axis_correction_csv.h"
#include "support/file_bytes.h"

namespace {

using Rows = std::vector<OneAxisCsvRow>;

// n lines "i,-i".
QString numbered_rows(size_t n) {
    QString text;
    for (size_t i = 0; i < n; ++i)
        text += QString("%1,-%1\n").arg(i);
    return text;
}

} // namespace

TEST_CASE("the reader keeps lines of two fields as they are, the writer gives them back") {
    struct Row {
        const char* name;
        const char* csv;
        Rows rows;
        const char* written;
    };
    const Row cases[] = {
        {"three rows", "1,2\n3,4\n5,6\n", {{"1", "2"}, {"3", "4"}, {"5", "6"}}, "1,2\n3,4\n5,6\n"},
        {"CR LF, blanks around a line, no last line feed",
         " 1,2 \r\n3.5,-4\r\n5,6",
         {{"1", "2"}, {"3.5", "-4"}, {"5", "6"}},
         "1,2\n3.5,-4\n5,6\n"},
        {"other field counts are skipped, empty fields are fields",
         "1\n1,2,3\n\n7,8\n,\n",
         {{"7", "8"}, {"", ""}},
         "7,8\n,\n"},
        {"blanks inside a line stay in its fields",
         "1, 2\n a ,b\t\n",
         {{"1", " 2"}, {"a ", "b"}},
         "1, 2\na ,b\n"},
        {"texts are never read as numbers",
         "1e3,0x10\n-,1-2\n",
         {{"1e3", "0x10"}, {"-", "1-2"}},
         "1e3,0x10\n-,1-2\n"},
        {"an empty text", "", {}, ""},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        const OneAxisCsvRead read = OneAxisCorrectionCsv::read(QString::fromUtf8(r.csv));
        CHECK(read.error == "");
        CHECK(read.rows == r.rows);
        CHECK(OneAxisCorrectionCsv::write(read.rows) == r.written);
    }
}

TEST_CASE("the reader refuses a text of more rows than the limit, whatever else it holds") {
    const size_t limit = OneAxisCorrectionCsv::max_rows;
    struct Row {
        const char* name;
        QString text;
        size_t rows; // 0 with an error
    };
    const Row cases[] = {
        {"exactly the limit", numbered_rows(limit), limit},
        {"skipped lines do not count", numbered_rows(limit) + QString(3 * limit, '\n') + "x\n",
         limit},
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

TEST_CASE("files: read within the byte limit, written whole, refused with a reason") {
    QTemporaryDir dir;
    REQUIRE(dir.isValid());
    const qint64 limit = OneAxisCorrectionCsv::max_file_bytes;
    const std::string too_large = "the file is larger than " + std::to_string(limit) + " bytes";

    // A file at the limit: one row, then blank lines up to the last byte.
    const QByteArray at_limit = QByteArray("1,2\n") + QByteArray(int(limit) - 4, '\n');
    struct Row {
        const char* name;
        QString path;
        QByteArray bytes; // written first unless empty
        Rows rows;
        std::string error;
    };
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
        {"one byte more", dir.filePath("over.csv"), at_limit + "\n", {}, too_large},
        // A device without an end is read no further than the limit.
        {"an endless device", "/dev/zero", {}, {}, too_large},
        {"no such file", dir.filePath("missing.csv"), {}, {}, "cannot open"},
        {"a folder", dir.path(), {}, {}, "cannot open"},
    };
    for (const Row& r : cases) {
        CAPTURE(r.name);
        if (!r.bytes.isEmpty())
            write_bytes(r.path, r.bytes);
        const OneAxisCsvRead read = OneAxisCorrectionCsv::read_file(r.path);
        CHECK(read.error == r.error);
        CHECK(read.rows == r.rows);
    }

    // Writing replaces a longer file whole, and reads back as written.
    const QString path = dir.filePath("out.csv");
    write_bytes(path, "9,9\n9,9\n9,9\n9,9\n");
    const Rows rows{{"1", "2"}, {"3.5", ""}};
    CHECK(OneAxisCorrectionCsv::write_file(path, rows) == "");
    CHECK(file_bytes(path) == "1,2\n3.5,\n");
    CHECK(OneAxisCorrectionCsv::read_file(path).rows == rows);

    CHECK(OneAxisCorrectionCsv::write_file(dir.filePath("missing/out.csv"), rows) == "cannot open");
    CHECK(OneAxisCorrectionCsv::write_file("/dev/full", rows) == "cannot write");
}
