/*
 * Turns motion commands into simulated moves that step toward their targets. A command line is
 * parsed into a canonical header; start() records a Move and runs a 20 ms timer, and tick()
 * advances every move by its speed times the elapsed time. On each step, publish() writes
 * positions, pulses and torque into the model and pushes them through the notification server.
 * start() first calls stop() for the same kind and index, so `_moves` holds at most one move per
 * kind and index. The timer stops itself once no move is left.
 */
#include "SimDemo.h"

#include "NotificationServer.h"

#include <QTimer>

#include <cmath>

namespace sim {

namespace {

// The tick interval. tick() also uses it to cap one step at two intervals' worth of time.
constexpr int kTickMs = 20;
// Units per second. Device moves always use it. Axis moves use it when "uspeed" is missing,
// unparsable or not positive.
constexpr double kDefaultSpeed = 10.0;

// Six decimals, as positions are stored and pushed; 1.5 gives "1.500000".
QString fixed(double v) {
    return QString::number(v, 'f', 6);
}

// The text a drive's torque reads, as the model and the "TORQ" pushes carry it.
QString torqueText(double v) {
    // Two decimals; 0 gives "0.00".
    return QString::number(v, 'f', 2);
}

// Trims the text and falls back on empty or unparsable input, so a missing model field reads as
// `fallback`.
double number(const QString& text, double fallback) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : fallback;
}

} // namespace

SimDemo::SimDemo(SimModel& model, NotificationServer& notification)
    : _model(model), _notification(notification) {}

void SimDemo::halt() {
    // The drives come to rest, so their torque reads 0 as after stop(); the
    // model alone learns it, as nothing the demo sends may follow a halt.
    for (const Move& m : _moves)
        for (int d : drives(m))
            _model.setField(Kind::Device, d, "torque", torqueText(0.0));
    // Cleared only after the loop, because drives() needs each move to find its devices.
    _moves.clear();
    // Stopping the timer means no tick runs after halt() returns, so nothing more is pushed.
    if (_timer)
        _timer->stop();
}

// Unlike halt(), this leaves the torque fields as they are. It only drops the timer and the moves,
// before the demo is moved to another thread.
void SimDemo::shutdown() {
    delete _timer;
    _timer = nullptr;
    _moves.clear();
}

QString SimDemo::name(Kind kind, int index) const {
    return QStringLiteral("%1 %2").arg(kind == Kind::Axis ? "Axis" : "Device",
                                       _model.field(kind, index, "name"));
}

void SimDemo::command(const QString& line) {
    // Checked on every command, so a command arriving after setEnabled(false) starts nothing.
    if (!_enabled)
        return;
    const Header h = parseHeader(line);
    const int index = h.indexes.value(0, -1);
    const double arg = number(h.argument, 0.0);
    const QString& c = h.canonical;
    if (c == QLatin1String("SYST:STOP")) {
        // Iterates over a copy, because stop() removes entries from `_moves`.
        const QVector<Move> moves = _moves;
        for (const Move& m : moves)
            stop(m.kind, m.index);
        return;
    }
    // Anything not starting with AXIS is treated as a device. Only the device patterns below act
    // on it.
    const Kind kind = c.startsWith(QLatin1String("AXIS")) ? Kind::Axis : Kind::Device;
    // A line with no index gives -1 and is dropped here.
    if (index < 0 || index >= _model.count(kind))
        return;
    const double here = number(_model.field(kind, index, "upos"), 0.0);
    // Read for axes too, but only the DEV MOVE branches use it. For example, "DEV2:MOVE 5000" at
    // upos 1.0 with 10000 pulses per unit targets 1.5.
    const double ppu = number(_model.field(Kind::Device, index, "pulses_per_unit"), 10000.0);
    if (c == QLatin1String("AXIS{}:UMOV:ABS") || c == QLatin1String("DEV{}:UMOVE:ABS"))
        start(kind, index, arg);
    else if (c == QLatin1String("AXIS{}:UMOV") || c == QLatin1String("DEV{}:UMOVE"))
        start(kind, index, here + arg);
    else if (c == QLatin1String("DEV{}:MOVE:ABS"))
        start(kind, index, arg / ppu);
    else if (c == QLatin1String("DEV{}:MOVE"))
        start(kind, index, here + arg / ppu);
    else if (c == QLatin1String("AXIS{}:STOP") || c == QLatin1String("DEV{}:STOP"))
        stop(kind, index);
    else if (c == QLatin1String("AXIS{}:SETZER") || c == QLatin1String("DEV{}:SETZER"))
        zeroed(kind, index);
}

void SimDemo::zeroed(Kind kind, int index) {
    // The model is zeroed already; a move under way ends where it is, and
    // the new zero is pushed at once, as a controller does.
    stop(kind, index);
    // A zero-speed move at 0 is published as not moving. The drives' model torque becomes "0.00",
    // and no TORQ line is pushed.
    publish({kind, index, 0.0, 0.0, 0.0}, false);
}

void SimDemo::start(Kind kind, int index, double target) {
    // Replaces any move under way. That move is published where it stands, and its "stopped at"
    // message comes before "move started".
    stop(kind, index);
    double speed = kind == Kind::Axis ? number(_model.field(kind, index, "uspeed"), kDefaultSpeed)
                                      : kDefaultSpeed;
    if (speed <= 0)
        speed = kDefaultSpeed;
    // The move starts from the model's unit position, not from the device's pulse count.
    _moves.push_back({kind, index, number(_model.field(kind, index, "upos"), 0.0), target, speed});
    message(QStringLiteral("%1: move started to %2").arg(name(kind, index), fixed(target)));
    // Created on first use with this object as parent, so the timer lives on the demo's thread.
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(kTickMs);
        connect(_timer, &QTimer::timeout, this, &SimDemo::tick);
    }
    // The clock restarts only when no move is running, so moves running together share one time
    // base.
    if (!_timer->isActive()) {
        _clock.start();
        _lastTick = 0;
        _timer->start();
    }
}

void SimDemo::stop(Kind kind, int index) {
    for (int i = 0; i < _moves.size(); ++i) {
        if (_moves[i].kind == kind && _moves[i].index == index) {
            const Move m = _moves.takeAt(i);
            publish(m, false);
            message(QStringLiteral("%1: stopped at %2").arg(name(kind, index), fixed(m.position)));
            return;
        }
    }
}

void SimDemo::tick() {
    const qint64 now = _clock.elapsed();
    // A late tick moves no further than a few regular ones, so a move always
    // shows in steps, even on a busy machine.
    const double dt = qMin(now - _lastTick, qint64(2 * kTickMs)) / 1000.0;
    _lastTick = now;
    for (int i = 0; i < _moves.size();) {
        Move& m = _moves[i];
        const double step = m.speed * dt;
        const double left = m.target - m.position;
        // Within one step the move snaps to the target, so it never overshoots. From 0.9 toward
        // 1.0 with a step of 0.2, it lands on exactly 1.0.
        const bool arrived = std::fabs(left) <= step;
        m.position = arrived ? m.target : m.position + (left > 0 ? step : -step);
        publish(m, !arrived);
        if (arrived) {
            message(QStringLiteral("%1: move finished at %2")
                        .arg(name(m.kind, m.index), fixed(m.position)));
            // `i` is not advanced, because the next move has shifted into this slot.
            _moves.removeAt(i);
        } else {
            ++i;
        }
    }
    if (_moves.isEmpty() && _timer)
        _timer->stop();
}

void SimDemo::publish(const Move& m, bool moving) {
    const QString pos = fixed(m.position);
    if (m.kind == Kind::Axis) {
        _model.setField(Kind::Axis, m.index, "upos", pos);
        _model.setField(Kind::Axis, m.index, "upos_ncor", pos);
        _notification.pushValue(QStringLiteral("NOT:AXIS%1:UPOS").arg(m.index), pos);
        _notification.pushValue(QStringLiteral("NOT:AXIS%1:UPOS:NCOR").arg(m.index), pos);
    }
    // A little ripple on a constant load, signed with the direction.
    const double torque =
        moving ? (m.target > m.position ? 20.0 : -20.0) + 5.0 * std::sin(_clock.elapsed() / 100.0)
               : 0.0;
    const QString torq = torqueText(torque);
    for (int d : drives(m)) {
        const double ppu = number(_model.field(Kind::Device, d, "pulses_per_unit"), 10000.0);
        // Rounded to whole pulses; 1.5 units at 10000 pulses per unit gives 15000.
        const QString pulses = QString::number(qint64(std::llround(m.position * ppu)));
        _model.setField(Kind::Device, d, "upos", pos);
        _model.setField(Kind::Device, d, "pos", pulses);
        _model.setField(Kind::Device, d, "torque", torq);
        _notification.pushValue(QStringLiteral("NOT:DEV%1:POS").arg(d), pulses);
        _notification.pushValue(QStringLiteral("NOT:DEV%1:UPOS").arg(d), pos);
        // At rest the model's torque reads "0.00", but no TORQ line is pushed.
        if (moving)
            _notification.pushValue(QStringLiteral("NOT:DEV%1:TORQ").arg(d), torq);
    }
}

QVector<int> SimDemo::drives(const Move& m) const {
    const QVector<int> devices =
        m.kind == Kind::Axis ? _model.axisDevices(m.index) : QVector<int>{m.index};
    QVector<int> out;
    for (int d : devices)
        if (!_model.field(Kind::Device, d, "pos").isNull())
            out << d;
    return out;
}

void SimDemo::message(const QString& text) {
    _notification.pushValue(QStringLiteral("NOT:SYST:MSGCHAN"), text);
}

} // namespace sim
