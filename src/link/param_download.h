// Reading a drive's whole parameter table over the blocking query link: the
// part shared by a single device's download and the all-devices download,
// which differ only in where a value is stored.
#pragma once

#include <functional>
#include <string>

#include <QString>

class ScpiClient;
namespace request {
struct Ticket;
}

namespace params {

// The value a parameter reply stands for, as a single read stores it: every
// double quote removed, then the text before the first comma ("1000","DEC"
// gives 1000).
QString reply_value(const std::string& reply);

// True for a character that may not appear in a parameter name or value: a
// double quote, ";" or a control character. The server reads a value between
// double quotes and cuts commands at ";" and line ends, so such a text would
// not travel back to the drive as one command.
bool is_refused_char(QChar c);

// For each parameter of the type-A catalogue in catalogue order: the query
// DEV<index>:PARAM? "<name>" under the ticket, then progress(k / n * 100)
// for the k-th of n, then store(name, value), then the console line
// "PARAM <name> <reply>". A failed query throws and ends the walk (a
// session that ended: request::Cancelled); so do a progress or a store that
// throws.
void download_type_a(ScpiClient& client, int index, const std::function<void(double)>& progress,
                     const std::function<void(const QString&, const QString&)>& store,
                     const request::Ticket& ticket);

} // namespace params
