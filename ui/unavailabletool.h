// The body of a dialog whose tool is not part of the program yet: one line
// that says so, and a Close button that rejects the dialog.
#pragma once

#include <QString>

class QDialog;

void setUpUnavailableTool(QDialog* dialog, const QString& title);
