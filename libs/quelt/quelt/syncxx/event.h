// A one-shot event: once signalled it stays set, and every wait returns.
#pragma once

#include <condition_variable>
#include <mutex>

namespace quelt {

class event {
public:
    bool m_bFlag = false;
    std::mutex m_mutex;
    std::condition_variable m_condition;

    event() = default;
    event(const event&) = delete;
    event& operator=(const event&) = delete;

    // Sets the flag and wakes every waiter; true when the flag was clear.
    bool signal() {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool was_clear = !m_bFlag;
        m_bFlag = true;
        // Notified under the mutex: a waiter may destroy the event as soon as
        // it sees the flag, and it cannot see it before the mutex is released.
        m_condition.notify_all();
        return was_clear;
    }

    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return m_bFlag; });
    }
};

} // namespace quelt
