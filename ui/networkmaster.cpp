/*
 * Builds the wizard through setUpUnavailableTool and keeps the address it was given.
 */
#include "networkmaster.h"

#include "unavailabletool.h"

NetworkMaster::NetworkMaster(const std::string& address, QWidget* parent)
    : QDialog(parent), address(address) {
    setUpUnavailableTool(this, QStringLiteral("Мастер сетевых настроек"));
}
