// The address check of the model with a word to the engineer when it fails.
#pragma once

#include <QString>

// check_ipaddress; when false, first tells the engineer "Invalid IP address"
// in a modal message box.
bool check_ipaddress_msgbox(QString ipaddress);
