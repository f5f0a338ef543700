// The parameter file of a live device: export, import and their round trip,
// without a server.
#include <doctest/doctest.h>

#include <QString>

#include <string>

#include "link/Device.h"

namespace {

// A type-A device built with nullptr as its first argument, which is enough to exercise the
// parameter map and its file without a server.
Device servo() {
    return Device(nullptr, 0, QStringLiteral("X1"), DeviceType::ServoTypeA);
}

} // namespace

TEST_CASE("export writes one sorted line per entry and imports back unchanged") {
    Device d = servo();
    // An empty map exports as empty data.
    CHECK(d.exportParams().isEmpty());

    d.setParamValue("PA02", "12");
    d.setParamValue("PA01", "0000");
    // Lines are sorted by name, not by the order in which the values were set: PA02 was set first.
    CHECK(d.exportParams() == QByteArray("PA01 0000\nPA02 12\n"));

    // Outside ASCII: the file is UTF-8 whatever the platform's code page.
    d.setParamValue("PC19", QString::fromUtf8("значение"));
    const QByteArray file = d.exportParams();
    CHECK(file ==
          QByteArray("PA01 0000\nPA02 12\nPC19 ") + QString::fromUtf8("значение").toUtf8() + "\n");

    Device other = servo();
    other.setParamValue("OLD", "1");
    // Importing replaces the whole map: OLD, which is not in the file, is gone afterwards.
    REQUIRE(other.importParams(file));
    CHECK(other.getParamValuesCount() == 3);
    CHECK(other.exportParams() == file);
    CHECK(other.getParamValue("OLD").isEmpty());
}

TEST_CASE("import: accepted and refused files") {
    struct Row {
        const char* what;
        QByteArray data;
        bool ok;
        // "name=value" entries after a successful import
        QStringList entries;
    };
    // Every refused row must leave the map exactly as it was. Accepted rows list their entries in
    // export order, which is sorted by name.
    const Row rows[] = {
        {"two lines", "PA01 0000\nPA02 12\n", true, {"PA01=0000", "PA02=12"}},
        {"a last line without its line feed is kept",
         "PA01 0000\nPA02 12",
         true,
         {"PA01=0000", "PA02=12"}},
        {"empty data empties the map", "", true, {}},
        {"CR LF line ends", "PA01 1000\r\nPA02 5\r\n", true, {"PA01=1000", "PA02=5"}},
        {"CR LF without the last line feed",
         "PA01 1000\r\nPA02 5\r",
         true,
         {"PA01=1000", "PA02=5"}},
        {"a byte order mark at the start is dropped", "\xef\xbb\xbfPA01 1\n", true, {"PA01=1"}},
        {"two spaces give an empty value", "PA01  1000\n", true, {"PA01="}},
        {"a third word is ignored", "PA01 1000 x\n", true, {"PA01=1000"}},
        {"a later line replaces an earlier one", "PA01 1\nPA01 2\n", true, {"PA01=2"}},
        {"second line empty", "PA01 1\n\n", false, {}},
        {"blank line between good lines", "PA01 1\n\nPA02 2\n", false, {}},
        {"a line without a space", "PA01 1\nPA02\n", false, {}},
        {"only a line feed", "\n", false, {}},
        {"double quote in a value", "PA01 \"1\"\n", false, {}},
        {"semicolon in a value", "PA01 1;SYST:STOP\n", false, {}},
        {"semicolon in a name", "PA;01 1\n", false, {}},
        {"tab in a value", "PA01 1\t2\n", false, {}},
        {"a second carriage return", "PA01 1000\r\r\n", false, {}},
        {"a lone carriage return inside", "PA01 10\r00\n", false, {}},
        {"NUL byte",
         QByteArray("PA01 1\0"
                    "0\n",
                    9),
         false,
         {}},
        {"DEL byte", "PA01 1\x7f\n", false, {}},
        {"C1 control in UTF-8", "PA01 1\xc2\x85\n", false, {}},
    };
    for (const Row& row : rows) {
        CAPTURE(std::string(row.what));
        Device d = servo();
        d.setParamValue("OLD", "x");
        const QByteArray before = d.exportParams();
        // Each row starts from a map holding OLD, so an accepted import shows whether it replaced
        // the map, and a refused one shows whether it left it unchanged.
        const bool ok = d.importParams(row.data);
        CHECK(ok == row.ok);
        if (!row.ok) {
            CHECK(d.exportParams() == before);
            continue;
        }
        QStringList got;
        // Each export line "name value" becomes "name=value" by replacing its spaces. An empty
        // value therefore shows as "PA01=", and empty pieces left by the final line feed are
        // skipped.
        for (const QByteArray& line : d.exportParams().split('\n'))
            if (!line.isEmpty())
                got << QString::fromUtf8(line).replace(QLatin1Char(' '), QLatin1Char('='));
        CHECK(got.join(",").toStdString() == row.entries.join(",").toStdString());
    }
}

TEST_CASE("getParamValue of an absent name adds nothing") {
    Device d = servo();
    d.setParamValue("PA01", "1");
    // Asking for a name that is not held returns an empty text and leaves the count at 1.
    CHECK(d.getParamValue("PA99").isEmpty());
    CHECK(d.getParamValuesCount() == 1);
}
