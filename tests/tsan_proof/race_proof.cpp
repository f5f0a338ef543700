// A deliberate data race, for scripts/tsan.sh: a std::thread writes an int
// and a lambda run by the event loop reads it, with nothing between them.
// The thread checks must report it with this file in the stack; if the
// suppressions ever hide it, they hide our own races of that kind too, and
// the run fails.
#include <thread>

#include <QCoreApplication>
#include <QTimer>

namespace {
int shared_value = 0;
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::thread writer([] { shared_value = 42; });
    int seen = -1;
    QTimer::singleShot(0, &app, [&] {
        seen = shared_value; // the racing read: no join, no lock, no atomic
        writer.join();
        app.quit();
    });
    app.exec();
    return seen == 42 || seen == 0 ? 0 : 1;
}
