/*
 * Labels each field and ends it with a newline, printing the line number as a signed decimal
 * through the debug print helpers.
 */
#include <quelt/util/location.h>

#include <quelt/dprint/dprint.h>

void debug_print_location(location loc) {
    debug_print("file: ");
    debug_print(loc.file);
    debug_print_newline();
    debug_print("func: ");
    debug_print(loc.func);
    debug_print_newline();
    debug_print("line: ");
    debug_printdec_signed_int(loc.line);
    debug_print_newline();
}
