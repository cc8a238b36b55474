/*
 * Checks when an asynchronous operation counts as finished, how instances are made from a class
 * name or a bound interface, and how the first UTF-16 unit of a string is read. The operation
 * tests drive a real queue: a thread of the queue runs the body, and the test itself ends the
 * operation with complete().
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXClasses/VXAsyncOperation.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "Platform/VXClasses/VXObject.h"

namespace {

struct Async : VXAsyncOperation {
    std::atomic<bool> ran{false};
    std::thread::id thread;
    void asyncMain() override {
        // The thread id is stored before the atomic flag is set, so a test that has seen ran as
        // true can read thread without a race.
        thread = std::this_thread::get_id();
        ran = true;
    }
};

TEST(VXAsyncOperation, FinishedOnlyOnceCompleted) {
    ns::OperationQueue queue("async");
    auto op = std::make_shared<Async>();
    auto next = queue.addOperationWithBlock([] {});
    queue.addOperation(op);
    // This block sits behind op in the queue, so its state shows whether op still holds the queue
    // up.
    next = queue.addOperationWithBlock([] {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!op->ran && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(op->ran);
    EXPECT_NE(op->thread, std::this_thread::get_id());
    EXPECT_FALSE(op->isFinished());
    EXPECT_FALSE(next->isFinished());  // the serial queue waits for it
    op->complete();
    op->waitUntilFinished();
    next->waitUntilFinished();
    EXPECT_TRUE(op->isFinished());
}

TEST(VXAsyncOperation, CancelledBeforeItRanStillWaitsForComplete) {
    ns::OperationQueue queue("async");
    // Suspending the queue first makes sure that cancel() arrives before the body can start.
    queue.setSuspended(true);
    auto op = std::make_shared<Async>();
    queue.addOperation(op);
    op->cancel();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(op->ran);
    EXPECT_FALSE(op->isFinished());
    op->complete();
    // A repeated complete() is accepted and leaves the operation finished.
    op->complete();
    EXPECT_TRUE(op->isFinished());
}

struct Thing : VXObject {};

TEST(VXClassRegistry, ClassesByNameAndInterfaces) {
    VXClassRegistry::registerClass("VXThingForTest", [] { return std::make_shared<Thing>(); });
    EXPECT_TRUE(VXClassRegistry::hasClass("VXThingForTest"));
    EXPECT_TRUE(std::dynamic_pointer_cast<Thing>(VXClassRegistry::makeInstance("VXThingForTest")));
    EXPECT_EQ(VXClassRegistry::makeInstance("VXNoThing"), nullptr);
    // An interface without a binding yields null. Once bound, it resolves to a class name, and the
    // factory registered under that name makes the instance.
    EXPECT_EQ(VXBaseInjectorService::makeInstanceByProtocol("VXThingProtocol"), nullptr);
    VXBaseInjectorService::bindImplementationClass("VXThingProtocol", "VXThingForTest");
    EXPECT_EQ(VXBaseInjectorService::resolveImplementationClassForProtocol("VXThingProtocol"), "VXThingForTest");
    EXPECT_TRUE(VXBaseInjectorService::makeInstanceByProtocol("VXThingProtocol"));
    VXBaseInjectorService::bindImplementationClass("VXThingProtocol", "");
    VXClassRegistry::unregisterClass("VXThingForTest");
    EXPECT_FALSE(VXClassRegistry::hasClass("VXThingForTest"));
}

TEST(VXStringAdditions, FirstCharacterAsUTF16) {
    EXPECT_EQ(VXStringAdditions::unicode("]x"), u']');
    EXPECT_EQ(VXStringAdditions::unicode("ö"), 0x00F6);
    EXPECT_EQ(VXStringAdditions::unicode("€"), 0x20AC);
    // A character beyond 16 bits takes two UTF-16 units, and the first of them, the high
    // surrogate, is what comes back.
    EXPECT_EQ(VXStringAdditions::unicode("\xF0\x9F\x98\x80"), 0xD83D);
    EXPECT_EQ(VXStringAdditions::unicode(""), 0);
    EXPECT_EQ(VXStringAdditions::unicode("\xC3"), 0);  // cut short
}

}  // namespace
