/*
 * Constructs the page base; its default tab-selected handler prints one fixed line.
 */
#include "applicationtab.h"

#include <vyrn/print.h>

ApplicationTab::ApplicationTab(QWidget* parent) : QWidget(parent) {}

void ApplicationTab::tab_selected_event() {
    vyrn::println("tab_selected_event : common handler");
}
