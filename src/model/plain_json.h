// A shortcut for reading configuration documents into Qt variants.
#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The map that QJsonDocument::fromJson(text).object().toVariantMap() gives,
// built straight from the text without Qt's document in between, for the
// plain documents that configurations are: an object root, strings without
// escapes or control characters, no null, no repeated key, numbers that Qt
// holds as a 64-bit integer or a double without doubt, nesting of at most 64
// levels. Anything else, a syntax error included, gives nullopt, and the
// caller reads the text with Qt instead (which also reports the error).
// The text must be well-formed UTF-8.
std::optional<QVariantMap> readPlainJsonObject(const char* begin, const char* end);

// A list of a plain document kept as its text: the bytes from its "[" to its
// "]" in the text it was read from, which must outlive it.
struct PlainJsonList {
    const char* begin = nullptr;
    const char* end = nullptr;
};

// The root object of a plain document whose lists under the given keys stay
// text, so that the document is never held whole as variants: `members` is
// the map readPlainJsonObject gives without those members whose value is a
// list, and `lists` holds them by key. Every element of a list kept so is
// read here as readPlainJsonObject reads it, and given up, so that a text
// this accepts is one readPlainJsonObject accepts and the reverse. A key
// given as a list and otherwise is a member of `members`. Nullopt exactly
// when readPlainJsonObject gives nullopt.
struct PlainJsonRoot {
    QVariantMap members;
    QHash<QString, PlainJsonList> lists;
};
std::optional<PlainJsonRoot> readPlainJsonRoot(const char* begin, const char* end,
                                               const QStringList& listKeys);

// Hands every element of a list that readPlainJsonRoot kept to `element`, in
// order, each read as readPlainJsonObject reads it into its list and given
// up after the call. Only one element is held as variants at a time.
void forEachPlainJsonElement(const PlainJsonList& list,
                             const std::function<void(const QVariant&)>& element);
