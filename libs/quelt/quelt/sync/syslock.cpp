/*
 * One process-wide recursive mutex with a per-thread count of its holds; save and restore let a
 * thread release all its holds and take them back.
 */
#include <quelt/sync/syslock.h>

#include <mutex>
#include <unistd.h>

#include <quelt/util/bug.h>

std::atomic<int> __is_locked{-1};

namespace {

std::recursive_mutex& lock_object() {
    static std::recursive_mutex m;
    return m;
}

thread_local int count = 0;

} // namespace

void system_lock() {
    lock_object().lock();
    // count is thread_local, so each thread counts only its own holds.
    ++count;
    QUELT_CHECK(count < 10);
    __is_locked = static_cast<int>(getpid());
}

void system_unlock() {
    --count;
    // Checked before the release: unlocking a lock this thread does not hold
    // is undefined.
    QUELT_CHECK(count >= 0);
    // Every release clears it, even one that leaves outer holds in place.
    __is_locked = -1;
    lock_object().unlock();
}

syslock_save_pair system_lock_save() {
    QUELT_CHECK(count != 0);
    syslock_save_pair save{count, 0};
    // A recursive mutex needs one unlock per hold: a count of 3 means three unlocks.
    for (int i = 0; i < save.count; ++i)
        lock_object().unlock();
    count = 0;
    __is_locked = -1;
    return save;
}

void system_lock_restore(syslock_save_pair save) {
    for (int i = 0; i < save.count; ++i)
        lock_object().lock();
    count = save.count;
    if (save.count > 0)
        __is_locked = static_cast<int>(getpid());
}

// Only the counter changes; the mutex keeps whatever holds it had.
void syslock_reset() {
    count = 0;
}

int syslock_counter() {
    return count;
}

void syslock_counter_set(int c) {
    count = c;
}
