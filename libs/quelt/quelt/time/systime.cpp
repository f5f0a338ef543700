/*
 * Wall-clock readings in milliseconds, microseconds or nanoseconds since the epoch, and a sleep.
 */
#include <quelt/time/systime.h>

#include <chrono>
#include <thread>

namespace quelt {

namespace {

template <typename D> int64_t since_epoch() {
    // duration_cast truncates toward zero, so 1.9 ms reads as 1.
    return static_cast<int64_t>(
        std::chrono::duration_cast<D>(std::chrono::system_clock::now().time_since_epoch()).count());
}

} // namespace

int64_t millis() {
    return since_epoch<std::chrono::milliseconds>();
}
int64_t micros() {
    return since_epoch<std::chrono::microseconds>();
}
int64_t nanos() {
    return since_epoch<std::chrono::nanoseconds>();
}
int64_t system_time() {
    return millis();
}

void delay(int64_t m) {
    // A zero or negative delay returns at once without sleeping.
    if (m > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m));
}

} // namespace quelt
