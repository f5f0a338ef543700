// The configuration document reader on arbitrary bytes (a configuration sent
// by the daemon or a file the engineer opens), then the writer on whatever the
// reader made of them.
#include <cstdint>
#include <string>
#include <stdexcept>

#include <QByteArray>
#include <QString>

#include <vyrn/io/stream.h>

#include "model/ProjectState.h"
#include "model/configmanager.h"
#include "support/trailing_commas_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader prints the text it parses and one line per rejected element;
    // none of that is wanted here.
    static vyrn::test_width_ostream discard;
    vyrn::current_ostream = &discard;

    const QString utf16 =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (ConfigManager::removeTrailingCommas(utf16) != remove_trailing_commas_by_pattern(utf16))
        __builtin_trap();

    // The reader cleans well-formed UTF-8 as bytes: the text it prints first
    // must be the one that cleaning Qt's decoded text gives.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int zero = bytes.indexOf('\0');
    const std::string expected =
        ConfigManager::removeTrailingCommas(QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero)))
            .toStdString() +
        "\r\n";
    std::string printed;
    vyrn::string_writer capture(printed);
    vyrn::current_ostream = &capture;
    ProjectState state;
    ConfigManager::parseJsonDevConfig(bytes, state);
    vyrn::current_ostream = &discard;
    if (printed.compare(0, expected.size(), expected) != 0)
        __builtin_trap();
    try {
        const QByteArray text = state.toJsonText();
        // What the writer wrote reads back without a syntax error.
        ProjectState again;
        const auto r = ConfigManager::parseJsonDevConfig(text, again);
        if (r != QJsonParseError::NoError && r != QJsonParseError::MissingObject)
            __builtin_trap();
    } catch (const std::runtime_error&) {
        // A modern-API axis without its CNC driver has no document form.
    }
    return 0;
}
