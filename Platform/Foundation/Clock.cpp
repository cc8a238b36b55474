#include "Platform/Foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace ns {

int64_t SteadyClock::nowNanoseconds() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ManualClock::State {
    std::atomic<int64_t> ns{0};
};

ManualClock::ManualClock(TimeInterval start) : state_(std::make_shared<State>()) { set(start); }

int64_t ManualClock::nowNanoseconds() const { return state_->ns.load(std::memory_order_acquire); }

void ManualClock::advance(TimeInterval seconds) {
    state_->ns.fetch_add(toNanoseconds(seconds), std::memory_order_acq_rel);
}

void ManualClock::set(TimeInterval seconds) { state_->ns.store(toNanoseconds(seconds), std::memory_order_release); }

int64_t toNanoseconds(TimeInterval seconds) {
    if (!std::isfinite(seconds)) return seconds > 0 ? INT64_MAX / 2 : 0;
    const double v = std::round(seconds * 1e9);
    if (v > double(INT64_MAX / 2)) return INT64_MAX / 2;
    if (v < -double(INT64_MAX / 2)) return -(INT64_MAX / 2);
    return int64_t(v);
}

namespace {
struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> owner;  // keeps the installed clock alive
    // Every clock installed before: a thread that read the slot just before a switch may still
    // be reading the clock it replaced (a queue's delayed perform while a test restores the steady
    // clock), so none is destroyed. Tests install one each; the application none.
    std::vector<std::shared_ptr<Clock>> replaced;
    std::atomic<const Clock*> current{nullptr};
};
// Never destroyed, for the same reason: queue threads still read the time as the process exits.
ClockSlot& slot() {
    static ClockSlot& s = *new ClockSlot;
    return s;
}
const SteadyClock& steady() {
    static const SteadyClock c;
    return c;
}
}  // namespace

const Clock& clock() {
    const Clock* c = slot().current.load(std::memory_order_acquire);
    return c ? *c : steady();
}

int64_t nowNanoseconds() { return clock().nowNanoseconds(); }
TimeInterval now() { return clock().now(); }

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c) {
    ClockSlot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<Clock> previous = std::move(s.owner);
    if (previous) s.replaced.push_back(previous);
    s.owner = std::move(c);
    s.current.store(s.owner.get(), std::memory_order_release);
    return previous;
}

}  // namespace ns
