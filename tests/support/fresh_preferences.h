// Every test of a program that includes this starts from an empty preference
// store (include it from one source file of the program). Where the program
// defines FRESH_PREFERENCES_LANGUAGE (a language code) before the include,
// the store holds that language, as a first run that chose it would.
#pragma once
#include <doctest/doctest.h>

#include "support/preference_store.h"
#include "support/quiet_listener.h"

namespace {

struct FreshPreferences : QuietListener {
    explicit FreshPreferences(const doctest::ContextOptions&) {}
    void test_case_start(const doctest::TestCaseData&) override {
        Settings* s = fresh_preferences();
#ifdef FRESH_PREFERENCES_LANGUAGE
        s->setLanguage(FRESH_PREFERENCES_LANGUAGE);
        s->save();
#else
        (void)s;
#endif
    }
};

} // namespace

REGISTER_LISTENER("fresh_preferences", 1, FreshPreferences);
