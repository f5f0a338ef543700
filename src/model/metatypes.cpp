/*
 * Registration runs in the initialiser of a function-local static, which C++ evaluates only on the
 * first call.
 */
#include "metatypes.h"

void registerModelMetaTypes() {
    static const bool registered = [] {
        qRegisterMetaType<SystemSettings>("SystemSettings");
        qRegisterMetaType<ProjectState>("ProjectState");
        return true;
    }();
    (void)registered;
}
