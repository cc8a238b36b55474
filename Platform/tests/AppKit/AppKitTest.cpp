#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/AppKit/AppleEventManager.h"
#include "Platform/AppKit/FileWrapper.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Pasteboard.h"
#include "Platform/AppKit/RunningApplication.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

TEST(AppKit, NamedPasteboardIsSharedByName) {
    auto a = ns::Pasteboard::pasteboardWithName("VXMaskPasteboard-test");
    auto b = ns::Pasteboard::pasteboardWithName("VXMaskPasteboard-test");
    auto other = ns::Pasteboard::pasteboardWithName("other-test");
    EXPECT_EQ(a, b);
    const int64_t c0 = a->changeCount();
    a->clearContents();
    EXPECT_TRUE(a->setData({1, 2, 3}, "vx.mask"));
    EXPECT_FALSE(a->setData({1}, ""));
    EXPECT_GT(b->changeCount(), c0);
    EXPECT_EQ(*b->dataForType("vx.mask"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(other->dataForType("vx.mask"));
    a->clearContents();
    EXPECT_FALSE(b->dataForType("vx.mask"));
}

TEST(AppKit, APackageWriteRemovesTheHalfBuiltCopiesOfKilledWriters) {
    vxtest::TempDir dir;
    namespace fs = std::filesystem;
    const fs::path package = dir / "Harbour.vxcor2";
    // A writer killed with -9 left its copy; a writer still running (this process) keeps its own.
    const fs::path stale = dir / ".Harbour.vxcor2.new.2147483646.7", running = dir / (".Harbour.vxcor2.new." + std::to_string(getpid()) + ".9");
    fs::create_directories(stale / "Contents");
    fs::create_directories(running);
    auto wrapper = ns::FileWrapper::directory();
    ASSERT_TRUE(wrapper->addRegularFile({'x'}, "Info.plist"));
    ASSERT_TRUE(wrapper->writeToPath(package.string()));
    EXPECT_TRUE(fs::exists(package / "Info.plist"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
}

TEST(AppKit, MenuItemsAndQuitEvent) {
    ns::Menu menu("App");
    auto item = std::make_shared<ns::MenuItem>("Check for Updates...", "", "");
    menu.addItem(item);
    EXPECT_EQ(item->menu(), &menu);
    EXPECT_TRUE(menu.removeItem(item));
    EXPECT_FALSE(menu.removeItem(item));
    EXPECT_EQ(item->menu(), nullptr);

    auto& events = ns::AppleEventManager::sharedAppleEventManager();
    int quits = 0;
    events.setEventHandler("aevt", "quit", [&] { ++quits; });
    EXPECT_TRUE(events.dispatch("aevt", "quit"));
    events.setEventHandler("aevt", "quit", {});
    EXPECT_FALSE(events.dispatch("aevt", "quit"));
    EXPECT_EQ(quits, 1);
}

TEST(AppKit, RunningInstancesAreThoseHoldingTheirLock) {
    vxtest::ScopedUserFolders folders;
    const std::string id = "com.example.instances";
    EXPECT_TRUE(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).empty());
    ASSERT_TRUE(ns::RunningApplication::registerCurrentApplication(id));
    EXPECT_EQ(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).size(), 1u);

    const std::string folder = ns::RunningApplication::instancesFolder(id);
    // One that ended left its file behind; one more runs and holds its lock.
    const std::string stale = ns::path::appendingPathComponent(folder, "999999991.lock");
    ASSERT_TRUE(ns::FileManager::defaultManager().writeData({}, stale, false));
    const std::string live = ns::path::appendingPathComponent(folder, "999999992.lock");
    const int fd = ::open(live.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).size(), 2u);
    EXPECT_FALSE(ns::FileManager::defaultManager().fileExistsAtPath(stale));
    ::close(fd);
    EXPECT_EQ(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).size(), 1u);
}

TEST(AppKit, AnInstanceTakesItsFileAwayWhenItEndsWhateverItsStatus) {
    vxtest::ScopedUserFolders folders;
    const std::string id = "com.example.ending";
    const std::string folder = ns::RunningApplication::instancesFolder(id);
    for (const int status : {0, 1}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!ns::RunningApplication::registerCurrentApplication(id)) _exit(3);
            std::exit(status);  // an ordinary end, exit handlers and all
        }
        int ended = 0;
        ASSERT_EQ(::waitpid(child, &ended, 0), child);
        ASSERT_TRUE(WIFEXITED(ended));
        EXPECT_EQ(WEXITSTATUS(ended), status);
        EXPECT_FALSE(std::filesystem::exists(ns::path::appendingPathComponent(folder, std::to_string(child) + ".lock")))
            << "status " << status;
    }
    // A child forked from a registered process leaves its parent's file alone when it ends.
    ASSERT_TRUE(ns::RunningApplication::registerCurrentApplication(id));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(std::filesystem::exists(ns::path::appendingPathComponent(folder, std::to_string(::getpid()) + ".lock")));
    EXPECT_EQ(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).size(), 1u);
}

}  // namespace
