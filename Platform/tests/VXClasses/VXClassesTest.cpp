/*
 * Checks the folder monitor, the crop description, the registry of cancellable compute units and
 * the string, array and file helpers. The monitor test mixes two kinds of time: file events arrive
 * from the system in real time, while the latency runs on a manual clock that the test advances.
 * Batches are delivered while the test pumps the main run loop, so nothing reaches the recorder
 * between those calls.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/VXClasses/NSArray+VXAdditions.h"
#include "Platform/VXClasses/NSFileManager+VXAdditions.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXClasses/VXComputeUnitsManager.h"
#include "Platform/VXClasses/VXFoldersMonitor.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

namespace fs = std::filesystem;

struct Recorder : VXFoldersMonitorObservingProtocol {
    std::vector<VXFolderChange> changes;
    int batches = 0;
    void foldersMonitor(VXFoldersMonitor&, const std::vector<VXFolderChange>& c) override {
        // Observers are called on the main thread, which is why the fields here need no lock.
        EXPECT_TRUE(ns::isMainThread());
        ++batches;
        changes.insert(changes.end(), c.begin(), c.end());
    }
};

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(VXFoldersMonitor, ReportsFilesOfTheAvailableExtensionsInOneBatchAfterTheLatency) {
    vxtest::TempDir dir;
    auto clock = std::make_shared<ns::ManualClock>();
    // The manual clock is installed before the monitor is created, so that the latency is measured
    // on it and passes only through advance().
    ns::ScopedClock scoped(clock);
    auto monitor = VXFoldersMonitor::create();
    auto recorder = std::make_shared<Recorder>();
    // The extension is given in upper case while the files end in .vrp, so matching has to ignore
    // case.
    monitor->setAvailableFileExtensions({"VRP"});
    monitor->setLatency(1.0);
    monitor->observePaths({dir.path().string()});
    monitor->addObserver(recorder);
    ASSERT_TRUE(monitor->startObserving());

    fs::create_directory(dir / "group");
    touch(dir / "a.vrp");
    touch(dir / "b.txt");
    auto& loop = ns::RunLoop::main();
    // Wait in real time until the monitor has noticed a change; advancing the clock before that
    // would not bring the batch forward.
    ASSERT_TRUE(loop.runUntil([&] { return monitor->pendingChangeCount() >= 1; }));
    loop.runUntilIdle();
    EXPECT_EQ(recorder->batches, 0);  // the latency has not passed on the clock
    // The clock moves by exactly the latency of 1.0, which is enough to release the batch.
    clock->advance(1.0);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->batches, 1);
    auto reported = [&](const fs::path& p) {
        for (const auto& c : recorder->changes)
            if (c.path == p.string()) return true;
        return false;
    };
    EXPECT_TRUE(reported(dir / "a.vrp"));
    EXPECT_FALSE(reported(dir / "b.txt"));
    EXPECT_FALSE(reported(dir / "group"));

    // The new sub-folder is watched too, once its creation has been read.
    const fs::path nested = dir / "group" / "c.vrp";
    // A file written before the sub-folder's watch exists may go unnoticed, so it is written again
    // on each attempt. With a wait of at most 300 ms each, 100 attempts bound those waits to about
    // 30 seconds.
    for (int attempt = 0; attempt < 100 && !reported(nested); ++attempt) {
        touch(nested);
        loop.runUntil([&] { return monitor->pendingChangeCount() >= 1; }, std::chrono::milliseconds(300));
        clock->advance(1.0);
        loop.runUntilIdle();
    }
    EXPECT_TRUE(reported(nested));
    // This covers the changes of all batches, so neither a folder nor the .txt file may have
    // slipped in later.
    for (const auto& c : recorder->changes) EXPECT_EQ(ns::path::pathExtension(c.path), "vrp") << c.path;

    monitor->stopObserving();
    EXPECT_FALSE(monitor->isObserving());
}

TEST(VXTCropDescription, DictionaryFormIdentityAndConversion) {
    VXTCropDescription crop(ns::Rect(10, 20, 100, 50), 0.25, {400, 200});
    EXPECT_FALSE(crop.isIdentity());
    auto back = VXTCropDescription::initWithDictionary(crop.cropDescriptionDictionary());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(crop));
    // Both sides shrink by 200 / 400 = 0.5, and the rectangle follows: origin (10, 20) becomes (5,
    // 10) and size 100 x 50 becomes 50 x 25.
    auto half = crop.convertToImageSize({200, 100});
    EXPECT_EQ(half->cropRect(), ns::Rect(5, 10, 50, 25));
    EXPECT_TRUE(VXTCropDescription().isIdentity());
    // A crop that covers the whole image without rotation counts as identity, just like a default
    // one.
    EXPECT_TRUE(VXTCropDescription(ns::Rect(0, 0, 400, 200), 0, {400, 200}).isIdentity());
    // A rotation alone is not enough to build a crop, so the result is empty.
    EXPECT_FALSE(VXTCropDescription::initWithDictionary({{"Rotation", 1.0}}));
}

struct Unit : VXComputeUnitProtocol {
    int cancels = 0;
    void cancelWithCompletionHandler(std::function<void(VXComputeUnitProtocol&)> h) override {
        ++cancels;
        // The handler is called before returning, so the manager's own completion can have run by
        // the time cancelAllWithCompletionHandler returns.
        h(*this);
    }
};

TEST(VXComputeUnitsManager, CancelsEveryLiveUnitAndForgetsReleasedOnes) {
    auto& m = VXComputeUnitsManager::sharedManager();
    auto a = std::make_shared<Unit>();
    auto b = std::make_shared<Unit>();
    m.registerComputeUnit(a);
    m.registerComputeUnit(b);
    // Registering a unit twice must not cancel it twice: cancels is expected to be 1.
    m.registerComputeUnit(a);
    // Dropping the last outside reference must also drop the unit from the manager, which
    // therefore may not keep it alive.
    b.reset();
    bool done = false;
    m.cancelAllWithCompletionHandler([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(a->cancels, 1);
    EXPECT_EQ(m.computeUnits().size(), 1u);
    // The manager is shared by the whole process, so the test takes its unit out again.
    m.unregisterComputeUnit(a.get());
}

TEST(Additions, StringsArraysAndFiles) {
    EXPECT_EQ(VXStringAdditions::trim("  a b \n"), "a b");
    EXPECT_TRUE(VXStringAdditions::isEmpty(std::optional<std::string>()));
    EXPECT_TRUE(VXStringAdditions::isWinPath("C:\\Users\\me\\x.map"));
    EXPECT_EQ(VXStringAdditions::lastWinPathComponent("C:\\Users\\me\\x.map"), "x.map");
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(VXStringAdditions::stringWithUUID().size(), 36u);
    // Replacement runs over the original text only, so a replacement holding its pattern ends;
    // an empty pattern leaves the text alone.
    const struct {
        const char *text, *from, *to, *expected;
    } replacements[] = {
        {"'%@' has been added.", "%@", "Pack", "'Pack' has been added."},
        {"a%@b%@", "%@", "", "ab"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
    };
    // In the third row each of the three letters becomes two, giving six; scanning the output
    // again would never end.
    for (const auto& r : replacements)
        EXPECT_EQ(VXStringAdditions::replacingAll(r.text, r.from, r.to), r.expected) << r.text << " / " << r.from;

    std::vector<int> v{1, 2, 3, 4};
    // The second argument is the element's value, not its index. The value 2 already sits at index
    // 1, so nothing moves; the value 1 then goes to index 3, giving 2, 3, 4, 1. The value 9 is
    // absent and is refused.
    EXPECT_FALSE(VXArrayAdditions::moveObject(v, 2, 1));
    EXPECT_TRUE(VXArrayAdditions::moveObject(v, 1, 3));
    EXPECT_EQ(v, (std::vector<int>{2, 3, 4, 1}));
    EXPECT_FALSE(VXArrayAdditions::moveObject(v, 9, 0));
    EXPECT_EQ(VXArrayAdditions::map(v, [](int i) { return i * 2; }), (std::vector<int>{4, 6, 8, 2}));
    const auto urls = VXArrayAdditions::URLsArray({"/a/b", "/c"});
    EXPECT_EQ(VXArrayAdditions::pathsArray(urls), (std::vector<std::string>{"/a/b", "/c"}));

    // From here on the user's folders point into a temporary place, so the directories created
    // below stay out of the real home.
    vxtest::ScopedUserFolders folders;
    auto logs = VXFileManagerAdditions::findOrCreateDirectory(VXFileManagerAdditions::SearchPathDirectory::ApplicationSupport,
                                                              VXFileManagerAdditions::SearchPathDomain::User,
                                                              "Quarnel Software/CorvaneHDR2018/Logs");
    ASSERT_TRUE(logs);
    EXPECT_EQ(*logs, (folders.dataHome() / "Quarnel Software/CorvaneHDR2018/Logs").string());
    EXPECT_TRUE(fs::is_directory(*logs));
    // A relative path that climbs out of the base folder is refused.
    EXPECT_FALSE(VXFileManagerAdditions::findOrCreateDirectory(
        VXFileManagerAdditions::SearchPathDirectory::ApplicationSupport, VXFileManagerAdditions::SearchPathDomain::User,
        "../outside"));
    std::ofstream(*logs + "/one") << "12345";
    std::ofstream(*logs + "/two") << "123";
    // The size is summed through the nested folders: 5 + 3 = 8 bytes. Each stream above is a
    // temporary that closes at the end of its statement, so its bytes are already written.
    EXPECT_EQ(*VXFileManagerAdditions::sizeForContentsAtPath(folders.dataHome().string()), 8u);
    EXPECT_EQ(VXFileManagerAdditions::filesSortedByModDateFromDir(*logs).size(), 2u);
}

}  // namespace
