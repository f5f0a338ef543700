#pragma once

// Runs every self-test case compiled into the program with the runner's
// default options and returns its result code (0 when nothing failed).
int run_tests();
