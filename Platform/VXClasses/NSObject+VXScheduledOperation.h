#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "Platform/Foundation/RunLoop.h"

// A named delayed operation of one object: scheduling it again replaces the pending request, and
// the request goes when its owner does, so the block may use the owner freely. Main thread.
class VXScheduledOperation {
public:
    VXScheduledOperation() = default;
    ~VXScheduledOperation() { cancel(); }
    VXScheduledOperation(const VXScheduledOperation&) = delete;
    VXScheduledOperation& operator=(const VXScheduledOperation&) = delete;

    void schedule(std::function<void()> block, ns::TimeInterval delay) {
        cancel();
        pending_ = ns::RunLoop::main().perform(
            [this, block = std::move(block)] {
                pending_ = 0;
                block();
            },
            delay);
    }
    void cancel() {
        if (pending_) ns::RunLoop::main().cancelPerform(pending_);
        pending_ = 0;
    }
    bool isPending() const { return pending_ != 0; }

private:
    uint64_t pending_ = 0;
};
