// Every test of this program starts from an empty preference store, in
// English: the program carries the Russian catalogue, for the link status in
// both languages, and the other tests read the source texts.
#define FRESH_PREFERENCES_LANGUAGE "en"
#include "support/fresh_preferences.h"
