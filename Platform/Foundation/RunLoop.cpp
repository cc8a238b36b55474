/*
 * Holds work for the main thread and runs it pass by pass. post, perform and addTimer store work
 * under the loop's mutex and then call wakeUp, which wakes a waiting runUntil and calls the
 * handler of an outside event loop. runOnce picks out due work under that mutex but calls it with
 * the mutex released, so a block may itself post, cancel or add timers. A Timer keeps its validity
 * and due date in a State with a mutex of its own. Where both locks are held, the loop's is taken
 * first; the opposite order could deadlock.
 */
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>

#include "Platform/Foundation/Thread.h"

namespace ns {

const RunLoopMode& DefaultRunLoopMode = *new RunLoopMode("kCFRunLoopDefaultMode");
const RunLoopMode& EventTrackingRunLoopMode = *new RunLoopMode("NSEventTrackingRunLoopMode");
const RunLoopMode& RunLoopCommonModes = *new RunLoopMode("kCFRunLoopCommonModes");

namespace {
// A repeating timer needs some interval; the platform's floor is 0.1 ms.
constexpr int64_t kMinRepeatNs = 100000;

// Expands the common modes into the default and the tracking mode and skips modes already listed.
// Since entries get their modes only through here, none holds the common name itself, and a pass
// run in RunLoopCommonModes finds no timers or performs.
void addModes(std::vector<RunLoopMode>& into, const RunLoopMode& mode) {
    auto add = [&](const RunLoopMode& m) {
        if (std::find(into.begin(), into.end(), m) == into.end()) into.push_back(m);
    };
    if (mode == RunLoopCommonModes) {
        add(DefaultRunLoopMode);
        add(EventTrackingRunLoopMode);
    } else {
        add(mode);
    }
}
}  // namespace

// Shared between the thread that runs the loop and those that call invalidate or isValid; both
// fields are read and written under the mutex once the timer is constructed.
struct Timer::State {
    std::mutex mutex;
    bool valid = true;
    int64_t fireNs = 0;
};

Timer::Timer(TimeInterval interval, bool repeats, Block block)
    : intervalNs_(std::max<int64_t>(0, toNanoseconds(interval))),
      repeats_(repeats),
      block_(std::move(block)),
      state_(std::make_shared<State>()) {
    // Keeps the interval of a repeating timer above zero, which runOnce relies on when it divides
    // by it. A one-shot timer may have 0 and is then due at the next pass.
    if (repeats_) intervalNs_ = std::max(intervalNs_, kMinRepeatNs);
    // The first due date counts from construction, not from the later addTimer.
    state_->fireNs = nowNanoseconds() + intervalNs_;
}

std::shared_ptr<Timer> Timer::timer(TimeInterval interval, bool repeats, Block block) {
    return std::make_shared<Timer>(interval, repeats, std::move(block));
}

std::shared_ptr<Timer> Timer::scheduledTimer(TimeInterval interval, bool repeats, Block block) {
    auto t = timer(interval, repeats, std::move(block));
    RunLoop::main().addTimer(t, DefaultRunLoopMode);
    return t;
}

void Timer::invalidate() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->valid = false;
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->valid;
}

void Timer::fire() {
    if (!isValid()) return;
    // Called without the state's mutex, so the block may call invalidate on its own timer. A
    // one-shot timer still counts as valid while its block runs. Firing by hand leaves the due
    // date of a repeating timer as it was.
    if (block_) block_(*this);
    if (!repeats_) invalidate();
}

struct RunLoop::Impl {
    struct Entry {
        uint64_t id = 0;
        int64_t fireNs = 0;  // performs only; timers keep theirs
        std::vector<RunLoopMode> modes;
        std::function<void()> block;
        // Only compared by address in cancelPerforms, never dereferenced, so the target need not
        // outlive the request.
        const void* target = nullptr;
        std::shared_ptr<Timer> timer;
    };

    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> posted;
    std::vector<Entry> entries;
    uint64_t nextId = 1;
    RunLoopMode mode;
    // Counts arrivals under `mutex`; runUntil looks only for a change, to tell real work from a
    // spurious wake-up.
    uint64_t arrivals = 0;
    // Held shared while the handler runs, so a handler replaced or removed (its event loop about
    // to go) is never still running on another thread once setWakeUpHandler has returned.
    std::shared_mutex wakeMutex;
    std::function<void()> wake;  // under wakeMutex

    // Takes the caller's lock and returns with it released, so callers must not touch the guarded
    // state afterwards. The handler runs outside `mutex` and can therefore ask for nextFireDate
    // without deadlock.
    void wakeUp(std::unique_lock<std::mutex>& lock) {
        ++arrivals;
        arrived.notify_all();
        lock.unlock();
        std::shared_lock<std::shared_mutex> calling(wakeMutex);
        if (wake) wake();
    }

    static int64_t dueOf(const Entry& e) {
        if (!e.timer) return e.fireNs;
        std::lock_guard<std::mutex> l(e.timer->state_->mutex);
        return e.timer->state_->fireNs;
    }
    static bool inMode(const Entry& e, const RunLoopMode& m) {
        return std::find(e.modes.begin(), e.modes.end(), m) != e.modes.end();
    }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // Never destroyed: workers may still post while the process exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

void RunLoop::post(std::function<void()> block) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->posted.push_back(std::move(block));
    impl_->wakeUp(lock);
}

uint64_t RunLoop::perform(std::function<void()> block, TimeInterval delay, const std::vector<RunLoopMode>& modes,
                          const void* target) {
    Impl::Entry e;
    e.fireNs = nowNanoseconds() + std::max<int64_t>(0, toNanoseconds(delay));
    // An empty list of modes gives an entry that no pass will pick up; it stays until it is
    // cancelled.
    for (const auto& m : modes) addModes(e.modes, m);
    e.block = std::move(block);
    e.target = target;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    e.id = impl_->nextId++;
    const uint64_t id = e.id;
    impl_->entries.push_back(std::move(e));
    impl_->wakeUp(lock);
    return id;
}

// False also when the perform has already started, because runOnce removes the entry before it
// calls the block.
bool RunLoop::cancelPerform(uint64_t id) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& v = impl_->entries;
    auto it = std::find_if(v.begin(), v.end(), [&](const Impl::Entry& e) { return !e.timer && e.id == id; });
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

std::size_t RunLoop::cancelPerforms(const void* target) {
    if (!target) return 0;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& v = impl_->entries;
    const auto before = v.size();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Impl::Entry& e) { return !e.timer && e.target == target; }),
            v.end());
    return before - v.size();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const RunLoopMode& mode) {
    if (!timer) return;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // A timer already registered gains the mode in its existing entry; a second entry would make
    // it fire twice.
    for (auto& e : impl_->entries) {
        if (e.timer == timer) {
            addModes(e.modes, mode);
            impl_->wakeUp(lock);
            return;
        }
    }
    Impl::Entry e;
    e.id = impl_->nextId++;
    e.timer = timer;
    addModes(e.modes, mode);
    impl_->entries.push_back(std::move(e));
    impl_->wakeUp(lock);
}

std::size_t RunLoop::runOnce(const RunLoopMode& mode) {
    std::deque<std::function<void()>> blocks;
    RunLoopMode outer;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Taking the whole queue at once leaves blocks posted during the pass for the next one. A
        // nested runOnce called from a block does not see the rest of this batch either.
        blocks.swap(impl_->posted);
        // Remembered so that a nested pass gives the mode back to the pass around it.
        outer = impl_->mode;
        impl_->mode = mode;
    }
    std::size_t ran = 0;
    for (auto& b : blocks) {
        if (b) b();
        ++ran;
    }

    struct Due {
        int64_t at;
        uint64_t id;
        std::function<void()> block;
        std::shared_ptr<Timer> timer;
    };
    std::vector<Due> due;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        const int64_t now = nowNanoseconds();
        auto& v = impl_->entries;
        for (auto it = v.begin(); it != v.end();) {
            // Tested before the mode, so invalidated timers are removed by a pass in any mode.
            if (it->timer && !it->timer->isValid()) {
                it = v.erase(it);
                continue;
            }
            if (!Impl::inMode(*it, mode)) {
                ++it;
                continue;
            }
            if (!it->timer) {
                // Only the id is noted; the block stays in its entry, where cancelPerform can
                // still reach it.
                if (it->fireNs <= now) due.push_back({it->fireNs, it->id, {}, nullptr});
                ++it;
                continue;
            }
            Timer& t = *it->timer;
            std::unique_lock<std::mutex> tl(t.state_->mutex);
            if (t.state_->fireNs > now) {
                ++it;
                continue;
            }
            due.push_back({t.state_->fireNs, it->id, {}, it->timer});
            if (t.repeats_) {
                // Missed fire dates are skipped, not fired in a burst.
                const int64_t late = now - t.state_->fireNs;
                // Moves to the first multiple of the interval after now. With a due date of 1000,
                // an interval of 100 and now at 1250, late is 250, so 3 intervals are added and
                // the next date is 1300. Exactly on time, late is 0 and one interval is added.
                t.state_->fireNs += (late / t.intervalNs_ + 1) * t.intervalNs_;
                ++it;
            } else {
                // `due` holds another shared pointer, so erasing the entry does not destroy the
                // timer whose state `tl` refers to.
                tl.unlock();
                it = v.erase(it);
            }
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Due& a, const Due& b) { return a.at != b.at ? a.at < b.at : a.id < b.id; });
    for (auto& d : due) {
        if (d.timer) {
            // fire checks validity again, so a timer invalidated by an earlier block of this pass
            // does not call its block.
            d.timer->fire();
        } else {
            // Taken out only now, so that one cancelled by an earlier block of this pass stays cancelled.
            std::function<void()> block;
            {
                std::lock_guard<std::mutex> lock(impl_->mutex);
                auto& v = impl_->entries;
                auto it =
                    std::find_if(v.begin(), v.end(), [&](const Impl::Entry& e) { return !e.timer && e.id == d.id; });
                if (it == v.end()) continue;
                block = std::move(it->block);
                v.erase(it);
            }
            if (block) block();
        }
        ++ran;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->mode = outer;
    }
    return ran;
}

std::size_t RunLoop::runUntilIdle(const RunLoopMode& mode, int maxPasses) {
    std::size_t total = 0;
    for (int i = 0; i < maxPasses; ++i) {
        const std::size_t n = runOnce(mode);
        if (n == 0) break;
        total += n;
    }
    return total;
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, const RunLoopMode& mode) {
    // Real time on purpose, as ns::clock() may stand still under a ManualClock.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        runOnce(mode);
        if (done()) return true;
        std::unique_lock<std::mutex> lock(impl_->mutex);
        if (std::chrono::steady_clock::now() >= deadline) break;
        // The condition may turn on other threads' work and timers fall due without anyone
        // posting: look again after a short while even when nothing arrives.
        const uint64_t seen = impl_->arrivals;
        const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
        // Something that arrived between the pass and the reading of `seen` does not end this wait
        // early; it is picked up when the slice of at most 2 ms is over.
        impl_->arrived.wait_until(lock, slice, [&] { return impl_->arrivals != seen; });
    }
    // One last pass for work that came in just before the limit. The break has released the mutex,
    // which runOnce needs to lock itself.
    runOnce(mode);
    return done();
}

RunLoopMode RunLoop::currentMode() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->mode;
}

std::optional<TimeInterval> RunLoop::nextFireDate(const RunLoopMode& mode) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::optional<int64_t> best;
    for (const auto& e : impl_->entries) {
        // Posted blocks are not considered here, and a date already past is returned as it is.
        if (!Impl::inMode(e, mode) || (e.timer && !e.timer->isValid())) continue;
        const int64_t at = Impl::dueOf(e);
        if (!best || at < *best) best = at;
    }
    if (!best) return std::nullopt;
    return double(*best) * 1e-9;
}

void RunLoop::setWakeUpHandler(std::function<void()> handler) {
    // The exclusive lock waits for handler calls under way, so this must not be called from inside
    // the handler. An empty function removes the handler.
    std::unique_lock<std::shared_mutex> lock(impl_->wakeMutex);
    impl_->wake = std::move(handler);
}

}  // namespace ns
