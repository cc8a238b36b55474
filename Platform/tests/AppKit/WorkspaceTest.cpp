/*
 * Looks up and launches applications through the shared workspace, then starts a shell whose
 * output goes to a file. Lookups draw on the Info.plist in the resources folder and on a defaults
 * entry that gives each bundle identifier a name and a path. The second test waits for the end
 * callback before it reads the log.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/tests/support/ScopedUserFolders.h"

TEST(Workspace, KnowsItselfAndWhatIsConfiguredAndStartsWithoutAShell) {
    vxtest::ScopedUserFolders folders;
    auto& workspace = ns::Workspace::sharedWorkspace();
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    EXPECT_FALSE(workspace.urlForApplicationWithBundleIdentifier("com.example.console"));

    ns::PropertyListSerialization::writePropertyList(ns::Value(ns::Dictionary{{"CFBundleIdentifier", "com.example.self"}}),
                                                     (folders.resources() / "Info.plist").string(), true);
    const auto self = workspace.urlForApplicationWithBundleIdentifier("com.example.self");
    ASSERT_TRUE(self);
    EXPECT_EQ((*self)[0], '/');

    defaults.setObject("VXWorkspaceApplications",
                       ns::Value(ns::Dictionary{
                           {"com.example.console", ns::Dictionary{{"name", "Console"}, {"path", "/bin/true"}}},
                           {"com.example.relative", ns::Dictionary{{"name", "Relative"}, {"path", "true"}}},
                       }));
    EXPECT_EQ(workspace.urlForApplicationWithBundleIdentifier("com.example.console"), "/bin/true");
    EXPECT_FALSE(workspace.urlForApplicationWithBundleIdentifier("com.example.relative"));  // not an absolute path
    EXPECT_TRUE(workspace.launchApplication("Console"));
    // The name is found, but its path "true" is relative, so it is refused as in the lookup above.
    EXPECT_FALSE(workspace.launchApplication("Relative"));
    EXPECT_FALSE(workspace.launchApplication("Nobody"));
    // Refused are a local file, a script, a string that a program could take for an option, and
    // nothing at all.
    for (const char* link : {"file:///etc/passwd", "javascript:x", "-e", ""}) EXPECT_FALSE(workspace.openURL(link)) << link;
    EXPECT_FALSE(workspace.terminate({1, "init"}));
    EXPECT_FALSE(ns::Workspace::spawnDetached("/nonexistent/program", {}));
    // The defaults object is shared, so the entry is taken out again.
    defaults.removeObjectForKey("VXWorkspaceApplications");
}

// A new instance started with an output file writes its standard output and error there, not
// into ours; the file is the owner's alone.
TEST(Workspace, ANewInstanceWithAnOutputFileWritesThere) {
    vxtest::ScopedUserFolders folders;
    const std::string log = (folders.root() / "out.log").string();
    std::mutex m;
    std::condition_variable ended;
    // Exit codes start at 0, so -1 stands for "not ended yet" in the wait below.
    int status = -1;
    // Capturing starts before the launch, so output the child sent to inherited descriptors would
    // show up in it.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int pid = ns::Workspace::launchNewInstance(
        "/bin/sh", {"-c", "echo to-out; echo to-err >&2"},
        [&](int, int code) {
            std::lock_guard<std::mutex> lock(m);
            status = code;
            ended.notify_all();
        },
        log);
    ASSERT_GT(pid, 0);
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers a child that ended before the wait began, whose notification would
        // otherwise be missed.
        ended.wait(lock, [&] { return status >= 0; });
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status, 0);
    std::ifstream in(log);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The shell runs its two echoes in turn and both streams share one file, so the order is
    // fixed.
    EXPECT_EQ(written, "to-out\nto-err\n");
    EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
