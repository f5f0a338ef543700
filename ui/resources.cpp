#include "resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function at global scope, so it cannot be used
// inside a namespace.
static void register_kestrum_resources() {
    Q_INIT_RESOURCE(kestrum);
}

void init_resources() {
    static const bool registered = (register_kestrum_resources(), true);
    (void)registered;
}
