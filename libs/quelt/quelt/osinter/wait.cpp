/*
 * Parks a thread on a wait list until another thread wakes it with a value. The parked thread's
 * linux_waiter lives on its own stack. Linking, unlinking and storing the value all happen under
 * the recursive system lock, so unwait_one and unwait_all can call waiter_unwait while they
 * already hold it.
 */
#include <quelt/osinter/wait.h>

#include <type_traits>

#include <quelt/sync/syslock.h>
#include <quelt/util/bug.h>

// A waiter is found from its list node, and a parked thread's record from its
// waiter: both are first members of standard-layout structures.
static_assert(std::is_standard_layout<waiter>::value, "waiter layout");
static_assert(std::is_standard_layout<linux_waiter>::value, "linux_waiter layout");

namespace {

waiter* waiter_of(quelt::dlist_node* lnk) {
    return reinterpret_cast<waiter*>(lnk);
}

} // namespace

void unwait_schedee_waiter(waiter* w) {
    reinterpret_cast<linux_waiter*>(w)->event.signal();
}

void __unwait_handler(void* arg) {
    unwait_schedee_waiter(static_cast<waiter*>(arg));
}

int wait_current_schedee(quelt::dlist_base* head, int priority, void** future) {
    linux_waiter lw;
    lw.w.func = __unwait_handler;
    // obj is the waiter's own address, so __unwait_handler receives the waiter back as its
    // argument.
    lw.w.obj = reinterpret_cast<uintptr_t>(&lw.w);

    system_lock();
    if (priority)
        head->move_front(&lw.w.lnk);
    else
        head->move_back(&lw.w.lnk);
    system_unlock();

    // Waits outside the lock so that wakers can take it; the event stays set, so a wake-up that
    // comes before this wait is not lost.
    lw.event.wait();

    if (future)
        *future = reinterpret_cast<void*>(static_cast<intptr_t>(lw.w.future));
    return 0;
}

void waiter_unwait(quelt::dlist_node* lnk, intptr_t future) {
    system_lock();
    waiter* w = waiter_of(lnk);
    lnk->unlink();
    w->future = future;
    QUELT_CHECK(w->func != nullptr);
    // The action comes last: once it signals, the parked thread may return, and its stack-held
    // waiter is gone.
    w->func(reinterpret_cast<void*>(w->obj));
    system_unlock();
}

void unwait_one(quelt::dlist_base* head, intptr_t future) {
    system_lock();
    if (!head->empty())
        waiter_unwait(head->first_node(), future);
    system_unlock();
}

void unwait_all(quelt::dlist_base* head, intptr_t future) {
    system_lock();
    while (!head->empty())
        waiter_unwait(head->first_node(), future);
    system_unlock();
}
