// The application's frame pacer: everything asked for between two frames
// runs in one frame, a request made during a frame goes to the next one, and
// what is cancelled or destroyed before its frame is left out.
#include <doctest/doctest.h>

#include <chrono>

#include <QPaintEvent>
#include <QWidget>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "ui/widgets/framepacer.h"
#include "support/time_scale.h"

namespace {

// Counts its paints and leaves the pacer when destroyed, as live widgets do.
class Counted : public QWidget {
public:
    ~Counted() override { FramePacer::instance().cancel(this); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST_CASE("frame pacer: one frame serves every widget and every owner's work") {
    FramePacer& pacer = FramePacer::instance();
    QSignalSpy frames(&pacer, &FramePacer::frame_done);
    QWidget window;
    window.resize(200, 100);
    auto* tile = new Counted;
    auto* chart = new Counted;
    tile->setParent(&window);
    chart->setParent(&window);
    chart->move(100, 0);
    window.show();
    REQUIRE(QTest::qWaitForWindowExposed(&window));
    REQUIRE(QTest::qWaitFor([&] { return tile->paints > 0 && chart->paints > 0; }, scaledMs(5000)));
    QTest::qWait(2 * FramePacer::kFrameMs);
    frames.clear();
    const int tile_paints = tile->paints;
    const int chart_paints = chart->paints;

    QObject log, plot;
    int log_runs = 0, plot_runs = 0, second_log_runs = 0;
    for (int i = 0; i < 500; ++i) {
        pacer.repaint(tile);
        pacer.repaint(chart);
        // The first piece of work of an owner covers its later requests.
        pacer.request(&log, i == 0 ? std::function<void()>([&] { ++log_runs; })
                                   : std::function<void()>([&] { ++second_log_runs; }));
        pacer.request(&plot, [&] { ++plot_runs; });
    }
    CHECK(pacer.pending(tile));
    CHECK(pacer.pending(&log));
    REQUIRE(QTest::qWaitFor([&] { return frames.count() > 0; }, scaledMs(5000)));
    CHECK(frames.count() == 1);
    CHECK(log_runs == 1);
    CHECK(second_log_runs == 0);
    CHECK(plot_runs == 1);
    CHECK_FALSE(pacer.pending(tile));
    CHECK_FALSE(pacer.pending(&log));
    // Both widgets repaint, in one paint of the window.
    REQUIRE(
        QTest::qWaitFor([&] { return tile->paints > tile_paints && chart->paints > chart_paints; },
                        scaledMs(5000)));
    QTest::qWait(2 * FramePacer::kFrameMs);
    CHECK(tile->paints == tile_paints + 1);
    CHECK(chart->paints == chart_paints + 1);
    CHECK(frames.count() == 1);
}

TEST_CASE("frame pacer: requests during a frame, cancelled work and destroyed widgets") {
    FramePacer& pacer = FramePacer::instance();
    std::chrono::steady_clock::time_point now{std::chrono::hours(24)};
    pacer.set_clock([&] { return now; });
    struct RestoreClock {
        ~RestoreClock() { FramePacer::instance().set_clock(nullptr); }
    } restore;
    pacer.run_frame();
    CHECK(pacer.delay_ms() == -1);

    // Work that asks again while its frame runs gets the next frame, a full
    // frame later by the clock.
    QObject again;
    int again_runs = 0;
    std::function<void()> ask_again = [&] {
        ++again_runs;
        pacer.request(&again, ask_again);
    };
    now += std::chrono::seconds(1);
    pacer.request(&again, ask_again);
    CHECK(pacer.delay_ms() == 0);
    pacer.run_frame();
    CHECK(again_runs == 1);
    CHECK(pacer.pending(&again));
    CHECK(pacer.delay_ms() == FramePacer::kFrameMs);
    pacer.cancel(&again);
    CHECK_FALSE(pacer.pending(&again));
    CHECK(pacer.delay_ms() == -1);

    // Work that destroys a widget and cancels another owner of the same
    // frame: neither is touched afterwards.
    QObject other;
    int other_runs = 0;
    auto* doomed = new Counted;
    QObject killer;
    pacer.request(&killer, [&] {
        delete doomed;
        pacer.cancel(&other);
    });
    pacer.repaint(doomed);
    pacer.request(&other, [&] { ++other_runs; });
    pacer.run_frame();
    CHECK(other_runs == 0);
    CHECK(pacer.delay_ms() == -1);

    // A widget destroyed before its frame is not repainted.
    auto* gone = new Counted;
    pacer.repaint(gone);
    delete gone;
    CHECK(pacer.delay_ms() == -1);
    pacer.run_frame();
}
