#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/Clock.h"

namespace ns {

// Queues of blocks: the main queue (the main run loop), global concurrent queues (oneTBB) and
// serial queues (one worker thread each).
class DispatchQueue {
public:
    enum class QualityOfService { Background, Utility, Default, UserInitiated, UserInteractive };

    virtual ~DispatchQueue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs the block and waits for it. On a serial queue from that queue itself, and on the main
    // queue from the main thread, the block runs at once instead of waiting on itself.
    virtual void sync(const std::function<void()>& block);
    // Whether the calling code runs on this queue.
    virtual bool isCurrent() const = 0;
    // After the delay on ns::clock(), measured by the main run loop (so tests advance it).
    void asyncAfter(TimeInterval delay, std::function<void()> block);
    const std::string& label() const { return label_; }

    static DispatchQueue& main();
    static DispatchQueue& global(QualityOfService qos = QualityOfService::Default);
    // Blocks handed to the global queues that have not finished yet (queued or running). The
    // application waits for none to be left before it ends, while statics they use still exist.
    static long outstandingGlobalBlocks();
    static std::shared_ptr<DispatchQueue> serial(std::string label);

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

// Counts outstanding work; notify blocks run once the count is back at zero.
class DispatchGroup {
public:
    DispatchGroup();
    ~DispatchGroup();
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    void enter();
    // A leave without its enter is refused rather than driving the count below zero.
    void leave();
    // Runs the block on the queue as soon as the group is empty: at once when it already is.
    void notify(DispatchQueue& queue, std::function<void()> block);
    // Waits (real time) until the group is empty; false when the limit passes first.
    bool wait(std::chrono::milliseconds limit = std::chrono::hours(24 * 365));
    // Runs the block on the queue inside the group.
    void async(DispatchQueue& queue, std::function<void()> block);
    long count() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ns
