#include "plain_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace {

class PlainReader {
public:
    PlainReader(const char* begin, const char* limit, const QStringList* listKeys = nullptr)
        : p(begin), end(limit), heldKeys(listKeys) {}

    std::optional<QVariantMap> document() {
        skipBlanks();
        QVariantMap root;
        if (!object(root, 0))
            return std::nullopt;
        skipBlanks();
        if (p != end)
            return std::nullopt;
        return root;
    }

    // The text of the root's lists under heldKeys, after document().
    QHash<QString, PlainJsonList> heldLists;

    // The elements of a list that document() held: the same reading, one
    // element at a time. False when the text does not read (it did before).
    template <typename Sink> bool elementsOfHeldList(Sink&& sink) {
        if (!elements(1, sink))
            return false;
        skipBlanks();
        return p == end;
    }

private:
    static constexpr int maxDepth = 64;

    void skipBlanks() {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool take(char c) {
        skipBlanks();
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    bool string(QString& out) {
        if (p == end || *p != '"')
            return false;
        const char* const start = ++p;
        while (p != end && *p != '"') {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '\\' || c < 0x20)
                return false;
            ++p;
        }
        if (p == end)
            return false;
        out = QString::fromUtf8(start, int(p - start));
        ++p;
        return true;
    }

    // A key. The elements of a list repeat the same few keys: each is made
    // once and shared, instead of a string of its own for every element.
    bool name(QString& out) {
        const char* const start = p;
        if (p == end || *p != '"')
            return false;
        const char* const close =
            static_cast<const char*>(std::memchr(p + 1, '"', size_t(end - p - 1)));
        if (!close)
            return false;
        const std::string_view text(start + 1, size_t(close - start - 1));
        const auto known = keys.find(text);
        if (known != keys.end()) {
            out = known->second;
            p = close + 1;
            return true;
        }
        if (!string(out))
            return false;
        if (keys.size() < 1024)
            keys.emplace(text, out);
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Qt keeps a number without fraction or exponent that fits 64 bits as
    // an integer, and any other number whose double is a whole number within
    // 64 bits as that integer too (1e5 and 1.0 read as integers, -0.0 as 0).
    bool number(QVariant& out) {
        const char* const start = p;
        if (p != end && *p == '-')
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        if (*p == '0')
            ++p;
        else
            while (p != end && isDigit(*p))
                ++p;
        const char* const intEnd = p;
        bool whole = true;
        if (p != end && *p == '.') {
            whole = false;
            ++p;
            if (p == end || !isDigit(*p))
                return false;
            while (p != end && isDigit(*p))
                ++p;
        }
        if (p != end && (*p == 'e' || *p == 'E')) {
            whole = false;
            ++p;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || !isDigit(*p))
                return false;
            while (p != end && isDigit(*p))
                ++p;
        }
        if (whole) {
            // At most 18 digits always fit; longer ones are left to Qt.
            if (intEnd - start - (*start == '-') > 18)
                return false;
            qlonglong n = 0;
            std::from_chars(start, intEnd, n);
            out = QVariant(n);
            return true;
        }
        double d = 0;
        const auto r = std::from_chars(start, p, d);
        if (r.ec != std::errc() || r.ptr != p || !std::isfinite(d))
            return false;
        if (d == std::trunc(d)) {
            // Whole doubles away from the ends of the 64-bit range only.
            if (std::fabs(d) >= 9.0e18)
                return false;
            out = QVariant(qlonglong(d));
        } else {
            out = QVariant(d);
        }
        return true;
    }

    bool value(QVariant& out, int depth) {
        skipBlanks();
        if (p == end)
            return false;
        switch (*p) {
        case '"': {
            QString s;
            if (!string(s))
                return false;
            out = QVariant(s);
            return true;
        }
        case '{': {
            QVariantMap m;
            if (!object(m, depth + 1))
                return false;
            out = QVariant(m);
            return true;
        }
        case '[': {
            QVariantList l;
            if (!array(l, depth + 1))
                return false;
            out = QVariant(l);
            return true;
        }
        case 't':
            return word("true", out, true);
        case 'f':
            return word("false", out, false);
        default:
            return number(out);
        }
    }

    bool word(const char* w, QVariant& out, bool truth) {
        for (const char* q = w; *q; ++q, ++p)
            if (p == end || *p != *q)
                return false;
        out = QVariant(truth);
        return true;
    }

    bool object(QVariantMap& out, int depth) {
        if (depth > maxDepth || !take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            skipBlanks();
            QString key;
            if (!name(key) || !take(':'))
                return false;
            // Which of two equal keys Qt keeps is its own affair.
            if (depth == 0 && heldLists.contains(key))
                return false;
            skipBlanks();
            if (depth == 0 && heldKeys && p != end && *p == '[' && heldKeys->contains(key)) {
                // Read as it would be, element by element, and given up.
                const char* const start = p;
                if (!elements(depth + 1, [](QVariant&&) {}) || out.contains(key))
                    return false;
                heldLists.insert(key, PlainJsonList{start, p});
                continue;
            }
            QVariant v;
            if (!value(v, depth))
                return false;
            const int before = out.size();
            out.insert(key, v);
            if (out.size() == before)
                return false;
        } while (take(','));
        return take('}');
    }

    // A list, each element handed to sink as it is read.
    template <typename Sink> bool elements(int depth, Sink&& sink) {
        if (depth > maxDepth || !take('['))
            return false;
        if (take(']'))
            return true;
        do {
            QVariant v;
            if (!value(v, depth))
                return false;
            sink(std::move(v));
        } while (take(','));
        return take(']');
    }

    bool array(QVariantList& out, int depth) {
        return elements(depth, [&out](QVariant&& v) { out.append(std::move(v)); });
    }

    const char* p;
    const char* const end;
    const QStringList* const heldKeys;
    // Keys met so far, by their text (which the source holds for the read).
    std::unordered_map<std::string_view, QString> keys;
};

} // namespace

std::optional<QVariantMap> readPlainJsonObject(const char* begin, const char* end) {
    return PlainReader(begin, end).document();
}

std::optional<PlainJsonRoot> readPlainJsonRoot(const char* begin, const char* end,
                                               const QStringList& listKeys) {
    PlainReader reader(begin, end, &listKeys);
    std::optional<QVariantMap> members = reader.document();
    if (!members)
        return std::nullopt;
    return PlainJsonRoot{std::move(*members), std::move(reader.heldLists)};
}

void forEachPlainJsonElement(const PlainJsonList& list,
                             const std::function<void(const QVariant&)>& element) {
    // One reader for the whole list: its elements share their keys' strings.
    PlainReader reader(list.begin, list.end);
    reader.elementsOfHeldList([&element](QVariant&& v) { element(v); });
}
