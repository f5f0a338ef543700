#include "request.h"

#include <QCoreApplication>

#include "model/util.h"

namespace request {
namespace detail {

void post_to_gui(std::function<void()> fn) {
    // Posted to the application object, which outlives every asker: an
    // object that may be deleted meanwhile on the GUI thread must not be
    // posted to from here. Whether the asker is still there is checked on
    // the GUI thread, where it lives.
    if (!QCoreApplication::instance())
        return;
    dispatchToMainThread(std::move(fn));
}

} // namespace detail
} // namespace request
