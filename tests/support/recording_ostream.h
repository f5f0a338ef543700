// An output stream that records every write separately, so tests see how many
// writes a call made as well as the text; it can fail the write numbered
// fail_at (0-based) to show how callers pass a stream error on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyrn/io/stream.h>

struct recording_ostream : vyrn::ostream {
    std::vector<std::string> writes;
    size_t fail_at = SIZE_MAX;

    vyrn::write_result write(const void* p, size_t n) override {
        if (writes.size() == fail_at) {
            writes.emplace_back("<error>");
            return vyrn::output_error{true};
        }
        writes.emplace_back(static_cast<const char*>(p), n);
        return n;
    }

    std::string text() const {
        std::string s;
        for (auto& w : writes)
            if (w != "<error>")
                s += w;
        return s;
    }
};
