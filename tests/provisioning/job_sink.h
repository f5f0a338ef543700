// A JobSink that records what a job reports, from any thread.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sshclient/sshlib_callbacks.h"

#include "provisioning/jobs.h"

class RecordingSink : public JobSink {
public:
    void print(const std::string& text) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _log += text;
    }
    void clear_log() override {
        std::lock_guard<std::mutex> lock(_mutex);
        _log.clear();
        ++_clears;
    }
    void set_percentage(float p) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _progress.push_back(p);
    }
    void freeze() override {}
    void unfreeze() override {}

    std::string log() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _log;
    }
    std::vector<float> progress() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _progress;
    }
    int clears() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _clears;
    }

private:
    mutable std::mutex _mutex;
    std::string _log;
    std::vector<float> _progress;
    int _clears = 0;
};

// A recording sink that also receives the SSH library's reports while it
// lives, as the sink of a dialog's job does.
struct JobReports {
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    JobReports() { report_library_to(sink, true); }
    ~JobReports() {
        sshlib_set_print_callback(nullptr);
        sshlib_set_percentage_callback(nullptr);
    }
    JobReports(const JobReports&) = delete;
    JobReports& operator=(const JobReports&) = delete;
    RecordingSink& operator*() { return *sink; }
    RecordingSink* operator->() { return sink.get(); }
};

// True when every piece stands in text, each after the one before.
inline bool in_order(const std::string& text, const std::vector<std::string>& pieces) {
    size_t at = 0;
    for (const std::string& piece : pieces) {
        at = text.find(piece, at);
        if (at == std::string::npos)
            return false;
        at += piece.size();
    }
    return true;
}
