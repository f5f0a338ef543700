#pragma once

// Registers the utility library's plain-text Russian dictionary with the
// process-wide translator registry. Runs once, first thing in main.
void init_translators();
