// Deadlines of the tests, stretched by one factor for a busy machine.
//
// A test's wait ends on the event it waits for; its deadline only catches a
// hang. On a machine loaded with other builds and tests a single case can run
// many times slower than at rest, so every in-test deadline is multiplied by
// KESTRUM_TEST_TIME_SCALE (a positive number, default 1), the same factor that
// stretches CTest's per-case time-outs (scripts/test.sh raises it when the
// machine is already loaded).
//
//   QTest::qWaitFor([&] { return done; }, scaledMs(20000));
#pragma once

#include <cstdlib>

// The factor: KESTRUM_TEST_TIME_SCALE, or 1 when it is unset or not a number
// of at least 1 (a deadline never shrinks below the one written in the test).
inline double testTimeScale() {
    static const double scale = [] {
        const char* text = std::getenv("KESTRUM_TEST_TIME_SCALE");
        if (!text || !*text)
            return 1.0;
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        return (*end == '\0' && v >= 1.0 && v <= 1000.0) ? v : 1.0;
    }();
    return scale;
}

// A deadline of ms milliseconds at rest, stretched by the factor.
inline int scaledMs(int ms) {
    return int(ms * testTimeScale());
}

// The deadline of a wait that only has to catch a hang: generous at rest,
// well inside CTest's per-case time-out (60 s at rest).
inline int hangMs() {
    return scaledMs(30000);
}
