// Collects what the code under test prints through vyrn's default stream.
#pragma once

#include <string>

#include <vyrn/io/stream.h>

class ConsoleCapture {
public:
    ConsoleCapture() : _writer(text), _saved(vyrn::current_ostream) {
        vyrn::current_ostream = &_writer;
    }
    ~ConsoleCapture() { vyrn::current_ostream = _saved; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string text;

private:
    vyrn::string_writer _writer;
    vyrn::ostream* _saved;
};
