// The abort hook and the internal consistency checks built on it.
#pragma once

#include <quelt/dprint/dprint.h>
#include <quelt/util/location.h>

// Ends the process at once.
[[noreturn]] void bug_impl();

// Prints the failed condition and where it failed, then aborts. Used where
// continuing would corrupt shared state (lock counts, wait lists).
#define QUELT_CHECK(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            debug_print("check failed: " #cond);                                                   \
            debug_print_newline();                                                                 \
            debug_print_location(QUELT_CURRENT_LOCATION);                                          \
            bug_impl();                                                                            \
        }                                                                                          \
    } while (0)
