#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#ifdef KESTRUM_TEST_QAPP
#include <cstring>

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
    return context.run();
}
