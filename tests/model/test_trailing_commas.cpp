// The trailing-comma removal makes one pass over the text; it must give what
// removing the comma of the first match of the pattern, searched from the
// start again and again until nothing matches, gives.
#include <doctest/doctest.h>

#include <random>

#include <QString>

#include "model/ProjectState.h"
#include "model/configmanager.h"
#include "support/console_capture.h"
#include "support/trailing_commas_reference.h"

TEST_CASE("trailing-comma removal equals the repeated pattern removal") {
    const char16_t alphabet[] = {u',', u',', u' ', u'\t', u'\r', u'\n',    u'}',
                                 u']', u'a', u'"', u'{',  u'\v', u'\u00e9'};
    std::mt19937 gen(2024);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int length = int(gen() % 24);
        for (int i = 0; i < length; ++i)
            text.append(QChar(alphabet[gen() % (sizeof(alphabet) / sizeof(alphabet[0]))]));
        CAPTURE(text.toStdString());
        CHECK(ConfigManager::removeTrailingCommas(text) == remove_trailing_commas_by_pattern(text));
    }
}

TEST_CASE("the reader cleans the bytes as it would clean Qt's decoded text") {
    // Well-formed UTF-8 is cleaned as bytes; the rest goes through Qt's
    // decoding. Either way the printed text must be the decoded, cleaned and
    // encoded one.
    const QByteArray cases[] = {
        "{\"a\": [1, 2,\r\n],}",
        "{\"\xd0\x98\xd0\xbc\xd1\x8f\": \"\xd0\xbe\xd1\x81\xd1\x8c,]\",}",
        "\xef\xbb\xbf{\"bom\": 1,}",
        "{\"bad\": \"\xc0\x80,}\", \"x\": \"\xed\xa0\x80\"}",
        "{\"cut\": \"\xe2\x82",
        "{\"four\": \"\xf0\x9f\x98\x80\", \"big\": \"\xf4\x90\x80\x80\",}",
        "{\"nonchar\": \"\xef\xbf\xbe\",}",
        QByteArray("{\"a\": 1,}\0, ]", 13),
        "",
    };
    for (const QByteArray& bytes : cases) {
        CAPTURE(bytes.toStdString());
        const int zero = bytes.indexOf('\0');
        const QByteArray expected = ConfigManager::removeTrailingCommas(
                                        QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero)))
                                        .toUtf8();
        ProjectState state;
        ConsoleCapture out;
        ConfigManager::parseJsonDevConfig(bytes, state);
        CHECK(out.text.rfind(expected.toStdString() + "\r\n", 0) == 0);
    }
}
