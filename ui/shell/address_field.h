// The width of an IPv4 address field: wide enough for the longest address it
// takes, fifteen characters in the zero-padded form ("127.000.000.001"), in
// the field's own font and style, and never below the form's width.
#pragma once

class QLineEdit;

// The width at which the field shows fifteen address characters whole (any
// digits: the widest digit of the font is counted), frame and margins
// included.
int addressFieldWidth(const QLineEdit& field);

// Fixes the field's width at addressFieldWidth, or at `minimum` when that is
// wider, and again whenever the field's font or style changes.
void fitAddressField(QLineEdit* field, int minimum);
