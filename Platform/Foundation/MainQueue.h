#pragma once

#include <functional>
#include <string>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Value.h"

// The one way to reach the main thread from any thread: results of background work, interface
// updates and notifications the interface observes all go through here. Blocks keep the order
// they were queued in and run on a pass of the main run loop (the Qt event loop in the
// application, pumped by hand in tests).
namespace ns::MainQueue {

// What a call made on the main thread itself does: queue the block behind the work already
// waiting (the default, so the caller's own state is settled first), or run it at once.
enum WhenOnMainThread { Queue, RunInline };

void async(std::function<void()> block, WhenOnMainThread onMain = Queue);
// After the delay on ns::clock(), in every run-loop mode (so a slider drag does not hold it).
void asyncAfter(TimeInterval delay, std::function<void()> block);
// Runs the block on the main thread and waits for it; at once when already there.
void sync(const std::function<void()>& block);
// Posts through the default notification center on the main thread: at once when called
// there, otherwise queued (posts keep the order they were made in; the caller does not wait).
void postNotification(const std::string& name, const void* object, const Dictionary& userInfo = {});

}  // namespace ns::MainQueue
