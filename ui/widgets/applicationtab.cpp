#include "applicationtab.h"

#include <vyrn/print.h>

void ApplicationTab::tab_selected_event() {
    vyrn::println("tab_selected_event : common handler");
}
