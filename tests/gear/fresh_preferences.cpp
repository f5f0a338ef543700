// Every test of this program starts from an empty preference store.
#include "ui/fresh_preferences.cpp"
