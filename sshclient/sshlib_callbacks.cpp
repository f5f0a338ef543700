/*
 * Stores the two process-wide callbacks in one static object behind a mutex and forwards the
 * library's reports to them. Each report copies the stored std::function under the lock and calls
 * the copy after the lock is released. A store swaps in the new function under the lock and
 * destroys the old one afterwards. The progress setter wraps the caller's float callback in one
 * that takes a whole percent, which whole_percent produces.
 */
#include "sshlib_callbacks.h"

#include <mutex>
#include <string>

namespace {

struct Stored {
    std::mutex mutex;
    std::function<void(const char*, uint64_t)> print;
    std::function<void(uint32_t)> percentage;
};

Stored& stored() {
    // A function-local static is built on first use, and that first build is safe across threads.
    static Stored s;
    return s;
}

// A copy taken under the lock, so that the call runs outside it.
template <typename F> F copy_of(F Stored::*member) {
    Stored& s = stored();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.*member;
}

template <typename F> void store(F Stored::*member, F callback) {
    Stored& s = stored();
    F old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::move(s.*member);
        s.*member = std::move(callback);
    }
    // old is released here, outside the lock: its destructor may run code of
    // the caller's.
}

uint32_t whole_percent(float percentage) {
    // A comparison with NaN is false, so NaN lands here too; 42.9 gives 42, 150 gives 100 and -3
    // gives 0.
    if (!(percentage > 0.0f)) // NaN too
        return 0;
    if (percentage >= 100.0f)
        return 100;
    return static_cast<uint32_t>(percentage);
}

} // namespace

void sshlib_print_callback(const char* str, uint64_t len) {
    auto callback = copy_of(&Stored::print);
    if (callback)
        callback(str, len);
}

void sshlib_percentage_callback(float percentage) {
    auto callback = copy_of(&Stored::percentage);
    if (callback)
        callback(whole_percent(percentage));
}

void sshlib_set_print_callback(std::function<void(const char*, uint64_t)> callback) {
    store(&Stored::print, std::move(callback));
}

void sshlib_set_percentage_callback(std::function<void(float)> callback) {
    std::function<void(uint32_t)> whole;
    // An empty callback stores an empty function, so later progress reports are dropped.
    if (callback)
        whole = [callback = std::move(callback)](uint32_t p) { callback(static_cast<float>(p)); };
    store(&Stored::percentage, std::move(whole));
}

namespace sshclient {

void print_callback(std::string_view text) {
    sshlib_print_callback(text.data(), text.size());
}

void println_callback(std::string_view text) {
    // Text and line feed are joined into one buffer so they reach the callback in a single call.
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    sshlib_print_callback(line.data(), line.size());
}

void set_percentage(float percentage) {
    sshlib_percentage_callback(percentage);
}

} // namespace sshclient
