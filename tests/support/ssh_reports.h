// Collects what the SSH library reports through its two process-wide
// callbacks while it lives: the log text and the progress values.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sshclient/sshlib_callbacks.h"

// Installs lambdas capturing this as the SSH library's print and percentage callbacks, and clears
// both on destruction. The mutex lets the library call them while a test reads copies of the text
// and values. Only one instance should live at a time: a second one replaces the first's
// callbacks, and destroying either clears them.
class SshReports {
public:
    SshReports() {
        sshlib_set_print_callback([this](const char* s, uint64_t n) {
            std::lock_guard<std::mutex> lock(_mutex);
            // Appends exactly n bytes, so s need not end with a null.
            _log.append(s, n);
        });
        sshlib_set_percentage_callback([this](float p) {
            std::lock_guard<std::mutex> lock(_mutex);
            _progress.push_back(p);
        });
    }
    ~SshReports() {
        // Cleared before the members go, so no later report reaches a destroyed object.
        sshlib_set_print_callback(nullptr);
        sshlib_set_percentage_callback(nullptr);
    }
    SshReports(const SshReports&) = delete;
    SshReports& operator=(const SshReports&) = delete;

    std::string log() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _log;
    }
    std::vector<float> progress() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _progress;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(_mutex);
        _log.clear();
        _progress.clear();
    }

private:
    mutable std::mutex _mutex;
    std::string _log;
    std::vector<float> _progress;
};
