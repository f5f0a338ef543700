// What an action did, said in the main window's status bar: a file saved or
// read, values written to a drive, a configuration sent. Every change to a
// file or to the controller is said, so that no action succeeds in silence.
//
//     showStatusNote(this, tr("Saved %1 parameters to %2").arg(n).arg(name));
//
// The note stays until the next message, or for restoreAfterMs when the bar
// showed a standing message before it (such as "The motion server link is
// down"): that message comes back then, unless something else has replaced
// the note meanwhile. A widget outside any main window (a dialog of its own)
// prints the note on the console instead. GUI thread.
#pragma once

class QString;
class QWidget;

constexpr int kStatusNoteMs = 15000;

void showStatusNote(QWidget* from, const QString& text, int restoreAfterMs = kStatusNoteMs);
