// Demo mode: a move steps the axis (or the single drive) toward its target at
// the axis's unit speed, writes the positions into the model and pushes them
// to subscribers, with torque to "TORQ" subscribers while moving; stop and
// stop-all halt; zeroing pushes the new position 0; the message channel gets a
// line when a move starts and ends.
// Lives on the host's thread; enabled() may be changed from any thread.
#pragma once

#include "SimModel.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>

class QTimer;

namespace sim {

class NotificationServer;

class SimDemo : public QObject {
    Q_OBJECT
public:
    SimDemo(SimModel& model, NotificationServer& notification);

    void setEnabled(bool on) { _enabled = on; }
    bool enabled() const { return _enabled; }
    // Ends every running move where it is, its drives at rest (torque 0),
    // saying nothing more. On the demo's thread.
    void halt();
    void shutdown();

public slots:
    void command(const QString& line);

private:
    struct Move {
        Kind kind;
        int index;
        double position;
        double target;
        double speed; // units per second
    };

    void start(Kind kind, int index, double target);
    void stop(Kind kind, int index);
    void zeroed(Kind kind, int index);
    void tick();
    void publish(const Move& m, bool moving);
    // The devices a move drives: the axis's own, or the one device; those
    // without a position of their own (synchronisation devices) are left out.
    QVector<int> drives(const Move& m) const;
    void message(const QString& text);
    QString name(Kind kind, int index) const;

    SimModel& _model;
    NotificationServer& _notification;
    std::atomic<bool> _enabled{false};
    QVector<Move> _moves;
    QTimer* _timer = nullptr;
    QElapsedTimer _clock;
    qint64 _lastTick = 0;
};

} // namespace sim
