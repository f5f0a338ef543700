// The lines the Axis control page sends to one axis of the motion server
// itself: the speed before a move, the software limits, servo on and off,
// and the three queries of a selection (the two limits, the default speed,
// the position). Moves, stops, zeroing and homing go through ScpiClient's
// slots instead, which build their own lines.
//
// The builders are pure and give each line without its line feed (the
// client writes it): the axis index in decimal, a value in fixed notation
// with six digits after the point (100 gives "100.000000"), whatever the
// process locale. The senders and the query hand the line to the client:
// a command is queued to the client's thread and written there in the order
// given, and no answer is read; a query blocks on the client's query link
// and returns the reply line trimmed, or throws std::runtime_error (time-out,
// closed link) as ScpiClient::scpi_query does.
//
// An AxisCommands holds only a reference to the client, which must outlive
// it; it is cheap to make where it is needed. Any thread, as the client's
// scpi_send and scpi_query are.
#pragma once

#include <string>
#include <vector>

#include "ScpiClient.h"

class AxisCommands {
public:
    // The speed's unit: revolutions per minute, or axis units per second.
    enum class SpeedUnit { Rpm, Ups };
    // The software limit below the axis' travel, or the one above it.
    enum class Limit { Backward, Forward };

    explicit AxisCommands(ScpiClient& client) : _client(client) {}

    // "AXIS<n>:SPE <speed>" (Rpm) or "AXIS<n>:USPE <speed>" (Ups).
    static std::string speed_line(int axis, double speed, SpeedUnit unit);
    // "AXIS<n>:SETTINGS:UBACKLIM <value>" or "AXIS<n>:SETTINGS:UFORWLIM <value>".
    static std::string limit_line(int axis, Limit limit, double value);
    // "AXIS<n>:SON" or "AXIS<n>:SOFF".
    static std::string servo_line(int axis, bool on);
    // "AXIS<n>:SETTINGS:UBACKLIM?" or "AXIS<n>:SETTINGS:UFORWLIM?".
    static std::string limit_query(int axis, Limit limit);
    // "AXIS<n>:SETTINGS:DEFSPE?"
    static std::string default_speed_query(int axis);
    // "AXIS<n>:UPOS?"
    static std::string position_query(int axis);

    void set_speed(int axis, double speed, SpeedUnit unit) const;
    void set_limit(int axis, Limit limit, double value) const;
    void set_servo(int axis, bool on) const;
    // What set_limit_and_read_back did: whether the line went out (else
    // why not), and the two limits read back after it, forward first.
    struct LimitSet {
        bool sent = false;
        std::string error;
        std::vector<ScpiClient::Answer> limits;
    };
    // For a request (blocking, on the client's job thread): the limit line
    // on the query link, then both limits read back behind it there, so that
    // the server answers them after it has taken the line and the limit
    // shown is the one it holds. A line that cannot be written reads
    // nothing back. Throws only request::Cancelled.
    LimitSet set_limit_and_read_back(int axis, Limit limit, double value,
                                     const request::Ticket& ticket) const;
    // One query of the builders above; the reply line, trimmed.
    std::string ask(const std::string& query) const;

private:
    ScpiClient& _client;
};
