/*
 * Passes Qt's language-change notice on to each page's retranslate; tab selection only logs.
 */
#include "applicationtab.h"

#include <QEvent>

#include <vyrn/print.h>

void ApplicationTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ApplicationTab::tab_selected_event() {
    vyrn::println("tab_selected_event : common handler");
}
