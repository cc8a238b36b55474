#pragma once

#include <functional>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"

// Main-thread posting and blocks, for code that runs anywhere.
namespace VXMainThread {

// Posts through the default center on the main thread: at once when called there, otherwise
// queued on the main queue (the caller does not wait; posts keep the order they were made in).
void mainThredPostNotificationName(const std::string& name, const void* object, const ns::Dictionary& userInfo = {});

// Runs the block on the main thread: at once when called there, otherwise queued.
void performMainThreadBlock(std::function<void()> block);

}  // namespace VXMainThread
