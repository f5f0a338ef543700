#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "run_tests.h"

int run_tests() {
    // The program's own arguments are not passed on: every case runs.
    doctest::Context context;
    int res = context.run();
    return res;
}
