// The simulated daemon's task-manager line port: one text command per line
// (LF-ended), at most one reply line per command, answered from the
// DaemonState that it shares with the frame port. The daemon listens on a
// primary and a fallback port: the host runs one server for each, and a test
// or the program switches either off (Faults::listen) to leave one, the other
// or both. The base's switches give the faults: silence (Faults::silent), a
// reply line over 1024 characters (Faults::longReplyBytes), a close
// (Faults::closeMidReply, dropConnections).
#pragma once

#include "SimServer.h"
#include "daemon_model.h"

#include <optional>

namespace sim {

// The controller's task-manager ports.
constexpr quint16 kTaskPrimaryPort = 15129;
constexpr quint16 kTaskFallbackPort = 5000;

class TaskManagerServer : public SimServer {
    Q_OBJECT
public:
    TaskManagerServer(DaemonState& state, const QString& name, quint16 port = 0);

    // The reply line (without LF) to a command line, after applying its
    // effect on the state; nullopt for a command that gets no reply:
    //   "api_version"              the model's version text as it stands
    //   "linkeds_b64 <task>"       Base64 of the task's linked-file list (JSON)
    //   "read_linked_b64 <task> <name>"  Base64 of that file's text
    //   "start_id <task>", "stop_id <task>"  "ok" (or "no such task")
    //   "apps_config_b64"          Base64 of the startup text
    //   "set_apps_config_b64 <b64>"  stores the startup text; no reply
    // Unknown commands get no reply.
    static std::optional<QByteArray> answer(DaemonState& state, const QByteArray& line);

protected:
    void lineReceived(Connection& c, const QByteArray& line) override;

private:
    DaemonState& _state;
};

} // namespace sim
