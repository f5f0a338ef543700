// Qt's own messages (qDebug, qInfo, qWarning, qCritical, qFatal) on the
// console like every other line of the program: each formatted message and
// its line feed go to standard error in one write, through vyrn's console
// stream, so that no line of vyrn's printing, from whatever thread, cuts it
// and it cuts none.
#pragma once

#include <QtGlobal>

// Installs the handler for the whole process; returns the one it replaces.
QtMessageHandler installConsoleMessageHandler();

// The handler itself: the message as Qt's default formats it (the message
// pattern applies), then "\n".
void writeConsoleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
