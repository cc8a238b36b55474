#pragma once

#include <cstdint>
#include <memory>

namespace ns {

// Seconds, as the platform counts intervals.
using TimeInterval = double;

// Monotonic time for timers, delayed performs and anything that measures elapsed time. Tests
// install a ManualClock and advance it by hand, so nothing they check depends on how fast the
// machine runs. Time is kept in whole nanoseconds so that a timer due after 0.03 s is due after
// exactly three advances of 0.01 s, whatever the starting point.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowNanoseconds() const = 0;
    TimeInterval now() const { return double(nowNanoseconds()) * 1e-9; }
};

class SteadyClock final : public Clock {
public:
    int64_t nowNanoseconds() const override;
};

// Thread-safe: workers may read it while the test thread advances it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimeInterval start = 0.0);
    int64_t nowNanoseconds() const override;
    void advance(TimeInterval seconds);
    void set(TimeInterval seconds);

private:
    struct State;
    std::shared_ptr<State> state_;
};

int64_t toNanoseconds(TimeInterval seconds);

// The process-wide clock (a SteadyClock until one is installed).
const Clock& clock();
int64_t nowNanoseconds();
TimeInterval now();
// Installs a clock; an empty pointer restores the steady clock. Returns the previous one. A clock
// once installed lives as long as the process, since another thread may be reading it as it is
// replaced.
std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> clock);

// Installs a clock for the life of the object and restores the previous one afterwards.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock) : previous_(setClock(std::move(clock))) {}
    ~ScopedClock() { setClock(std::move(previous_)); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> previous_;
};

}  // namespace ns
