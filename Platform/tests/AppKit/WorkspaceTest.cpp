#include <gtest/gtest.h>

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
    EXPECT_FALSE(workspace.launchApplication("Relative"));
    EXPECT_FALSE(workspace.launchApplication("Nobody"));
    for (const char* link : {"file:///etc/passwd", "javascript:x", "-e", ""}) EXPECT_FALSE(workspace.openURL(link)) << link;
    EXPECT_FALSE(workspace.terminate({1, "init"}));
    EXPECT_FALSE(ns::Workspace::spawnDetached("/nonexistent/program", {}));
    defaults.removeObjectForKey("VXWorkspaceApplications");
}
