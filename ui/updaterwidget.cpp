/*
 * Keeps the address and gives the dialog only the not-available notice.
 */
#include "updaterwidget.h"

#include "unavailabletool.h"

UpdaterWidget::UpdaterWidget(const std::string& address, QWidget* parent)
    : QDialog(parent), address(address) {
    setUpUnavailableTool(this, QStringLiteral("Мастер обновлений"));
}
