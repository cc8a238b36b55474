/*
 * Turns the system clock's microsecond reading into fractional milliseconds.
 */
#include <vexa/utils/Timer/TimeMS.h>

#include <cstdint>

#include <sys/time.h>

extern "C" double getTimeMS() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Widening before multiplying avoids overflow where time_t is 32-bit.
    return double(int64_t(tv.tv_sec) * 1000) + double(tv.tv_usec) * 0.001;
}
