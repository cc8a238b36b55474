/*
 * Passes blocks to the main run loop, or runs them directly where the caller is already on the
 * main thread and the function allows it.
 */
#include "Platform/Foundation/MainQueue.h"

#include <future>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"

namespace ns::MainQueue {

void async(std::function<void()> block, WhenOnMainThread onMain) {
    if (!block) return;
    if (onMain == RunInline && isMainThread()) {
        block();
        return;
    }
    RunLoop::main().post(std::move(block));
}

void asyncAfter(TimeInterval delay, std::function<void()> block) {
    if (!block) return;
    // When the delay ends the block is posted, not run, so it queues behind work already waiting.
    RunLoop::main().perform([b = std::move(block)]() mutable { RunLoop::main().post(std::move(b)); }, delay,
                            {RunLoopCommonModes});
}

void sync(const std::function<void()>& block) {
    if (!block) return;
    // Waiting here on the main thread would deadlock, since that thread runs the posted blocks.
    if (isMainThread()) {
        block();
        return;
    }
    std::promise<void> finished;
    auto f = finished.get_future();
    // Capturing by reference works because this frame stays until the wait ends.
    RunLoop::main().post([&] {
        block();
        finished.set_value();
    });
    f.wait();
}

void postNotification(const std::string& name, const void* object, const Dictionary& userInfo) {
    async([name, object, userInfo] { NotificationCenter::defaultCenter().post(name, object, userInfo); },
          RunInline);
}

}  // namespace ns::MainQueue
