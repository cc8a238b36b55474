/*
 * Checks which observers a NotificationCenter calls, in what order, and when the calls stop. The
 * handlers capture the test's locals by reference and record each call there, and the recorded
 * sequence is what gets compared. The Observation returned by addObserver stands for the
 * registration: calling remove() on it or destroying it ends the calls, also from inside a handler
 * or while other threads are posting.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"

namespace {

using ns::Notification;
using ns::NotificationCenter;
using ns::Observation;

TEST(NotificationCenter, PostReachesObserversInRegistrationOrderFilteredByObject) {
    NotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> calls;
    auto o1 = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("any"); });
    auto o2 = center.addObserver("N", &a, [&](const Notification& n) {
        EXPECT_EQ(n.object, &a);
        calls.push_back("a");
    });
    auto o3 = center.addObserver("N", &b, [&](const Notification&) { calls.push_back("b"); });
    auto o4 = center.addObserver("", nullptr, [&](const Notification& n) { calls.push_back("all:" + n.name); });
    auto o5 = center.addObserver("Other", nullptr, [&](const Notification&) { calls.push_back("other"); });
    center.post("N", &a, {{"k", 1}});
    EXPECT_EQ(calls, (std::vector<std::string>{"any", "a", "all:N"}));
    calls.clear();
    // With no object in the post, the observers bound to &a and &b are passed over; those
    // registered with nullptr take any object or none.
    center.post("N", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"any", "all:N"}));
}

TEST(NotificationCenter, AnObserverRemovedDuringThePostOrDestroyedIsNeverCalledAgain) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared before it is registered because its own handler refers to it; the assignment is
    // complete before the first post.
    Observation second;
    auto first = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("1"); });
    second = center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back("2");
        second.remove();  // from its own handler
    });
    auto third = std::make_unique<Observation>(
        center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("3"); }));
    auto fourth = center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back("4");
        third.reset();  // destroyed by another observer's handler
    });
    auto fifth = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("5"); });
    center.post("N", nullptr);
    center.post("N", nullptr);
    // The first post reaches all five: 2 removes itself while running, and 4 destroys 3 after 3
    // has had its call. That leaves 1, 4 and 5 for the second post, where 4 resets a pointer that
    // is already null.
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "2", "3", "4", "5", "1", "4", "5"}));
}

TEST(NotificationCenter, AnObserverRemovedFromAnotherThreadIsNeverCalledAfterRemoveReturns) {
    NotificationCenter center;
    std::atomic<bool> removed{false}, calledAfterRemoval{false}, stop{false};
    std::atomic<int> keptCalls{0}, removableCalls{0};
    auto kept = center.addObserver("N", nullptr, [&](const Notification&) { ++keptCalls; });
    auto removable = center.addObserver("N", nullptr, [&](const Notification&) {
        if (removed.load()) calledAfterRemoval = true;
        ++removableCalls;
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            while (!stop.load()) center.post("N", nullptr);
        });
    while (removableCalls.load() < 100) std::this_thread::yield();
    removable.remove();
    // Set only once remove() has returned, so a handler that reads true is running too late. For
    // this to hold, remove() must also wait for a call already under way on another thread.
    removed = true;
    // Another 100 calls of the kept observer show that posting went on after the removal, which
    // gives a late call to the removed one time to happen.
    const int keptAtRemoval = keptCalls.load();
    while (keptCalls.load() < keptAtRemoval + 100) std::this_thread::yield();
    stop = true;
    for (auto& p : posters) p.join();
    EXPECT_FALSE(calledAfterRemoval);
}

}  // namespace
