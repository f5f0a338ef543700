/*
 * Builds each axis line with vyrn::format and hands it to the ScpiClient. The senders queue a line
 * without waiting, ask blocks on a single query, and set_limit_and_read_back writes a limit line
 * and then reads both limits back, reporting the outcome in a LimitSet.
 */
#include "AxisCommands.h"

#include <vyrn/fprint/fprint.h>

#include "ScpiClient.h"

namespace {

// Anything but Forward selects UBACKLIM, so Backward gives "AXIS<n>:SETTINGS:UBACKLIM".
const char* limit_name(AxisCommands::Limit limit) {
    return limit == AxisCommands::Limit::Forward ? "UFORWLIM" : "UBACKLIM";
}

} // namespace

std::string AxisCommands::speed_line(int axis, double speed, SpeedUnit unit) {
    // Only the command word depends on the unit: Rpm selects SPE, and Ups, the only other unit,
    // selects USPE.
    return vyrn::format(unit == SpeedUnit::Rpm ? "AXIS{}:SPE {}" : "AXIS{}:USPE {}", axis, speed);
}

std::string AxisCommands::limit_line(int axis, Limit limit, double value) {
    return vyrn::format("AXIS{}:SETTINGS:{} {}", axis, limit_name(limit), value);
}

std::string AxisCommands::servo_line(int axis, bool on) {
    return vyrn::format(on ? "AXIS{}:SON" : "AXIS{}:SOFF", axis);
}

std::string AxisCommands::limit_query(int axis, Limit limit) {
    return vyrn::format("AXIS{}:SETTINGS:{}?", axis, limit_name(limit));
}

std::string AxisCommands::default_speed_query(int axis) {
    return vyrn::format("AXIS{}:SETTINGS:DEFSPE?", axis);
}

std::string AxisCommands::position_query(int axis) {
    return vyrn::format("AXIS{}:UPOS?", axis);
}

void AxisCommands::set_speed(int axis, double speed, SpeedUnit unit) const {
    _client.scpi_send(speed_line(axis, speed, unit));
}

void AxisCommands::set_limit(int axis, Limit limit, double value) const {
    _client.scpi_send(limit_line(axis, limit, value));
}

AxisCommands::LimitSet AxisCommands::set_limit_and_read_back(int axis, Limit limit, double value,
                                                             const request::Ticket& ticket) const {
    LimitSet result;
    try {
        _client.scpi_command(limit_line(axis, limit, value), ticket);
        // sent becomes true only after scpi_command returns, so a throw leaves it false.
        result.sent = true;
    } catch (const request::Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        // Any other failure is recorded as text, and the function returns before querying, so
        // limits stays empty.
        result.error = e.what();
        return result;
    }
    // Forward is queried first, so limits[0] is the forward limit and limits[1] the backward one;
    // exceptions from scpi_queries are not caught here.
    result.limits = _client.scpi_queries(
        {limit_query(axis, Limit::Forward), limit_query(axis, Limit::Backward)}, ticket);
    return result;
}

void AxisCommands::set_servo(int axis, bool on) const {
    _client.scpi_send(servo_line(axis, on));
}

std::string AxisCommands::ask(const std::string& query) const {
    return _client.scpi_query(query);
}
