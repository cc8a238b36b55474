/*
 * Exercises pasteboards, document packages, menus, event handlers and the lock files of running
 * instances, using real temporary folders and child processes. The package tests build a small
 * tree of file wrappers, write it to a path, then look at the folder for the result and for hidden
 * leftovers. A crash is produced by a forked child that kills itself from a hook inside the swap,
 * so the parent can examine what a dead writer leaves. Process-wide settings such as the file-size
 * limit and the umask are changed briefly and put back before the outcome is checked.
 */
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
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
    // Only growth is asked for, not a step of one, since clearing and setting may each move the
    // count. It is read back through the second handle to show that the state belongs to the name.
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
    // A half-built copy is called a dot, the package name, ".new.", the writer's process id and a
    // number. The id 2147483646 lies above the largest one Linux hands out, so that writer counts
    // as dead.
    const fs::path package = dir / "Harbour.vxcor2";
    // A writer killed with -9 left its copy; a writer still running (this process) keeps its own.
    const fs::path stale = dir / ".Harbour.vxcor2.new.2147483646.7", running = dir / (".Harbour.vxcor2.new." + std::to_string(getpid()) + ".9");
    fs::create_directories(stale / "Contents");
    fs::create_directories(running);
    // A first save of another document killed half-way: no save of that name may ever come.
    const fs::path otherStale = dir / ".Lighthouse.vxcor2.new.2147483646.3",
                   otherRunning = dir / (".Lighthouse.vxcor2.new." + std::to_string(getpid()) + ".4");
    fs::create_directories(otherStale / "Contents");
    fs::create_directories(otherRunning);
    // Hidden files of the user's that only look alike stay.
    const fs::path lookalikes[] = {dir / ".Lighthouse.vxcor2.new.x.3", dir / ".new.2147483646.3", dir / "Lighthouse.new.2147483646.3"};
    // Each name misses one part of the pattern: a numeric process id, a document name before
    // ".new", or the leading dot.
    for (const fs::path& p : lookalikes) std::ofstream(p) << "mine";
    auto wrapper = ns::FileWrapper::directory();
    ASSERT_TRUE(wrapper->addRegularFile({'x'}, "Info.plist"));
    // The leftovers must exist before this call, because the write itself does the sweeping, for
    // its own name and for other documents in the folder.
    ASSERT_TRUE(wrapper->writeToPath(package.string()));
    EXPECT_TRUE(fs::exists(package / "Info.plist"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_FALSE(fs::exists(otherStale));
    EXPECT_TRUE(fs::exists(otherRunning));
    for (const fs::path& p : lookalikes) EXPECT_TRUE(fs::exists(p)) << p;
}

namespace fs = std::filesystem;

// A missing item and a folder both give an empty string, so a comparison with real text fails
// instead of crashing.
std::string textOf(const fs::path& p) {
    auto w = ns::FileWrapper::withPath(p.string());
    return w && w->isRegularFile() ? std::string(w->regularFileContents().begin(), w->regularFileContents().end()) : "";
}

// Looks at the top level only, where the swap keeps its copies. The iterator skips "." and "..",
// so whatever is returned is a real leftover.
std::vector<std::string> hiddenEntries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().front() == '.') out.push_back(e.path().filename().string());
    return out;
}

// Builds Contents/Info.plist holding the text. The root is told no name for its child, so the
// preferred name has to be set before the folder is added. The root needs none: it is named by the
// path it is written to.
std::shared_ptr<ns::FileWrapper> package(const std::string& text) {
    auto contents = ns::FileWrapper::directory();
    contents->setPreferredFilename("Contents");
    contents->addRegularFile(ns::Data(text.begin(), text.end()), "Info.plist");
    auto root = ns::FileWrapper::directory();
    root->addFileWrapper(contents);
    return root;
}

// A child process saves `text` over the package and is killed inside the swap.
void saveKilledInTheSwap(const fs::path& path, const std::string& text, bool twoRenames) {
    const pid_t child = fork();
    // Fatal assertions return from the enclosing function, so this helper must return void, and a
    // failure here does not stop the calling test by itself.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, the hook exists in the child alone; the parent's later saves run
        // without it.
        ns::FileManager::setReplaceHookForTesting([] { ::raise(SIGKILL); }, twoRenames);
        package(text)->writeToPath(path.string());
        // Reached only if the hook never fired. It skips the exit handlers inherited from the test
        // program, and the plain exit status then fails the signal check below.
        _exit(0);
    }
    int status = 0;
    // Waiting also reaps the child, so its id no longer names a process when a later save decides
    // whose copies are abandoned.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the hook ran";
}

TEST(AppKit, ASaveKilledInItsSwapLosesNothingAndTheNextOpenOrSaveTidiesUp) {
    vxtest::TempDir dir;
    const fs::path path = dir / "Harbour.vxcor2", info = path / "Contents" / "Info.plist";
    ASSERT_TRUE(package("first")->writeToPath(path.string()));

    // One exchange: killed before it, the old package still has the name.
    saveKilledInTheSwap(path, "second", false);
    EXPECT_EQ(textOf(info), "first");
    ASSERT_TRUE(package("third")->writeToPath(path.string()));
    EXPECT_EQ(textOf(info), "third");
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(hiddenEntries(dir.path()).empty()) << hiddenEntries(dir.path()).front();

    // Where the file system cannot exchange: killed between the renames, only the set-aside old
    // package is left, and the next open brings it back.
    saveKilledInTheSwap(path, "fourth", true);
    ASSERT_FALSE(fs::exists(path));
    EXPECT_EQ(hiddenEntries(dir.path()).size(), 2u) << "the old package and the new one";
    auto reopened = ns::FileWrapper::withPath(path.string());
    ASSERT_TRUE(reopened);
    // The last completed save wins: "fourth" was fully built but never got the name, so its copy
    // must not be taken for the document.
    EXPECT_EQ(textOf(info), "third");
    // The same for a save instead of an open.
    saveKilledInTheSwap(path, "fifth", true);
    ASSERT_TRUE(package("sixth")->writeToPath(path.string()));
    EXPECT_EQ(textOf(info), "sixth");
    // Nothing of "fourth" or "fifth" may remain either, whichever of the open and the save cleared
    // it away.
    EXPECT_TRUE(hiddenEntries(dir.path()).empty()) << hiddenEntries(dir.path()).front();
}

TEST(AppKit, APackageIsReadWithinItsBudgetAndItsFilesOnlyWhenAsked) {
    vxtest::TempDir dir;
    const fs::path path = dir / "Big.vxcor2";
    ASSERT_TRUE(package("info")->writeToPath(path.string()));
    fs::create_directories(path / "Contents" / "History");
    // Sparse: no disk space, but a reader that held them would need the whole size in memory.
    const auto sparse = [](const fs::path& p, uint64_t size) {
        // Extending an empty file with ftruncate sets its length without writing data, so a size
        // of many gigabytes costs almost nothing.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    };
    {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the package is opened.
        std::ofstream(path / "Contents" / "History" / "a.state") << "state";
        auto read = ns::FileWrapper::withPath(path.string());
        ASSERT_TRUE(read);
        const auto state = read->child("Contents")->child("History")->child("a.state");
        ASSERT_TRUE(state);
        EXPECT_EQ(std::string(state->regularFileContents().begin(), state->regularFileContents().end()), "state");
        // The 4 bytes of "info" and the 5 of "state" make 9, one more than the budget of 8 given
        // here.
        EXPECT_FALSE(ns::FileWrapper::withPath(path.string(), 8)) << "9 bytes in all";
    }
    // The cast comes before the shift because 12 << 30 does not fit a 32-bit int.
    sparse(path / "Contents" / "History" / "huge.tif", uint64_t(12) << 30);
    // Cleared first, so that the EFBIG checked below comes from this open and not from an earlier
    // call.
    errno = 0;
    EXPECT_FALSE(ns::FileWrapper::withPath(path.string()));
    EXPECT_EQ(errno, EFBIG);
    fs::remove(path / "Contents" / "History" / "huge.tif");
    // The huge image had to go first, or the package would be refused on its account and this
    // check would prove nothing about the property list.
    sparse(path / "Contents" / "Info.plist", uint64_t(3) << 30);
    EXPECT_FALSE(ns::FileWrapper::withPath(path.string())) << "the property-list cap";

    // A history folder of files read from disk is copied file by file into a new package.
    fs::remove(path / "Contents" / "Info.plist");
    auto copy = ns::FileWrapper::withPath(path.string());
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->writeToPath((dir / "Copy.vxcor2").string()));
    EXPECT_EQ(textOf(dir / "Copy.vxcor2" / "Contents" / "History" / "a.state"), "state");
}

TEST(AppKit, AFailedPackageWriteSaysWhatFailed) {
    vxtest::TempDir dir;
    // 65536 bytes, far over the limit of 1024 set below, so the write is sure to fail part-way.
    auto wrapper = package(std::string(1 << 16, 'x'));
    // A file-size limit stands in for a full disk: the write itself fails, and the clean-up
    // after it must not change the reason.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with EFBIG instead.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; with the hard one untouched, an unprivileged process can
    // raise it again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ns::Error error;
    const bool written = wrapper->writeToPath((dir / "Full.vxcor2").string(), &error);
    // Restored before the first check, so the test program's own output is not cut off by the
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(error.code, EFBIG) << error.message;
    EXPECT_NE(error.message.find(std::strerror(EFBIG)), std::string::npos) << error.message;
    EXPECT_TRUE(hiddenEntries(dir.path()).empty());
    EXPECT_FALSE(fs::exists(dir / "Full.vxcor2"));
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
    // An empty handler unregisters the event. The manager is shared and the old handler refers to
    // a local counter, so it must not outlive this test.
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
    // A flock belongs to the open file, not to the process, so a lock taken here conflicts with a
    // probe through another descriptor and can play a second instance.
    const int fd = ::open(live.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // This process and the locked file make two. The same query also deletes the unlocked file,
    // which the next check relies on.
    EXPECT_EQ(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).size(), 2u);
    EXPECT_FALSE(ns::FileManager::defaultManager().fileExistsAtPath(stale));
    ::close(fd);
    // Closing the only descriptor drops the lock, so the count falls back to this process alone.
    EXPECT_EQ(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).size(), 1u);
}

TEST(AppKit, AnInstanceTakesItsFileAwayWhenItEndsWhateverItsStatus) {
    vxtest::ScopedUserFolders folders;
    const std::string id = "com.example.ending";
    const std::string folder = ns::RunningApplication::instancesFolder(id);
    // These children are forked before this process registers, so each starts with no registration
    // of its parent's.
    for (const int status : {0, 1}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Status 3 keeps a failed registration apart from the 0 and 1 under test.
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
    // The lock is checked as well as the file: a forked child shares its parent's flock, and an
    // explicit unlock in the child would release it for both.
    EXPECT_EQ(ns::RunningApplication::runningApplicationsWithBundleIdentifier(id).size(), 1u);
}

}  // namespace

// A replaced package is as private as its owner made it; a new one gets the usual permissions.
TEST(AppKit, AReplacedPackageKeepsItsPermissions) {
    vxtest::TempDir dir;
    const fs::path path = dir / "Private.vxcor2";
    auto wrapper = ns::FileWrapper::directory();
    ASSERT_TRUE(wrapper->addRegularFile({'x'}, "Info.plist"));
    ASSERT_TRUE(wrapper->writeToPath(path.string()));
    // The umask can only be read by setting it, hence the two calls. With a mask of 022 a new
    // package gets 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0777 & ~mask));
    fs::permissions(path, fs::perms(0700));
    // A save puts a newly built folder in place of the old one, so 0700 survives only if it is
    // carried over.
    ASSERT_TRUE(wrapper->writeToPath(path.string()));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0700));
    EXPECT_TRUE(fs::exists(path / "Info.plist"));
}
