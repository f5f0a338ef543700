#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <cstdio>
#include <cstring>

#include "support/quiet_listener.h"

namespace {

// How many cases the last run selected. CTest runs every case as its own
// entry with "--test-case=<name>"; a name the entry's filter cannot match
// (CMake splits a name at ";", for one) would otherwise run nothing and pass.
unsigned g_selected_cases = 0;

struct SelectedCases : QuietListener {
    explicit SelectedCases(const doctest::ContextOptions&) {}
    void test_run_end(const doctest::TestRunStats& stats) override {
        g_selected_cases = stats.numTestCasesPassingFilters;
    }
};
REGISTER_LISTENER("selected_cases", 1, SelectedCases);

// The "--test-case=" (or "-tc=") filter among the arguments, or null.
const char* case_filter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* prefix : {"--test-case=", "-tc="})
            if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
                return argv[i] + std::strlen(prefix);
    return nullptr;
}

} // namespace

#ifdef KESTRUM_TEST_QAPP

// Programs that link Qt Widgets get a widget application; the others (the
// model, the controller link) know no screen and get a core one.
#if __has_include(<QApplication>)
#include <QApplication>

#include "support/unanswered_box.h"
using TestApplication = QApplication;
#define KESTRUM_TEST_WIDGETS
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <memory>

namespace {

// The build lists the cases to register each as its own test, without the
// test environment: listing must not need a screen.
bool only_lists(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--list", 6) == 0 || std::strcmp(argv[i], "-ltc") == 0 ||
            std::strcmp(argv[i], "-lts") == 0 || std::strcmp(argv[i], "-lr") == 0)
            return true;
    return false;
}

} // namespace
#endif

int main(int argc, char** argv) {
#ifdef KESTRUM_TEST_QAPP
    // Widgets, QSettings and queued calls need an application object.
    std::unique_ptr<TestApplication> app;
    if (!only_lists(argc, argv))
        app = std::make_unique<TestApplication>(argc, argv);
#ifdef KESTRUM_TEST_WIDGETS
    // A box nobody answers fails its case at once, naming it, instead of
    // holding it until the time-out.
    std::unique_ptr<UnansweredBoxGuard> boxes;
    if (app)
        boxes = std::make_unique<UnansweredBoxGuard>();
#endif
#endif
    doctest::Context context(argc, argv);
    const int result = context.run();
    const char* filter = case_filter(argc, argv);
    if (result == 0 && filter && !context.shouldExit() && g_selected_cases == 0) {
        std::fprintf(stderr, "No test case matches \"%s\": nothing ran.\n", filter);
        return 1;
    }
    return result;
}
