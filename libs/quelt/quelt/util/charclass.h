// ASCII character classes that ignore the locale.
#pragma once

int quelt_isdigit(int c);
int quelt_isalpha(int c);
// A letter, a digit or any code from 32 (space) to 126.
int quelt_isprint(int c);
