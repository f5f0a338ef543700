// The window under a notification flood. The simulator runs in this process on
// a thread of its own and pushes live values at a set total rate to the real
// client, which runs on its worker thread as in the program; one real page
// (or none, for the floor) shows them. Measured:
//  - lines applied on the GUI thread each second against lines sent;
//  - the latency of an event posted to the GUI thread every 20 ms, from a
//    thread of its own, as input reaches a busy window;
//  - the lag from a line's writing to the moment its value reaches the page
//    (the flood's positions are the time they were written), which must not
//    grow over the run;
//  - frames painted, and the GUI thread's share of a processor.
//
// Run under Xvfb, so that the window is drawn as on a desktop (the charts use
// OpenGL only on a hardware-accelerated context, and Xvfb's is software):
//   xvfb-run -a -s "-screen 0 1920x1080x24" kestrum-flood-bench --page telemetry
// See bench/README.md.
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <QPixmap>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/Axis.h"
#include "link/Device.h"
#include "link/ScpiClient.h"
#include "sim/SimHost.h"
#include "ui/control/axiscontroltab.h"
#include "ui/control/plotcontroller.h"
#include "ui/widgets/plotmodule_render.h"
#include "ui/telemetry/telemetrymonitortab.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the clock the simulator writes into the flood's positions.
double now_s() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Counts what the GUI thread does: every notification line reaches it as one
// queued call to the application object.
class CountingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        const QEvent::Type type = e->type();
        const bool line = receiver == this && type == QEvent::MetaCall;
        const bool frame = type == QEvent::UpdateRequest && receiver->isWidgetType() &&
                           static_cast<QWidget*>(receiver)->isWindow();
        // A chart is a graphics view: its viewport's paints are the chart's frames.
        const bool chart =
            type == QEvent::Paint && qobject_cast<QGraphicsView*>(receiver->parent());
        const bool done = QApplication::notify(receiver, e);
        if (line)
            applied.fetch_add(1, std::memory_order_relaxed);
        if (frame)
            frames.fetch_add(1, std::memory_order_relaxed);
        if (chart)
            chartFrames.fetch_add(1, std::memory_order_relaxed);
        return done;
    }
    std::atomic<quint64> applied{0};
    std::atomic<quint64> frames{0};
    std::atomic<quint64> chartFrames{0};
};

const QEvent::Type kProbe = QEvent::Type(QEvent::registerEventType());

struct ProbeEvent : QEvent {
    explicit ProbeEvent(double postedAt) : QEvent(kProbe), posted(postedAt) {}
    double posted;
};

// (time of the event, value), both in seconds; filled on the GUI thread.
struct Samples {
    std::vector<std::pair<double, double>> values;
    void add(double at, double v) { values.emplace_back(at, v); }
    // Values of events in [from, to), sorted.
    std::vector<double> between(double from, double to) const {
        std::vector<double> out;
        for (const auto& [at, v] : values)
            if (at >= from && at < to)
                out.push_back(v);
        std::sort(out.begin(), out.end());
        return out;
    }
};

class Probe : public QObject {
public:
    explicit Probe(Samples& latencies) : _latencies(latencies) {}
    bool event(QEvent* e) override {
        if (e->type() != kProbe)
            return QObject::event(e);
        const double posted = static_cast<ProbeEvent*>(e)->posted;
        _latencies.add(posted, now_s() - posted);
        return true;
    }

private:
    Samples& _latencies;
};

double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return NAN;
    const size_t i =
        std::min(sorted.size() - 1, size_t(std::ceil(q * double(sorted.size()))) - (q > 0 ? 1 : 0));
    return sorted[i];
}

struct Tick {
    double at;
    quint64 sent;
    quint64 applied;
    quint64 frames;
    quint64 chartFrames;
};

FILE* report = stdout;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(report, format, args);
    va_end(args);
    std::fflush(report);
}

// Runs the GUI thread's events until `done` holds or `ms` have passed.
bool wait_for(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// What the flood is shown on. Made before the client connects, as the main
// window makes its pages.
class BenchPage {
public:
    virtual ~BenchPage() = default;
    // The client's tables are in place on the GUI thread.
    virtual void connected() {}
    // The page shows every live item and is on screen.
    virtual bool ready() const { return true; }
    virtual void grab(const QString&) {}
};

// A top-level window holding one page, as large as the main window would be.
class PageWindow : public BenchPage {
public:
    PageWindow() {
        _window.resize(1880, 1000);
        _layout = new QVBoxLayout(&_window);
    }
    void connected() override { _window.show(); }
    bool ready() const override {
        return _window.windowHandle() && _window.windowHandle()->isExposed();
    }
    void grab(const QString& path) override { _window.grab().save(path); }

protected:
    QWidget _window;
    QVBoxLayout* _layout;
};

class TelemetryPage : public PageWindow {
public:
    explicit TelemetryPage(ScpiClient& client) : _client(client) {
        _page = new TelemetryMonitorTab(&_window, &client);
        _layout->addWidget(_page);
    }
    void connected() override {
        _page->tab_selected_event();
        PageWindow::connected();
    }
    bool ready() const override {
        return PageWindow::ready() && _page->device_tiles().size() == _client.devices().size() &&
               _page->axis_tiles().size() == _client.axes().size();
    }

private:
    ScpiClient& _client;
    TelemetryMonitorTab* _page;
};

// The Axis control page on its first axis, whose drive it plots, with a
// second drive ticked on the plot, in the x-axis mode asked for ("Time" or
// "Position").
class AxisPage : public PageWindow {
public:
    AxisPage(ScpiClient& client, const QString& mode) : _client(client), _mode(mode) {
        _page = new AxisControlTab(nullptr, nullptr, &client, &_window);
        _layout->addWidget(_page);
    }
    void connected() override {
        auto* modes = _page->findChild<QComboBox*>(QStringLiteral("cb_xaxis"));
        modes->setCurrentIndex(modes->findText(_mode));
        if (_client.devices().size() > 1)
            _page->plot()->enable_graph_for_axis_with_name(
                _client.devices()[1].name().toStdString());
        PageWindow::connected();
    }
    bool ready() const override {
        return PageWindow::ready() && _page->plot()->enabled_graphs().size() == 2 &&
               _page->plot()->xaxis_type() ==
                   (_mode == QLatin1String("Position") ? XAxisType::Position : XAxisType::Time);
    }

private:
    ScpiClient& _client;
    QString _mode;
    AxisControlTab* _page;
};

std::unique_ptr<BenchPage> make_bench_page(const QString& name, ScpiClient& client,
                                           const QString& option) {
    if (name == QLatin1String("none"))
        return std::make_unique<BenchPage>();
    if (name == QLatin1String("telemetry"))
        return std::make_unique<TelemetryPage>(client);
    if (name == QLatin1String("axis"))
        return std::make_unique<AxisPage>(client,
                                          option.isEmpty() ? QStringLiteral("Time") : option);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    CountingApp app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrum-flood-bench"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The window under a notification flood."));
    p.addHelpOption();
    const QCommandLineOption pageOpt("page", "none, telemetry or axis.", "page", "telemetry");
    const QCommandLineOption rateOpt("rate", "Lines a second in all.", "lines", "20000");
    const QCommandLineOption secondsOpt("seconds", "Length of the flood.", "s", "60");
    const QCommandLineOption modelOpt(
        "model", "Simulator model.", "file",
        QStringLiteral(KESTRUM_SOURCE_DIR "/tools/sim/models/eight_axes.json"));
    const QCommandLineOption optionOpt(
        "x-axis", "Axis page: the plot's x-axis mode, Time or Position.", "mode");
    const QCommandLineOption consoleOpt(
        "console", "Keep the program's console output (it goes to /dev/null).");
    const QCommandLineOption grabOpt("grab", "Save a picture of the page at the end of the flood.",
                                     "png");
    p.addOptions({pageOpt, rateOpt, secondsOpt, modelOpt, optionOpt, consoleOpt, grabOpt});
    p.process(app);
    const QString pageName = p.value(pageOpt);
    const double rate = p.value(rateOpt).toDouble();
    const double seconds = p.value(secondsOpt).toDouble();

    // The client prints a line for some notifications; a terminal would
    // make the figures depend on its speed.
    if (!p.isSet(consoleOpt)) {
        report = fdopen(dup(STDOUT_FILENO), "w");
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    say("page %s, %.0f lines/s for %.0f s, platform %s\n", qPrintable(pageName), rate, seconds,
        qPrintable(QGuiApplication::platformName()));

    sim::SimHost host;
    QString error;
    if (!host.model().loadFile(p.value(modelOpt), &error)) {
        say("%s\n", qPrintable(error));
        return 2;
    }
    for (sim::SimServer* s : host.servers())
        s->setPort(0);
    if (!host.start(&error)) {
        say("%s\n", qPrintable(error));
        return 2;
    }

    QThread worker;
    auto* client = new ScpiClient;
    client->moveToThread(&worker);
    worker.start();

    std::unique_ptr<BenchPage> page = make_bench_page(pageName, *client, p.value(optionOpt));
    if (!page) {
        say("unknown page %s\n", qPrintable(pageName));
        return 2;
    }

    std::atomic<int> tables{0};
    QObject::connect(
        client, &ScpiClient::tables_inited, &app, [&] { ++tables; }, Qt::QueuedConnection);
    const quint16 cmd = host.command().port(), note = host.notification().port(),
                  json = host.jsonApi().port();
    QMetaObject::invokeMethod(client,
                              [=] { client->openConnection("127.0.0.1", cmd, note, json); });
    if (!wait_for([&] { return tables > 0; }, 30000)) {
        say("the client did not connect\n");
        return 1;
    }
    page->connected();
    if (!wait_for([&] { return page->ready(); }, 30000)) {
        say("the page did not come up\n");
        return 1;
    }
    wait_for([] { return false; }, 1000);

    // Observers subscribe after the page, so each runs right after the
    // page's own callback for the same value.
    Samples lags;
    std::vector<krx::subscription> watch;
    double floodStart = 0;
    const auto seen = [&](double written) {
        if (written >= floodStart && floodStart > 0) {
            const double t = now_s();
            lags.add(t, t - written);
        }
    };
    for (Device& d : client->devices()) {
        watch.push_back(d.unit_position_observable().subscribe([&](double v) { seen(v); }));
        watch.push_back(
            d.position_observable().subscribe([&](int64_t v) { seen(double(v) / 1e6); }));
    }
    for (const std::unique_ptr<Axis>& a : client->axes()) {
        watch.push_back(a->position_observable().subscribe([&](double v) { seen(v); }));
        watch.push_back(
            a->position_not_corrected_observable().subscribe([&](double v) { seen(v); }));
    }
    say("%zu devices, %zu axes, %zu groups; %d keys subscribed\n", client->devices().size(),
        client->axes().size(), client->groups().size(),
        int(host.notification().subscriptions().size()));

    Samples latencies;
    Probe probe(latencies);
    std::atomic<bool> posting{true};
    std::vector<Tick> ticks;
    double runEnd = 0, drained = 0;
    quint64 sentAtEnd = 0;

    const double cpuBefore = thread_cpu_s();
    floodStart = now_s();
    host.notification().setFlood(rate);
    const quint64 sentBefore = host.notification().floodLinesSent();
    ticks.push_back(
        {floodStart, sentBefore, app.applied.load(), app.frames.load(), app.chartFrames.load()});

    std::thread poster([&] {
        auto next = Clock::now();
        while (posting) {
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
            QCoreApplication::postEvent(&probe, new ProbeEvent(now_s()));
        }
    });
    std::thread sampler([&] {
        const double end = floodStart + seconds;
        for (int i = 1; floodStart + i <= end; ++i) {
            std::this_thread::sleep_until(
                Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(floodStart + i))));
            ticks.push_back({now_s(), host.notification().floodLinesSent(), app.applied.load(),
                             app.frames.load(), app.chartFrames.load()});
        }
        host.notification().setFlood(0);
        runEnd = now_s();
        if (p.isSet(grabOpt)) {
            const QString path = p.value(grabOpt);
            QMetaObject::invokeMethod(
                &app, [&page, path] { page->grab(path); }, Qt::QueuedConnection);
        }
        sentAtEnd = host.notification().floodLinesSent();
        posting = false;
        // The backlog drains: the GUI thread applies the lines still queued.
        quint64 last = app.applied.load();
        for (int quiet = 0; quiet < 5 && now_s() < runEnd + 120;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const quint64 now = app.applied.load();
            quiet = now == last ? quiet + 1 : 0;
            if (quiet == 1)
                drained = now_s() - 0.1;
            last = now;
        }
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    const double cpu = thread_cpu_s() - cpuBefore;
    sampler.join();
    poster.join();

    const quint64 sent = sentAtEnd - sentBefore;
    const quint64 applied = ticks.back().applied - ticks.front().applied;
    const double span = runEnd - floodStart;
    say("\nsent     %8.0f lines/s (%llu lines in %.1f s)\n", double(sent) / span,
        (unsigned long long)sent, span);
    say("applied  %8.0f lines/s during the flood; backlog drained %.2f s after it\n",
        double(applied) / (ticks.back().at - ticks.front().at), std::max(0.0, drained - runEnd));
    say("frames   %8.1f /s;  GUI thread busy %.0f%%, %.1f us of its time per line\n",
        double(ticks.back().frames - ticks.front().frames) / (ticks.back().at - ticks.front().at),
        100.0 * cpu / (std::max(drained, runEnd) - floodStart),
        1e6 * cpu / double(std::max<quint64>(1, applied)));
    say("charts   drawn with %s, %.1f paints/s\n",
        plot_render::use_opengl() ? "OpenGL" : "the raster engine",
        double(ticks.back().chartFrames - ticks.front().chartFrames) /
            (ticks.back().at - ticks.front().at));
    // Also without the first seconds, which hold one-time costs such as the
    // first frames a chart draws.
    for (double skip : {0.0, 5.0}) {
        const std::vector<double> input = latencies.between(floodStart + skip, runEnd);
        say("input    latency median %.1f ms, p99 %.1f ms, max %.1f ms (%zu events from %.0f s on, "
            "goal: p99 under 30 ms)\n",
            quantile(input, 0.5) * 1e3, quantile(input, 0.99) * 1e3,
            input.empty() ? NAN : input.back() * 1e3, input.size(), skip);
    }
    say("lag from writing to the page, by 10 s of the flood:\n");
    say("  %8s %10s %10s %10s %10s %10s\n", "from s", "values", "median ms", "p99 ms", "max ms",
        "applied/s");
    for (double from = 0; from < span - 0.5; from += 10) {
        const double to = std::min(from + 10, span);
        const std::vector<double> l = lags.between(floodStart + from, floodStart + to);
        const Tick& a = ticks[std::min(ticks.size() - 1, size_t(from))];
        const Tick& b = ticks[std::min(ticks.size() - 1, size_t(to))];
        say("  %8.0f %10zu %10.1f %10.1f %10.1f %10.0f\n", from, l.size(), quantile(l, 0.5) * 1e3,
            quantile(l, 0.99) * 1e3, l.empty() ? NAN : l.back() * 1e3,
            b.at > a.at ? double(b.applied - a.applied) / (b.at - a.at) : NAN);
    }

    for (krx::subscription& s : watch)
        s.unsubscribe();
    page.reset();
    QMetaObject::invokeMethod(
        client,
        [client, &app] {
            client->closeConnection();
            client->moveToThread(app.thread());
        },
        Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    delete client;
    host.stop();
    return 0;
}
