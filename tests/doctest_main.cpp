#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#ifdef KESTRUM_TEST_QAPP
#include <QApplication>
#endif

int main(int argc, char** argv) {
#ifdef KESTRUM_TEST_QAPP
    // Widgets, QSettings and queued calls need an application object.
    QApplication app(argc, argv);
#endif
    doctest::Context context(argc, argv);
    return context.run();
}
