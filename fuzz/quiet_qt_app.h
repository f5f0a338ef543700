// What the targets that drive Qt objects share: an application object, made
// on the first input, and a quiet console. vyrn's stream is discarded (the
// readers print what they read) and so are Qt's debug lines.
#pragma once

#include <string>

#include <QCoreApplication>

#include <vyrn/io/stream.h>

inline void quiet_qt_app(const char* name) {
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    static QCoreApplication app(argc, argv);
    static vyrn::test_width_ostream discard;
    vyrn::current_ostream = &discard;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
