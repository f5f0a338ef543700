// Every test of this program starts from an empty preference store.
#include "support/fresh_preferences.h"
