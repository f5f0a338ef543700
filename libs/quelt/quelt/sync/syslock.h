// One process-wide recursive lock with a hold count per thread.
#pragma once

#include <atomic>

struct syslock_save_pair {
    int count; // holds released by system_lock_save
    int state; // always 0
};

// The process id while some thread holds the lock, -1 after a release.
extern std::atomic<int> __is_locked;

// Takes one more hold; at most 9 nested holds per thread.
void system_lock();
// Releases one hold of the calling thread.
void system_unlock();
// Releases every hold of the calling thread (it must hold at least one) and
// returns their number for system_lock_restore.
syslock_save_pair system_lock_save();
void system_lock_restore(syslock_save_pair save);

// The calling thread's hold count only; the lock itself is not touched.
void syslock_reset();
int syslock_counter();
void syslock_counter_set(int count);
