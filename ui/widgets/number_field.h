// The width of a line edit that holds a number: wide enough for the longest
// text it takes, in its own font and style, so that a sign or a leading
// digit never scrolls out of view while the engineer reads or types.
#pragma once

#include <functional>

class QLineEdit;

// The field's width for a text `textWidth` pixels wide: its frame, margins
// and cursor included.
int lineEditWidthForText(const QLineEdit& field, int textWidth);

// The width at which the field shows `characters` characters of a number
// whole: each counted as the widest of the digits, the sign and the point in
// the field's font, with half a character of air on each side.
int numberFieldWidth(const QLineEdit& field, int characters);

// Runs `fit` on the field now and again whenever its font or style changes.
void fitFieldOnFontChange(QLineEdit* field, std::function<void(QLineEdit*)> fit);

// Makes numberFieldWidth the field's minimum width (it may grow beyond), and
// again whenever the field's font or style changes.
void fitNumberField(QLineEdit* field, int characters);
