// Helpers shared by the interface and the controller clients: posting work to
// the GUI thread and checking and rewriting dotted IPv4 addresses.
#pragma once

#include <QString>

#include <functional>
#include <string>

// Runs callback once, later, on the thread of the application object (the GUI
// thread), also when called from the GUI thread itself. Calls posted from one
// thread run in the order they were posted. The application object must exist.
void dispatchToMainThread(std::function<void()> callback);

// True for four dot-separated decimal fields of 0 to 255 each (empty fields
// are dropped first; each field is read like std::stoi). The interface's
// check_ipaddress_msgbox also tells the engineer when it is false.
bool check_ipaddress(QString ipaddress);

// The display form with three digits in every part: "127.000.000.001".
// A text with a field that does not read as a number comes back unchanged.
std::string zerify_ipaddress(std::string ipaddress);
QString zerify_ipaddress(QString ipaddress);

// The plain dotted-decimal form of a checked address ("127.0.0.1"), the only
// form to hand to sockets, SSH or commands: the padded display form would be
// read as octal there ("010" is 8). Empty when the text fails check_ipaddress.
std::string plain_ipaddress(std::string ipaddress);
QString plain_ipaddress(QString ipaddress);
