// Emptying an editor's inputs while no record is shown in it, so that nothing
// of a record that has gone (deleted, or replaced by another configuration)
// stays on screen to be edited in vain.
#pragma once

#include <initializer_list>

class QWidget;

// Each widget and every input inside it: line edits empty, spin boxes at 0
// (or the end of their range nearest to it), check boxes off, combo boxes
// with no current entry (their entries stay). Signals are blocked meanwhile:
// emptying writes into no record. Labels, buttons and enabled states stay.
void clearInputs(std::initializer_list<QWidget*> widgets);
