// Every test of a program that includes this starts from an empty preference
// store (include it from one source file of the program).
#pragma once
#include <doctest/doctest.h>

#include "support/preference_store.h"

namespace {

struct FreshPreferences : doctest::IReporter {
    explicit FreshPreferences(const doctest::ContextOptions&) {}
    void test_case_start(const doctest::TestCaseData&) override { fresh_preferences(); }

    void report_query(const doctest::QueryData&) override {}
    void test_run_start() override {}
    void test_run_end(const doctest::TestRunStats&) override {}
    void test_case_reenter(const doctest::TestCaseData&) override {}
    void test_case_end(const doctest::CurrentTestCaseStats&) override {}
    void test_case_exception(const doctest::TestCaseException&) override {}
    void subcase_start(const doctest::SubcaseSignature&) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData&) override {}
    void log_message(const doctest::MessageData&) override {}
    void test_case_skipped(const doctest::TestCaseData&) override {}
};

} // namespace

REGISTER_LISTENER("fresh_preferences", 1, FreshPreferences);
