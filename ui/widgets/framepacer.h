// One frame clock for every widget that shows live values.
//
// Under a notification flood a value changes thousands of times a second,
// while the screen needs it at most about 30 times. Widgets store a new
// value at once and ask the pacer for the next frame: a repaint, or a piece
// of work (a chart's hand-over of its points, a log's batch of lines). All
// that is asked for between two frames runs together in one frame, so the
// window paints once for all of them instead of once per widget on clocks
// of its own.
//
// Frames are at least kFrameMs apart by the pacer's clock; a request after a
// quiet spell gets its frame at once (with the next pass of the event loop).
// Requests made while a frame runs go to the next one. GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QTimer>

class QWidget;

class FramePacer : public QObject {
    Q_OBJECT
public:
    // The shortest time between two frames: about 30 frames a second.
    static constexpr int kFrameMs = 33;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The application's pacer, made on first use and destroyed with the
    // application, so that no timer outlives it.
    static FramePacer& instance();

    // Repaints `w` with the next frame; many requests for one widget make one
    // repaint.
    void repaint(QWidget* w);
    // Runs `work` with the next frame. One piece of work per owner waits at a
    // time: while one is pending, a further request of the same owner is
    // already covered and its `work` is dropped.
    void request(const QObject* owner, std::function<void()> work);
    // Drops what `owner` (a widget, or the owner of a request) has pending;
    // for an object being destroyed, or one that has just done the work
    // itself.
    void cancel(const QObject* owner);
    bool pending(const QObject* owner) const;

    // The milliseconds from when the pending frame was scheduled to when it
    // runs; -1 when none is pending.
    int delay_ms() const { return _timer.isActive() ? _timer.interval() : -1; }
    // Runs the frame now, whether or not one is pending.
    void run_frame();

    // The time source of the frame spacing; the steady clock unless replaced
    // (tests). An empty clock restores the steady clock.
    void set_clock(Clock clock);

signals:
    // After each frame's work and repaints were handed out.
    void frame_done();

private:
    explicit FramePacer(QObject* parent);
    void schedule();

    struct Work {
        const QObject* owner;
        std::function<void()> run;
    };

    QTimer _timer;
    Clock _clock;
    std::chrono::steady_clock::time_point _last_frame{};
    bool _framed = false;
    // Widgets, kept as objects so that any owner can be looked up.
    std::unordered_set<const QObject*> _repaints;
    std::vector<Work> _work;
    // The frame being run: a widget destroyed or cancelled by earlier work of
    // the same frame is taken out here too.
    std::vector<Work> _running;
    std::vector<const QObject*> _running_repaints;
};
