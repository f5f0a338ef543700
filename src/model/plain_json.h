// A shortcut for reading configuration documents into Qt variants.
#pragma once

#include <optional>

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
