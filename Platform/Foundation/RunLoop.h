#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Clock.h"

namespace ns {

using RunLoopMode = std::string;
// Never destroyed: queue threads still name modes while the process runs its exit handlers.
extern const RunLoopMode& DefaultRunLoopMode;        // "kCFRunLoopDefaultMode"
extern const RunLoopMode& EventTrackingRunLoopMode;  // "NSEventTrackingRunLoopMode"
// Registering for the common modes registers for the default and the tracking mode.
extern const RunLoopMode& RunLoopCommonModes;  // "kCFRunLoopCommonModes"

class RunLoop;

// A timer on the main run loop, measured on ns::clock().
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    // Not yet scheduled: add it with RunLoop::addTimer.
    static std::shared_ptr<Timer> timer(TimeInterval interval, bool repeats, Block block);
    // Scheduled on the main run loop in the default mode.
    static std::shared_ptr<Timer> scheduledTimer(TimeInterval interval, bool repeats, Block block);

    // Thread-safe; the block is not called after this returns on the main thread.
    void invalidate();
    bool isValid() const;
    TimeInterval timeInterval() const { return double(intervalNs_) * 1e-9; }
    bool repeats() const { return repeats_; }
    // Fires now; a one-shot timer is invalidated by it.
    void fire();

    Timer(TimeInterval interval, bool repeats, Block block);

private:
    friend class RunLoop;
    int64_t intervalNs_;
    bool repeats_;
    Block block_;
    struct State;
    std::shared_ptr<State> state_;
};

// The main thread's run loop. Work arrives from any thread; it runs only when the loop is run,
// on the main thread: by the application's event loop (through the wake-up handler) or by
// tests, which pump it pass by pass while they advance a ManualClock.
class RunLoop {
public:
    static RunLoop& main();
    // Only the main thread has a run loop; every caller gets that one.
    static RunLoop& current() { return main(); }

    // Main-queue work: runs in every mode, in the order posted. Any thread.
    void post(std::function<void()> block);

    // A delayed perform: runs once, after the delay, on a pass of one of the modes. Any thread.
    // The id cancels it; the target, when given, cancels all of its requests at once.
    uint64_t perform(std::function<void()> block, TimeInterval delay,
                     const std::vector<RunLoopMode>& modes = {DefaultRunLoopMode}, const void* target = nullptr);
    bool cancelPerform(uint64_t id);
    std::size_t cancelPerforms(const void* target);

    // Any thread. A timer added for several modes fires once per due date.
    void addTimer(const std::shared_ptr<Timer>& timer, const RunLoopMode& mode);

    // One pass (main thread): the main-queue blocks posted before the pass, then the timers and
    // performs of the mode that are due. Work added during the pass waits for the next one.
    // Returns how many blocks, timers and performs ran.
    std::size_t runOnce(const RunLoopMode& mode = DefaultRunLoopMode);
    // Passes until one does nothing (bounded, so a timer that re-arms itself at once cannot
    // hold the caller forever).
    std::size_t runUntilIdle(const RunLoopMode& mode = DefaultRunLoopMode, int maxPasses = 10000);
    // Passes until done() is true, waiting for work from other threads between passes; false
    // when the real-time limit passes first. For tests that wait on other threads.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60),
                  const RunLoopMode& mode = DefaultRunLoopMode);

    // The mode of the pass under way (empty between passes).
    RunLoopMode currentMode() const;
    // The earliest due date of the mode's timers and performs (seconds on ns::clock()).
    std::optional<TimeInterval> nextFireDate(const RunLoopMode& mode = DefaultRunLoopMode) const;
    // Called from any thread when work arrives, so an outside event loop can schedule a pass.
    // Once this returns, the handler it replaced runs nowhere any more. The handler must not
    // post to this run loop itself.
    void setWakeUpHandler(std::function<void()> handler);

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    RunLoop();
    ~RunLoop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
