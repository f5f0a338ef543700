// Every test of this program starts from an empty preference store, in
// English, stored as a first run would have it: the program carries the
// Russian catalogue, for the link status in both languages, and the other
// tests read the source texts.
#include <doctest/doctest.h>

#include "support/preference_store.h"
#include "support/quiet_listener.h"

namespace {

struct FreshEnglishPreferences : QuietListener {
    explicit FreshEnglishPreferences(const doctest::ContextOptions&) {}
    void test_case_start(const doctest::TestCaseData&) override {
        Settings* s = fresh_preferences();
        s->setLanguage("en");
        s->save();
    }
};

} // namespace

REGISTER_LISTENER("fresh_preferences", 1, FreshEnglishPreferences);
