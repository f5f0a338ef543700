/*
 * On a failed check, blocks in a modal box until it is closed, then returns false.
 */
#include "ipaddress_msgbox.h"

#include <QMessageBox>

#include "model/util.h"

bool check_ipaddress_msgbox(QString ipaddress) {
    if (check_ipaddress(ipaddress))
        return true;
    QMessageBox box;
    box.setText("Invalid IP address");
    box.exec();
    return false;
}
