// The bridge between the SSH library and whoever shows its reports: two
// process-wide callbacks, one for text and one for progress.
//
// The application side stores the callbacks (a store replaces the previous
// one); the library side forwards to whatever is stored. A report made while
// nothing is stored is dropped. The callbacks are called on the reporting
// thread, outside any lock, so one may store a new callback or report again
// from inside a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// --- application side
// Hands the len bytes at str (UTF-8, not NUL-terminated) to the stored print
// callback.
void sshlib_print_callback(const char* str, uint64_t len);
// Cuts percentage to a whole number towards zero (NaN and negative values
// give 0, values above 100 give 100) and hands it to the stored progress
// callback.
void sshlib_percentage_callback(float percentage);
void sshlib_set_print_callback(std::function<void(const char*, uint64_t)> callback);
// The callback receives the whole percentage as a float.
void sshlib_set_percentage_callback(std::function<void(float)> callback);

// --- library side
namespace sshclient {

// The text's bytes as they are.
void print_callback(std::string_view text);
// The text followed by one line feed.
void println_callback(std::string_view text);
// A percentage from 0 to 100.
void set_percentage(float percentage);

} // namespace sshclient
