// The configuration reader reads plain documents without Qt's JSON document;
// what it makes of them must be exactly what Qt's document gives (kinds of
// number included), and whatever it cannot vouch for is left to Qt.
#include <doctest/doctest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

#include "model/configmanager.h"
#include "model/plain_json.h"

namespace {

// Equal values of equal kinds all the way down (QVariant's own comparison
// takes 1 and 1.0 as equal).
bool same(const QVariant& a, const QVariant& b) {
    // Kinds are compared before anything else, so an int against a double, or a map against a
    // list, is a mismatch here even when the values would print the same.
    if (a.userType() != b.userType())
        return false;
    // Maps match only when both have the same keys, compared as lists in the map's order, and
    // every value under a key matches again through this same kind-by-kind test.
    if (a.userType() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it)
            if (!same(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    // Lists match only at equal length, position by position, each pair again through this
    // function, so nesting of any depth is checked.
    if (a.userType() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i]))
                return false;
        return true;
    }
    // Both sides are now leaves of one kind, so QVariant's own comparison is exact enough.
    return a == b;
}

// Gives the reader the whole byte range; an empty optional means the plain reader declined the
// text.
std::optional<QVariantMap> plain(const QByteArray& text) {
    return readPlainJsonObject(text.constData(), text.constData() + text.size());
}

// The root read with the lists under `keys` held as text, made whole again:
// it must be what the plain reader gives, and refused exactly when that is.
void checkHeldLists(const QByteArray& text, const QStringList& keys) {
    // CAPTURE prints the text only when a check in this helper fails.
    CAPTURE(text.toStdString());
    const auto whole = plain(text);
    // The held form splits the root into ordinary members and, for requested keys whose value is a
    // list, the list kept unread as text.
    const auto held = readPlainJsonRoot(text.constData(), text.constData() + text.size(), keys);
    // Either both readers refuse the text or both take it; a refusal ends the check here.
    REQUIRE(held.has_value() == whole.has_value());
    if (!held)
        return;
    // The whole map is rebuilt from the members plus each held list expanded element by element,
    // and only requested keys may appear as held lists.
    QVariantMap rebuilt = held->members;
    for (auto it = held->lists.begin(); it != held->lists.end(); ++it) {
        CHECK(keys.contains(it.key()));
        QVariantList elements;
        forEachPlainJsonElement(it.value(), [&elements](const QVariant& v) { elements.append(v); });
        rebuilt.insert(it.key(), elements);
    }
    // The comparison goes through same, so an element read as int where the whole reader gave a
    // double fails too.
    CHECK(same(QVariant(rebuilt), QVariant(*whole)));
}

// What the reader may take: Qt must read it and give the same map.
void checkAgainstQt(const QByteArray& text) {
    CAPTURE(text.toStdString());
    // Qt always reads the text, but it is only judged when the plain reader accepted; a plain
    // refusal checks nothing here.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    const auto mine = plain(text);
    if (!mine)
        return;
    // Anything the plain reader accepts must be valid for Qt, and the resulting maps must match
    // kind for kind.
    REQUIRE(error.error == QJsonParseError::NoError);
    CHECK(same(QVariant(*mine), QVariant(doc.object().toVariantMap())));
}

} // namespace

// Number forms, escaped and raw strings with brackets inside, loose whitespace and an empty
// object; held keys "t" and "s" are strings, so they stay ordinary members.
TEST_CASE("plain documents read as Qt's document reads them") {
    const char* const texts[] = {
        R"({"i":5025,"n":-1,"z":-0,"d":0.5,"e":1e5,"E":2E-3,"p":1e+2,"f":1.0,"neg":-0.0})",
        R"({"big":123456789012345678,"e18":1e18,"m":-9.2e17,"frac":0.30000000000000004})",
        R"({"s":"\u0418\u043c\u044f","t":"Имя, ]}","b":true,"c":false,"a":[1,[2,[]],{}]})",
        " \r\n\t{ \"a\" : [ 1 , 2 ] , \"b\" : { } } \n",
        "{}",
    };
    for (const char* t : texts) {
        checkAgainstQt(QByteArray(t));
        checkHeldLists(QByteArray(t), {"a", "t", "s"});
    }
    // The document fixtures, cleaned of trailing commas as the reader does.
    const QDir dir(KESTRUM_FIXTURES "/config");
    int read = 0;
    for (const QString& name : dir.entryList({"*.json"})) {
        QFile f(dir.filePath(name));
        REQUIRE(f.open(QIODevice::ReadOnly));
        // Trailing commas are stripped first because the plain reader refuses them, as the second
        // test case shows.
        const QByteArray text =
            ConfigManager::removeTrailingCommas(QString::fromUtf8(f.readAll())).toUtf8();
        checkAgainstQt(text);
        // Counts fixtures the plain reader accepted; the final check makes sure at least one
        // fixture was really compared rather than all being handed to Qt.
        read += plain(text).has_value();
    }
    CHECK(read > 0);
}

// Each text here is one the plain reader must refuse; the 18-digit integer and -9.2e17 accepted in
// the first test sit just inside the number limits these cases probe.
TEST_CASE("what the plain reader cannot vouch for is left to Qt") {
    const char* const texts[] = {
        R"({"a":null})",
        R"({"a":"x\"y"})",
        "{\"a\":\"tab\there\"}",
        R"({"a":1,"a":2})",
        R"({"a":1234567890123456789})",
        R"({"a":1e19})",
        R"({"a":9.3e18})",
        R"({"a":1e400})",
        R"([1,2])",
        R"({"a":1} x)",
        R"({"a":01})",
        R"({"a":.5})",
        R"({"a":1.})",
        R"({"a":+1})",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({"a":tru})",
        "",
        "{\"a\":\"cut",
        R"({"a":-})",
        R"({"a":1e})",
    };
    for (const char* t : texts) {
        CAPTURE(t);
        CHECK_FALSE(plain(QByteArray(t)).has_value());
        // Refused texts go through the held reader too, which must refuse them as well.
        checkHeldLists(QByteArray(t), {"a"});
    }
    // Seventy nested objects are valid for Qt but must be refused, so the plain reader bounds its
    // depth somewhere below seventy.
    std::string deep;
    for (int i = 0; i < 70; ++i)
        deep += "{\"a\":";
    deep += "1" + std::string(70, '}');
    CHECK_FALSE(plain(QByteArray::fromStdString(deep)).has_value());
}

// Key "c" appears only in the first text; requested keys that are missing simply yield no held
// list.
TEST_CASE("lists held as text read element by element as the whole document reads them") {
    const char* const texts[] = {
        R"({"a":[1,{"k":[2,"x"]},[]],"b":{"a":[3]},"c":[4]})", // "a" inside "b" stays
        R"({"a":5,"b":[1]})",                                  // not a list: a member
        R"({"a":[],"b":1})",
        R"({"a":[1],"a":[2]})", // repeated: left to Qt, held or not
        R"({"a":[1],"a":2})",
        R"({"a":2,"a":[1]})",
        R"({"a":[1,null]})", // an element the plain reader cannot vouch for
        R"({"a":[1,2}})",
    };
    for (const char* t : texts)
        checkHeldLists(QByteArray(t), {"a", "c"});
}

// The number table holds edge cases: a subnormal 4.5e-320, the smallest normal double, 1e308, an
// 18-digit integer, and forms like 1.0 and 100.000 that must stay doubles.
TEST_CASE("generated plain documents read as Qt reads them") {
    const char* const numbers[] = {"0",        "-0",
                                   "7",        "-12",
                                   "0.5",      "-0.25",
                                   "1e3",      "1E-3",
                                   "2.5e2",    "1.0",
                                   "100.000",  "3e17",
                                   "4.5e-320", "123456789012345678",
                                   "-0.0",     "0.1",
                                   "1e308",    "2.2250738585072014e-308"};
    const char* const strings[] = {"\"\"", "\"a b\"", "\"\xd0\xbe\xd1\x81\xd1\x8c\"",
                                   "\"/dev/ttyS3\"", "\"x,]}\""};
    // A fixed seed makes every run build the same 300 documents.
    std::mt19937 gen(5);
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        // At depth 4 and below, only the first three leaf kinds can be drawn, so nesting stops;
        // otherwise 3 gives a list and 4 an object, for example gen() % 5 == 4 gives an object
        // with up to three keys k0 to k2.
        switch (gen() % (depth > 3 ? 3 : 5)) {
        case 0:
            return numbers[gen() % (sizeof(numbers) / sizeof(*numbers))];
        case 1:
            return strings[gen() % (sizeof(strings) / sizeof(*strings))];
        case 2:
            return gen() % 2 ? "true" : "false";
        case 3: {
            std::string s = "[";
            for (unsigned i = 0, n = gen() % 4; i < n; ++i)
                s += (i ? ", " : "") + value(depth + 1);
            return s + "]";
        }
        default: {
            std::string s = "{";
            for (unsigned i = 0, n = gen() % 4; i < n; ++i)
                s += (i ? ",\n" : "") + std::string("\"k") + std::to_string(i) +
                     "\": " + value(depth + 1);
            return s + "}";
        }
        }
    };
    for (int round = 0; round < 300; ++round) {
        std::string doc = "{";
        // Each document has one to five members m0 onward, so the held key m2 is sometimes missing
        // and often not a list at all.
        for (unsigned i = 0, n = 1 + gen() % 5; i < n; ++i)
            doc += (i ? "," : "") + std::string("\"m") + std::to_string(i) + "\":" + value(0);
        doc += "}";
        checkAgainstQt(QByteArray::fromStdString(doc));
        checkHeldLists(QByteArray::fromStdString(doc), {"m0", "m2"});
    }
}
