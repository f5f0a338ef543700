#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#ifdef KESTRUM_TEST_QAPP
// Programs that link Qt Widgets get a widget application; the others (the
// model, the controller link) know no screen and get a core one.
#if __has_include(<QApplication>)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#endif

int main(int argc, char** argv) {
#ifdef KESTRUM_TEST_QAPP
    // Widgets, QSettings and queued calls need an application object.
    TestApplication app(argc, argv);
#endif
    doctest::Context context(argc, argv);
    return context.run();
}
