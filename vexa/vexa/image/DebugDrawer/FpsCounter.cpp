/*
 * Measures a pass with a Boost timer and turns its wall time into a smoothed frame rate. A pass is
 * bracketed by start and stop; fps then reads the elapsed times and feeds the rate into the
 * history, so each call to it adds another entry.
 */
#include <vexa/image/DebugDrawer/FpsCounter.h>

#include <cstdio>
#include <numeric>

#include <boost/circular_buffer.hpp>
#include <boost/timer/timer.hpp>

namespace vexa {

struct FpsHistory::Impl {
    boost::circular_buffer<double> rates{100};
};

FpsHistory::FpsHistory() : impl_(std::make_unique<Impl>()) {}
FpsHistory::~FpsHistory() = default;

float FpsHistory::add(double rate) {
    auto& rates = impl_->rates;
    rates.push_back(rate);
    const float mean = float(std::accumulate(rates.begin(), rates.end(), 0.0) / double(rates.size()));
    const float newest = float(rate);
    // The mean already includes the newest rate. After 10 and 10, a rate of 30 gives a mean of
    // 16.7 and a limit of 25, so the history restarts at 30. An infinite rate is dropped the same
    // way when the next finite one arrives.
    if (0.5f * mean > newest || newest > 1.5f * mean) {
        rates.clear();
        rates.push_back(newest);
        return newest;
    }
    return mean;
}

struct FpsCounter::Impl {
    boost::timer::cpu_timer timer;
    FpsHistory history;
};

FpsCounter::FpsCounter() : impl_(std::make_unique<Impl>()) {}
FpsCounter::~FpsCounter() = default;

void FpsCounter::start() { impl_->timer.start(); }
void FpsCounter::stop() { impl_->timer.stop(); }

std::string FpsCounter::fps(bool withCPU) {
    const boost::timer::cpu_times t = impl_->timer.elapsed();
    return format(impl_->history, t.wall, t.user, t.system, withCPU);
}

std::string FpsCounter::format(FpsHistory& history, int64_t wallNs, int64_t userNs, int64_t systemNs, bool withCPU) {
    // A zero wall time gives an infinite rate, which the text shows as "inf".
    const double rate = 1e9 / double(wallNs);
    const float shown = history.add(rate);
    char text[160];
    std::snprintf(text, sizeof text, "FPS: %f", double(shown));
    std::string out = text;
    if (withCPU) {
        const double wall = double(wallNs) / 1e9, user = double(userNs) / 1e9, sys = double(systemNs) / 1e9;
        // Exceeds 100 when several threads work: 3 s of processor time in 1 s of wall time shows
        // 300.
        const double cpu = wall > 0 ? (user + sys) / wall * 100.0 : 0.0;
        std::snprintf(text, sizeof text, "\nw: %4.2f u: %4.2f s: %4.2f (CPU %.2f)", wall, user, sys, cpu);
        out += text;
    }
    return out;
}

}  // namespace vexa
