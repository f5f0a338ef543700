/*
 * Stores the client and window pointers, then fills the dialog with the shared unavailable-tool
 * notice.
 */
#include "snapshotwidget.h"

#include "unavailabletool.h"

SnapshotWidget::SnapshotWidget(QWidget* parent, ScpiClient* client, MainWindow* mainWindow)
    : QDialog(parent), client(client), mainWindow(mainWindow) {
    setUpUnavailableTool(this, QStringLiteral("Снимок состояния"));
}
