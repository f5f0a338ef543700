// The trailing-comma removal resumes its search near the last removal; it must
// give what removing the comma of the first match of the pattern, searched
// from the start again and again until nothing matches, gives.
#include <doctest/doctest.h>

#include <random>

#include <QString>

#include "configmanager.h"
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
