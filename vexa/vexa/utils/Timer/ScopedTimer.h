#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include <vexa/utils/Timer/TimeMS.h>

// Diagnostic stopwatch for a block: prints its name on start and "name: <ms>" (with
// "(<rate> MPPS)" when a pixel count is given) on end, both on standard output and indented by
// the number of timers running in the whole process.
class ScopedTimer {
public:
    ScopedTimer(char const* name, unsigned long pixels);
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    static std::deque<ScopedTimer*>& stack();
    // Current depth.
    static int intent();

private:
    std::string name_;
    uint64_t pixels_;
    double start_;
};

extern "C" {
ScopedTimer* get_scoped_timer(char const* name);
void release_scoped_timer(ScopedTimer* timer);
}
