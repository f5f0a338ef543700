// The bounded configuration reader: the lists are counted while the text is
// scanned, before anything of it is parsed or built.
#include <doctest/doctest.h>

#include <string>

#include <QByteArray>

#include "model/ProjectState.h"
#include "model/configmanager.h"
#include "support/console_capture.h"

namespace {

// `n` copies of `element` as a JSON list.
QByteArray list(int n, const QByteArray& element) {
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ',';
        out += element;
    }
    return out + "]";
}

} // namespace

TEST_CASE("the bounded reader refuses a document by its list counts before it parses the text") {
    const QByteArray over = list(4097, "{}");
    const QByteArray at = list(4096, "{}");
    struct Row {
        const char* name;
        QByteArray text;
        const char* refusal; // empty: read (whatever the reader makes of it)
    };
    const Row rows[] = {
        {"groups one over the bound", "{\"intgroups\": " + over + "}",
         "the configuration has 4097 interpolation groups, more than the 4096 accepted"},
        {"groups at the bound", "{\"intgroups\": " + at + "}", ""},
        {"devices at the bound, a trailing comma", "{\"devices\": " + at.chopped(1) + ",]}", ""},
        // Counted before parsing: the broken rest is never reached.
        {"devices over the bound, broken after the list", "{\"devices\": " + over + ", \"x\": }",
         "the configuration has 4097 devices, more than the 4096 accepted"},
        {"axes over the bound after other keys",
         "{\"loglevel\": \"info\", \"idn\": [\"a\", \"b]\"], \"axes\": " + over + "}",
         "the configuration has 4097 axes, more than the 4096 accepted"},
        // A key given twice: the larger list counts, whichever a parser keeps.
        {"a key twice", "{\"devices\": " + over + ", \"devices\": []}",
         "the configuration has 4097 devices, more than the 4096 accepted"},
        // What does not count: lists inside an element, a list under the
        // same name deeper down, brackets and commas inside strings.
        {"a long list inside one element", "{\"axes\": [{\"links\": " + list(5000, "1") + "}]}",
         ""},
        {"the name deeper than the root", "{\"x\": {\"devices\": " + over + "}}", ""},
        {"brackets and quotes in strings",
         "{\"devices\": [{\"name\": \"a],[{\\\"b\\\",\"}, {\"name\": \"\\\\\"}]}", ""},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        ProjectState state;
        std::string refusal;
        ConsoleCapture out;
        const QJsonParseError::ParseError result =
            ConfigManager::parseBoundedConfig(r.text, state, &refusal);
        CHECK(refusal == r.refusal);
        if (*r.refusal) {
            CHECK(result == QJsonParseError::DocumentTooLarge);
            // Refused before the text was printed, parsed or built.
            CHECK(out.text.empty());
            CHECK(state.devices().isEmpty());
        } else {
            CHECK(result != QJsonParseError::DocumentTooLarge);
        }
    }
}
