// A pipe standing in for the console, drained by a thread of its own (as a
// terminal reads), for tests of lines printed by several threads at once.
// With `redirect`, the process's standard output and standard error are
// pointed at the pipe while it lives, as when both go to one terminal.
#pragma once

#include <doctest/doctest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class ConsolePipe {
public:
    explicit ConsolePipe(bool redirect) {
        int fds[2];
        REQUIRE(::pipe(fds) == 0);
        _read = fds[0];
        _write = fds[1];
        _reader = std::thread([this] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(_read, buf, sizeof buf)) > 0)
                _text.append(buf, static_cast<size_t>(n));
        });
        if (redirect) {
            std::fflush(nullptr);
            _saved1 = ::dup(1);
            _saved2 = ::dup(2);
            ::dup2(_write, 1);
            ::dup2(_write, 2);
        }
    }
    ConsolePipe(const ConsolePipe&) = delete;
    ConsolePipe& operator=(const ConsolePipe&) = delete;
    ~ConsolePipe() { finish(); }

    // The descriptor to write to.
    int fd() const { return _write; }

    // Gives the process its own output back, closes the pipe and returns all
    // that came through it.
    const std::string& finish() {
        if (_write < 0)
            return _text;
        std::fflush(nullptr);
        if (_saved1 >= 0) {
            ::dup2(_saved1, 1);
            ::dup2(_saved2, 2);
            ::close(_saved1);
            ::close(_saved2);
        }
        ::close(_write);
        _write = -1;
        _reader.join();
        ::close(_read);
        return _text;
    }

private:
    int _read = -1;
    int _write = -1;
    int _saved1 = -1;
    int _saved2 = -1;
    std::thread _reader;
    std::string _text;
};

// Checks that every line of `text` that is one of ours (it names a marker or
// holds a run of the payload) is a whole line "<marker> <number> <payload>
// end" (a carriage return before the line feed allowed), and counts the
// whole lines of each marker. Lines of others are left alone.
inline std::map<std::string, int> wholeLinesByMarker(const std::string& text,
                                                     const std::vector<std::string>& markers,
                                                     const std::string& payload) {
    std::map<std::string, int> counts;
    std::istringstream in(text);
    std::string l;
    int cut = 0;
    const std::string run = payload.substr(0, 10);
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        bool ours = l.find(run) != std::string::npos;
        for (const std::string& marker : markers)
            ours = ours || l.find(marker) != std::string::npos;
        if (!ours)
            continue;
        std::istringstream words(l);
        std::string first, number, body, end, more;
        words >> first >> number >> body >> end;
        const bool known = std::find(markers.begin(), markers.end(), first) != markers.end();
        const bool whole = known && !number.empty() &&
                           number.find_first_not_of("0123456789") == std::string::npos &&
                           body == payload && end == "end" && !(words >> more) &&
                           l.size() == first.size() + number.size() + body.size() + 6;
        if (whole)
            ++counts[first];
        else if (++cut <= 3)
            FAIL_CHECK("a cut line: " << l.substr(0, 160));
    }
    CHECK(cut == 0);
    return counts;
}
