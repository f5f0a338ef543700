// Every test of a program that includes this starts from an empty preference
// store (include it from one source file of the program).
#pragma once
#include <doctest/doctest.h>

#include "support/preference_store.h"
#include "support/quiet_listener.h"

namespace {

struct FreshPreferences : QuietListener {
    explicit FreshPreferences(const doctest::ContextOptions&) {}
    void test_case_start(const doctest::TestCaseData&) override { fresh_preferences(); }
};

} // namespace

REGISTER_LISTENER("fresh_preferences", 1, FreshPreferences);
