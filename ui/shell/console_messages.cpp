/*
 * Sends Qt's log messages to standard error through vyrn's console stream.
 */
#include "console_messages.h"

#include <QByteArray>
#include <QString>

#include <vyrn/io/stream.h>

void writeConsoleMessage(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    // The line feed joins the text, so both leave in one write.
    line.append('\n');
    vyrn::cerr.write(line.constData(), static_cast<size_t>(line.size()));
}

QtMessageHandler installConsoleMessageHandler() {
    return qInstallMessageHandler(writeConsoleMessage);
}
