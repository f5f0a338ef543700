/*
 * Trims each line and drops empty ones; a query gets one reply from the model, and any other line
 * is applied to the model, then announced through commandReceived.
 */
#include "CommandServer.h"

namespace sim {

CommandServer::CommandServer(SimModel& model, quint16 port)
    : SimServer(QStringLiteral("command"), port), _model(model) {}

void CommandServer::lineReceived(Connection& c, const QByteArray& line) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty())
        return;
    if (parseHeader(text).isQuery()) {
        sendReply(c, line, _model.reply(text).toUtf8());
        return;
    }
    _model.apply(text);
    emit commandReceived(text);
}

} // namespace sim
