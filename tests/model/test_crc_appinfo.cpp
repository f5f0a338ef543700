/*
 * Checks `crc32` against fixed values, including its handling of a short tail and of bytes past
 * the given length. Checks that the table and plain forms of `crc8` agree on every byte, and
 * checks the known `crc16` value. Also checks how `AppInfo` formats uptime and how it keeps a
 * bounded queue of error codes.
 */
#include <doctest/doctest.h>

#include <cstring>
#include <vector>

#include "model/appinfo.h"
#include "model/crc.h"

TEST_CASE("crc32 vectors") {
    struct Case {
        const char* data;
        uint32_t length;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"a", 1, 0xA864DB20},
        {"abc", 3, 0x26245BEC},
        {"abcd", 4, 0x612BC14D},
        {"123456789", 9, 0xA66DC476},
    };
    for (const auto& c : cases) {
        CAPTURE(c.data);
        // The arguments are a data pointer, a length in bytes and a starting value.
        CHECK(crc32(c.data, c.length, 0) == c.crc);
    }
    // With zero length the starting value comes back unchanged.
    CHECK(crc32("", 0, 0x12345678) == 0x12345678);
    const uint32_t word = 0x00000061;
    // A four-byte word whose value is 0x61 must give the same result as the one-byte text "a".
    CHECK(crc32(&word, 4, 0) == 0xA864DB20);
    // A tail of 1 to 3 bytes is the zero-filled last word.
    const char abc0[4] = {'a', 'b', 'c', 0};
    CHECK(crc32(abc0, 4, 0) == crc32("abc", 3, 0));
    const char ab00[4] = {'a', 'b', 0, 0};
    CHECK(crc32(ab00, 4, 0) == crc32("ab", 2, 0));
    // Bytes past the length never count, whatever alignment the data has.
    std::vector<char> buf(16, 'x');
    std::memcpy(buf.data() + 1, "123456789", 9);
    CHECK(crc32(buf.data() + 1, 9, 0) == 0xA66DC476);
    // Changing the byte just past the nine-byte range leaves the result the same.
    buf[10] = 'y';
    CHECK(crc32(buf.data() + 1, 9, 0) == 0xA66DC476);
}

TEST_CASE("crc8 and crc16 check values") {
    const auto* digits = reinterpret_cast<const uint8_t*>("123456789");
    CHECK(crc8(digits, 9) == 0xA1);
    CHECK(crc8_table(digits, 9) == 0xA1);
    CHECK(crc16(digits, 9) == 0x29B1);
    // An empty input returns 0xFFFF.
    CHECK(crc16(digits, 0) == 0xFFFF);
    for (int v = 0; v < 256; ++v) {
        const uint8_t b = uint8_t(v);
        CHECK(crc8(&b, 1) == crc8_table(&b, 1));
    }
}

TEST_CASE("application uptime text and error queue") {
    // Uptime in seconds is formatted as days, hours, minutes and seconds, with days padded to
    // three digits and widened when needed. For example, 90061 is 1 day, 1 hour, 1 minute and 1
    // second.
    const std::pair<quint64, const char*> cases[] = {{0, "000:00:00:00"},
                                                     {59, "000:00:00:59"},
                                                     {3600, "000:01:00:00"},
                                                     {90061, "001:01:01:01"},
                                                     {86400000, "1000:00:00:00"}};
    for (const auto& c : cases) {
        AppInfo a;
        a.setUptime(c.first);
        CHECK(a.uptimeStr().toStdString() == c.second);
    }
    AppInfo a;
    CHECK_FALSE(a.isActive());
    CHECK(a.pid() == 0);
    CHECK(a.errorsCount() == 0);
    CHECK(a.successfulRun());
    // The queue keeps only the last 100 codes: after 101 are added, the first is gone, so the
    // front is 2 and the back is 101.
    for (int i = 1; i <= 101; ++i)
        a.addError(qint8(i));
    CHECK(a.errorsCount() == 100);
    CHECK(a.errors().front() == 2);
    CHECK(a.errors().back() == 101);
}
