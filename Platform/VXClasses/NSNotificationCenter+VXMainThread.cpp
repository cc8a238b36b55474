#include "Platform/VXClasses/NSNotificationCenter+VXMainThread.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"

namespace VXMainThread {

void mainThredPostNotificationName(const std::string& name, const void* object, const ns::Dictionary& userInfo) {
    performMainThreadBlock(
        [name, object, userInfo] { ns::NotificationCenter::defaultCenter().post(name, object, userInfo); });
}

void performMainThreadBlock(std::function<void()> block) {
    if (!block) return;
    if (ns::isMainThread())
        block();
    else
        ns::performOnMainThread(std::move(block));
}

}  // namespace VXMainThread
