// The program's console: vyrn's lines on standard output and Qt's messages
// on standard error, printed by threads at once onto one terminal (a pipe
// here), reach it line by line, none cut by another.
#include <doctest/doctest.h>

#include <QtGlobal>

#include <map>
#include <string>
#include <thread>

#include <vyrn/print.h>

#include "ui/shell/console_messages.h"
#include "support/console_pipe.h"

TEST_CASE("vyrn's lines and Qt's messages from several threads reach the console whole") {
    const std::string payload(200, 'q');
    constexpr int lines = 1500;
    std::string text;
    {
        ConsolePipe console(true);
        const QtMessageHandler before = installConsoleMessageHandler();
        std::thread vyrnLines([&] {
            for (int i = 0; i < lines; ++i)
                vyrn::println("vyrn", i, payload, "end");
        });
        std::thread formatted([&] {
            for (int i = 0; i < lines; ++i)
                vyrn::fprintln("formatted {} {} end", i, payload);
        });
        std::thread qtLines([&] {
            for (int i = 0; i < lines; ++i)
                qDebug("qdebug %d %s end", i, payload.c_str());
        });
        for (int i = 0; i < lines; ++i)
            qWarning("qwarning %d %s end", i, payload.c_str());
        vyrnLines.join();
        formatted.join();
        qtLines.join();
        qInstallMessageHandler(before);
        text = console.finish();
    }
    const auto counts =
        wholeLinesByMarker(text, {"vyrn", "formatted", "qdebug", "qwarning"}, payload);
    CHECK(counts ==
          std::map<std::string, int>{
              {"formatted", lines}, {"qdebug", lines}, {"qwarning", lines}, {"vyrn", lines}});
}
