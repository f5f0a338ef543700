// A place in the source text, for diagnostics.
#pragma once

struct location {
    int line;
    const char* file;
    const char* func;
};

#define QUELT_CURRENT_LOCATION (location{__LINE__, __FILE__, __func__})

// "file: ", the file, "func: ", the function, "line: ", the line, each on its
// own line.
void debug_print_location(location loc);
