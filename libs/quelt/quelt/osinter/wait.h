// Wait queues: a thread parks itself on a list until another thread takes it
// off and hands it a value.
#pragma once

#include <cstdint>

#include <quelt/container/dlist.h>
#include <quelt/syncxx/event.h>

struct waiter {
    quelt::dlist_node lnk;         // place in a wait list
    int64_t future = 0;            // value handed over on wake-up
    void (*func)(void*) = nullptr; // wake-up action
    uintptr_t obj = 0;             // argument of func
};

struct linux_waiter {
    waiter w;
    quelt::event event;
};

// Parks the calling thread on `head` (at the front when `priority` is not 0,
// else at the back) until a wake-up; stores the handed-over value in
// `*future` when `future` is not null and returns 0.
int wait_current_schedee(quelt::dlist_base* head, int priority, void** future);

// Wakes the first waiter of `head`, or every waiter in turn, handing each
// `future`. Waking an empty list does nothing.
void unwait_one(quelt::dlist_base* head, intptr_t future);
void unwait_all(quelt::dlist_base* head, intptr_t future);

// Takes the waiter of `lnk` off its list, sets its value and runs its action.
void waiter_unwait(quelt::dlist_node* lnk, intptr_t future);

// Signals the event of a thread parked by wait_current_schedee.
void unwait_schedee_waiter(waiter* w);
// The wake-up action of such a waiter; `arg` is the waiter.
void __unwait_handler(void* arg);
