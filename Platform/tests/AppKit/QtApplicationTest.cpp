#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

// Runs Qt's events until done() holds; false after a minute (a hang, not a slow machine).
template <class Done>
bool pumpQt(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A background block that ends after the QApplication has gone (what a test program or the
// application does at exit) posts to the main queue: the post must not reach the application
// that is gone, and the block waits for the next one.
TEST(QtApplication, WorkPostedAfterTheQApplicationIsGoneWaitsForTheNextOne) {
    int argc = 1;
    char name[] = "vx_platform_tests_appkit";
    char* argv[] = {name, nullptr};
    {
        // On the heap, so that the second one is not at the same address.
        auto first = std::make_unique<QCoreApplication>(argc, argv);
        ns::Application::sharedApplication().bindToEventLoop();
        bool ran = false;
        ns::RunLoop::main().post([&] { ran = true; });
        EXPECT_TRUE(pumpQt([&] { return ran; }));
    }
    std::atomic<bool> ran{false};
    std::thread([&] { ns::RunLoop::main().post([&] { ran = true; }); }).join();
    EXPECT_FALSE(ran);

    QCoreApplication second(argc, argv);
    ns::Application::sharedApplication().bindToEventLoop();
    EXPECT_TRUE(pumpQt([&] { return ran.load(); }));
}

}  // namespace
