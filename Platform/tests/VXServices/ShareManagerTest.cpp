/*
 * Checks how installed desktop applications and registered targets become sharing objects and menu
 * entries, and what is launched when one is performed. Desktop entries are written into temporary
 * folders, the manager reads them, and a prepare handler supplies the file. A recording runner
 * then keeps the argument lists for comparison, so no program starts. The manager is shared by the
 * process, so the fixture swaps the runner in before a test and puts the former one back
 * afterwards.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/VXServices/VXShareManager.h"
#include "Platform/tests/support/RecordingShareRunner.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

void desktopEntry(const fs::path& folder, const std::string& file, const std::string& body) {
    fs::create_directories(folder);
    std::ofstream(folder / file) << "[Desktop Entry]\nType=Application\n" << body;
}

// The desktop's entries in fresh folders, and programs recorded instead of run.
class ShareManagerDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // System-wide entries are searched for below this variable's folders, in their
        // applications sub-folder. Pointing it at the temporary root keeps programs installed on
        // the machine out of the results.
        setenv("XDG_DATA_DIRS", (folders.root() / "system").c_str(), 1);
        // setRunner hands back the runner it replaces, which TearDown needs in order to restore
        // it.
        previous = manager.setRunner(runner);
    }
    void TearDown() override {
        manager.setRunner(previous);
        unsetenv("XDG_DATA_DIRS");
    }
    // The folders exist before SetUp uses their root and are removed only after TearDown, because
    // members outlive both calls.
    vxtest::ScopedUserFolders folders;
    VXShareManager& manager = VXShareManager::sharedManager();
    std::shared_ptr<vxtest::RecordingShareRunner> runner = std::make_shared<vxtest::RecordingShareRunner>();
    std::shared_ptr<VXShareManager::Runner> previous;
};

}  // namespace

TEST_F(ShareManagerDesktop, ServicesRunWithTheFileAsItsOwnArgument) {
    desktopEntry(folders.dataHome() / "applications", "viewer.desktop",
                 "Name=Viewer\nExec=\"/opt/my viewer/bin\" --open %U\nMimeType=image/png;image/tiff;\n");
    desktopEntry(folders.root() / "system/applications", "viewer.desktop", "Name=System Viewer\nExec=sys %f\nMimeType=image/tiff;\n");
    // This entry has no field code in Exec and no closing semicolon in MimeType, and must be
    // listed all the same.
    desktopEntry(folders.root() / "system/applications", "art.desktop", "Name=Art\nExec=art\nMimeType=image/tiff\n");
    desktopEntry(folders.root() / "system/applications", "text.desktop", "Name=Text\nExec=ed %f\nMimeType=text/plain;\n");
    desktopEntry(folders.root() / "system/applications", "hid.desktop", "Name=Hid\nExec=h %f\nNoDisplay=true\nMimeType=image/tiff;\n");
    auto apps = manager.exportSharingObjectsWithSeparator(false, 7);
    // Five entries leave two: one is hidden by the user's file, one handles only text and one is
    // marked NoDisplay.
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0]->title(), "Art");
    EXPECT_EQ(apps[1]->title(), "Viewer");  // the user's entry hides the system's of the same name

    // The space, semicolon and tilde would be split or expanded by a shell. The name has to arrive
    // as one unchanged argument.
    const std::string file = "/tmp/x; rm -rf ~/Photo_edit.tiff";
    std::vector<std::string> completed;
    for (const auto& app : apps) {
        // The handler calls completion at once, so the launch is already recorded when
        // performWithSharingObject returns.
        app->setAsyncPrepareHandler([&](auto completion) { completion(ns::Array{ns::Value(file)}); });
        app->setCompletion([&](const VXSharingObject& o) { completed.push_back(o.title()); });
        manager.performWithSharingObject(app);
    }
    // For Art the file is appended, since its line names no place for it; for Viewer it takes the
    // place of %U. The quoted program path stays one argument despite its space.
    EXPECT_EQ(runner->launched, (std::vector<std::vector<std::string>>{{"art", file}, {"/opt/my viewer/bin", "--open", file}}));
    EXPECT_EQ(completed, (std::vector<std::string>{"Art", "Viewer"}));

    // E-mail, then the registered targets in order; a target gets the prepared items.
    ns::Array got;
    manager.addSharingWithIdentifier("SmugMug", "SmugMug", "m", "s", [&](const ns::Array& items) { got = items; });
    manager.addSharingWithIdentifier("500px", "500px", "m", "s", nullptr);
    auto services = manager.shareSharingObjects();
    ASSERT_EQ(services.size(), 3u);
    EXPECT_EQ(services[0]->title(), "Mail");
    EXPECT_EQ(services[0]->serviceType(), VXSharingServiceNameComposeEmail);
    EXPECT_EQ(manager.titleForSharingObject(*services[1]), "SmugMug");
    services[0]->setAsyncPrepareHandler([&](auto completion) { completion(ns::Array{ns::Value("/tmp/a_edit.jpeg")}); });
    services[1]->setAsyncPrepareHandler([&](auto completion) { completion(ns::Array{ns::Value("/tmp/a_edit.tiff")}); });
    // Earlier launches are cleared so that the comparison below sees just these two actions.
    runner->launched.clear();
    manager.performWithSharingObject(services[0]);
    manager.performWithSharingObject(services[1]);
    // Mail alone launches a program. The registered target receives its items through its
    // callback, without the runner.
    EXPECT_EQ(runner->launched, (std::vector<std::vector<std::string>>{{"xdg-email", "--attach", "/tmp/a_edit.jpeg"}}));
    EXPECT_EQ(got, (ns::Array{ns::Value("/tmp/a_edit.tiff")}));

    // A handler that never calls back runs nothing.
    services[0]->setAsyncPrepareHandler([](auto) {});
    runner->launched.clear();
    manager.performWithSharingObject(services[0]);
    EXPECT_TRUE(runner->launched.empty());

    EXPECT_FALSE(manager.isDefaultMailApp());
    // The handler name ends with a newline, which must not get in the way of recognising it.
    runner->mailHandler = "thunderbird.desktop\n";
    EXPECT_TRUE(manager.isDefaultMailApp());
}

TEST(ShareManager, LaunchLineFieldCodes) {
    struct Case {
        std::string exec;
        std::vector<std::string> command;
    } cases[] = {
        {"gimp-2.10 %U", {"gimp-2.10", "/f"}},
        {"viewer", {"viewer", "/f"}},
        {"v %f %F", {"v", "/f"}},
        {"v --icon %i %c 100%% %f", {"v", "--icon", "100%", "/f"}},
        {"\"a \\\"b\\\"\" %u", {"a \"b\"", "/f"}},
        {"", {}},
    };
    // The file is passed once: a second file code adds nothing, and a line without one gets the
    // file at its end. %i and %c are dropped here, and %% becomes a single percent sign, so 100%%
    // gives 100%. Escaped quotes survive inside a quoted argument. An empty line gives an empty
    // command, without even the file.
    for (const auto& c : cases) EXPECT_EQ(VXShareManager::commandForExec(c.exec, "/f"), c.command) << c.exec;
}

TEST_F(ShareManagerDesktop, RefreshMenusFollowsTheInstalledApplicationsAndKeepsTheHandlers) {
    const fs::path apps = folders.root() / "system/applications";
    desktopEntry(apps, "art.desktop", "Name=Art\nExec=art %f\nMimeType=image/tiff;\n");

    const auto prepare = [](auto completion) { completion(ns::Array{ns::Value("/tmp/a_edit.tiff")}); };
    auto openIn = manager.exportMenuItemWithAsyncPrepareBlock(prepare, nullptr, 7);
    std::vector<std::string> completed;
    // The completion is set on the menu item after its entries were built; entries added by a
    // later refresh must carry it too.
    manager.configureExportMenuItem(openIn, [&](const VXSharingObject& o) { completed.push_back(o.title()); });
    auto share = manager.shareMenuItemWithAsyncPrepareBlock(prepare, nullptr, 7);
    const auto titles = [](const std::shared_ptr<VXShareMenuItem>& item) {
        std::vector<std::string> out;
        for (const auto& entry : item->submenu()->items()) out.push_back(entry->title());
        return out;
    };
    ASSERT_EQ(titles(openIn), std::vector<std::string>{"Art"});
    // The pointer is kept, not just the title, to tell an entry that stayed from one rebuilt with
    // the same name.
    const auto art = openIn->submenu()->items()[0];
    // Used as a baseline, since targets registered by other tests can still be in the shared
    // manager. The checks below compare against it and not against a fixed number.
    const std::size_t services = share->submenu()->items().size();

    // Nothing changed: the same entries.
    manager.refreshMenus();
    EXPECT_EQ(openIn->submenu()->items()[0], art);

    // An application installed and a target registered meanwhile are there after a refresh; the
    // entries that stayed are the same items, the new ones carry the item's handlers.
    desktopEntry(apps, "viewer.desktop", "Name=Viewer\nExec=view %f\nMimeType=image/tiff;\n");
    manager.addSharingWithIdentifier("RefreshTarget", "Refresh Target", "m", "s", nullptr);
    manager.refreshMenus();
    EXPECT_EQ(titles(openIn), (std::vector<std::string>{"Art", "Viewer"}));
    EXPECT_EQ(openIn->submenu()->items()[0], art);
    EXPECT_EQ(share->submenu()->items().size(), services + 1);
    EXPECT_EQ(share->submenu()->items().back()->title(), "Refresh Target");
    // Performing the new entry shows that it received both handlers: prepare supplies the file for
    // the launch, and the completion records the title. The reference cast throws if the entry is
    // of another type.
    dynamic_cast<VXShareMenuItem&>(*openIn->submenu()->items()[1]).perform();
    EXPECT_EQ(runner->launched, (std::vector<std::vector<std::string>>{{"view", "/tmp/a_edit.tiff"}}));
    EXPECT_EQ(completed, std::vector<std::string>{"Viewer"});

    // One removed goes.
    fs::remove(apps / "art.desktop");
    // Both menus shrink in the same refresh: the application's file is gone from disk, and the
    // target is taken out of the manager.
    manager.removeSharingWithIdentifier("RefreshTarget");
    manager.refreshMenus();
    EXPECT_EQ(titles(openIn), std::vector<std::string>{"Viewer"});
    EXPECT_EQ(share->submenu()->items().size(), services);
}
