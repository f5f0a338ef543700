/*
 * Ends the process through std::abort, without running exit handlers.
 */
#include <quelt/util/bug.h>

#include <cstdlib>

void bug_impl() {
    std::abort();
}
