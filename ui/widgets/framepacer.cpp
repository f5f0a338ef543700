#include "ui/widgets/framepacer.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace {
std::chrono::steady_clock::time_point steady_now() {
    return std::chrono::steady_clock::now();
}
} // namespace

FramePacer& FramePacer::instance() {
    static QPointer<FramePacer> pacer;
    if (!pacer)
        pacer = new FramePacer(QCoreApplication::instance());
    return *pacer;
}

FramePacer::FramePacer(QObject* parent) : QObject(parent), _clock(steady_now) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &FramePacer::run_frame);
}

void FramePacer::set_clock(Clock clock) {
    _clock = clock ? std::move(clock) : Clock(steady_now);
}

void FramePacer::schedule() {
    // A pending frame already covers this request: a steady stream of
    // requests does not push it back.
    if (_timer.isActive())
        return;
    long long wait = 0;
    if (_framed) {
        const long long since =
            std::chrono::duration_cast<std::chrono::milliseconds>(_clock() - _last_frame).count();
        // A clock set back counts as a frame just run.
        wait = since < 0 ? kFrameMs : std::max<long long>(0, kFrameMs - since);
    }
    _timer.start(int(wait));
}

void FramePacer::repaint(QWidget* w) {
    _repaints.insert(w);
    schedule();
}

void FramePacer::request(const QObject* owner, std::function<void()> work) {
    if (!pending(owner))
        _work.push_back({owner, std::move(work)});
    schedule();
}

void FramePacer::cancel(const QObject* owner) {
    _repaints.erase(owner);
    _work.erase(std::remove_if(_work.begin(), _work.end(),
                               [owner](const Work& w) { return w.owner == owner; }),
                _work.end());
    for (Work& w : _running)
        if (w.owner == owner)
            w = Work{nullptr, nullptr};
    std::replace(_running_repaints.begin(), _running_repaints.end(), owner,
                 static_cast<const QObject*>(nullptr));
    if (_work.empty() && _repaints.empty())
        _timer.stop();
}

bool FramePacer::pending(const QObject* owner) const {
    for (const Work& w : _work)
        if (w.owner == owner)
            return true;
    return _repaints.count(owner) != 0;
}

void FramePacer::run_frame() {
    _timer.stop();
    _last_frame = _clock();
    _framed = true;
    // Taken out first: what the work asks for goes to the next frame.
    _running.clear();
    _running.swap(_work);
    _running_repaints.assign(_repaints.begin(), _repaints.end());
    _repaints.clear();
    for (size_t i = 0; i < _running.size(); ++i) {
        // Moved out: the work may cancel entries of this frame.
        std::function<void()> run = std::move(_running[i].run);
        if (run)
            run();
    }
    _running.clear();
    for (size_t i = 0; i < _running_repaints.size(); ++i)
        if (const QObject* w = _running_repaints[i])
            // Only widgets are asked to repaint.
            static_cast<QWidget*>(const_cast<QObject*>(w))->update();
    _running_repaints.clear();
    emit frame_done();
}
