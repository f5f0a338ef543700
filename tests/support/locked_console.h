// Collects what the code under test prints through vyrn's default stream,
// from any thread: a client's worker and receive threads print while the test
// reads. Made before those threads start, ended after they stop.
#pragma once

#include <mutex>
#include <string>

#include <vyrn/io/stream.h>

class LockedConsole : public vyrn::ostream {
public:
    LockedConsole() : _saved(vyrn::current_ostream) { vyrn::current_ostream = this; }
    ~LockedConsole() override { vyrn::current_ostream = _saved; }
    LockedConsole(const LockedConsole&) = delete;
    LockedConsole& operator=(const LockedConsole&) = delete;

    vyrn::write_result write(const void* p, size_t n) override {
        std::lock_guard<std::mutex> lock(_m);
        _text.append(static_cast<const char*>(p), n);
        return n;
    }

    std::string text() const {
        std::lock_guard<std::mutex> lock(_m);
        return _text;
    }

    size_t count(const std::string& what) const {
        const std::string t = text();
        size_t n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1))
            ++n;
        return n;
    }

private:
    mutable std::mutex _m;
    std::string _text;
    vyrn::ostream* _saved;
};
