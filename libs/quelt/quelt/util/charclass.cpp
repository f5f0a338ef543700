/*
 * Classifies codes by fixed ASCII ranges alone, so results never depend on the current locale.
 */
#include <quelt/util/charclass.h>

int quelt_isdigit(int c) {
    return c >= '0' && c <= '9';
}

int quelt_isalpha(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int quelt_isprint(int c) {
    return quelt_isalpha(c) || quelt_isdigit(c) || (c >= 32 && c <= 126);
}
