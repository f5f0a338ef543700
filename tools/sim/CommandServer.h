// The command port. Any number of connections, each served the same way (the
// client's event-driven command socket and its blocking query link are two of
// them). A line whose first word ends in "?" is a query and gets exactly one
// reply line ended by a line feed; every other line is a command: it is
// recorded, applied to the model when it sets something the model holds, and
// gets no reply.
#pragma once

#include "SimModel.h"
#include "SimServer.h"

namespace sim {

class CommandServer : public SimServer {
    Q_OBJECT
public:
    explicit CommandServer(SimModel& model, quint16 port = 0);

signals:
    // A command line (not a query), trimmed, after the model applied it.
    // Emitted on the host's thread.
    void commandReceived(const QString& line);

protected:
    void lineReceived(Connection& c, const QByteArray& line) override;

private:
    SimModel& _model;
};

} // namespace sim
