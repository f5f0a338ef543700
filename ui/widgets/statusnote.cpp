/*
 * Shows a note in the status bar of the nearest enclosing main window and, when a standing message
 * was shown before, brings that message back later. The bar itself keeps the last note and the
 * earlier standing message as dynamic properties, so notes sent from any widget share this state.
 */
#include "statusnote.h"

#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <vyrn/print.h>

namespace {

// Properties of the bar: the note shown last, and the standing message that
// was there before the notes began.
constexpr char kNoteProperty[] = "kestrumStatusNote";
constexpr char kStandingProperty[] = "kestrumStandingMessage";

QStatusBar* statusBarOf(QWidget* from) {
    // Walks up the parent chain, so a widget in a separate top-level window finds no main window.
    for (QWidget* w = from; w; w = w->parentWidget())
        if (auto* main = qobject_cast<QMainWindow*>(w))
            return main->statusBar();
    return nullptr;
}

} // namespace

void showStatusNote(QWidget* from, const QString& text, int restoreAfterMs) {
    QStatusBar* bar = statusBarOf(from);
    if (!bar) {
        vyrn::println(text.toStdString());
        return;
    }
    const QString current = bar->currentMessage();
    // A current message other than the last note counts as standing and is kept; if the bar shows
    // the last note, the earlier standing message stays, so a chain of notes brings back the
    // message from before the first one.
    if (current != bar->property(kNoteProperty).toString())
        bar->setProperty(kStandingProperty, current);
    bar->setProperty(kNoteProperty, text);
    bar->showMessage(text);
    const QString standing = bar->property(kStandingProperty).toString();
    if (standing.isEmpty())
        return;
    // The timer is tied to the bar and the guard is checked before use; the standing message
    // returns only if the bar still shows this exact note.
    QPointer<QStatusBar> guard(bar);
    QTimer::singleShot(restoreAfterMs, bar, [guard, text] {
        if (!guard || guard->currentMessage() != text)
            return;
        guard->showMessage(guard->property(kStandingProperty).toString());
        guard->setProperty(kNoteProperty, QString());
    });
}
