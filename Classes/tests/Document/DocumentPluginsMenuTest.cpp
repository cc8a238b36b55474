/*
 * Checks the plug-ins menu that a document builds from fixed sibling products, recently used
 * filters and an "Other" submenu. Type 0 gives the plain menu and type 1 the popover, which puts a
 * heading and a separator in front, so the same entry sits two places further down. Choices travel
 * from a menu item through the document to a delegate, which here only records tag and position.
 * Recent and other filters come from the user defaults through cached lists, so those caches must
 * be reset whenever the defaults change. Further tests cover when items are enabled, the Qt menu
 * that is filled on opening, and the installer window.
 */
#include <QAction>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/UserStories/VXVelmoraPluginsInstallWindow.h"
#include "Classes/Service/Services/VXModes.h"
#include "Document/DocumentCommandFakes.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

using Titles = std::vector<std::string>;

// The document's plug-in round trip as the menu sees it.
struct RecordingPluginsDelegate : VXPluginsMenuDelegate {
    // Keeps tag and position in the order of the choices, so a test can check the order as well as
    // the values.
    std::vector<std::pair<int64_t, std::size_t>> launches;
    // Both start at 0, so a different value proves that building the menu reported an index.
    uint64_t recentFirst = 0, selectedOther = 0;
    void launchPluginForMenuChoice(int64_t tag, std::size_t position) override { launches.push_back({tag, position}); }
    void setRecentPluginsFirstItemIndex(uint64_t index) override { recentFirst = index; }
    void setSelectedPhotoshopPluginMenuIndex(uint64_t index) override { selectedOther = index; }
};

// One list entry in the shape the helper stores: a path derived from the name, and the name
// itself.
ns::Value record(const std::string& name) {
    return ns::Value(ns::Dictionary{{VXPSPluginsHelperPluginPathKey, ns::Value("/plugins/" + name + ".plugin")},
                                    {VXPSPluginsHelperPluginNameKey, ns::Value(name)}});
}

class DocumentPluginsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // No filter plug-ins on this machine but the ones a test names.
        fs::create_directories(folders.root() / "system" / "Adobe" / "Plug-Ins");
        // Sends the search for installed filters to the empty folder made above, replacing any
        // value the variable had.
        setenv("XDG_DATA_DIRS", (folders.root() / "system").c_str(), 1);
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "ExternalProperties.plist",
                      folders.resources() / "ExternalProperties.plist");
        auto& defaults = ns::UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(VXRecentPluginsInfoKey);
        defaults.removeObjectForKey(VXOtherPluginsInfoKey);
        // Has to follow the removal of the two keys, so that the lists are read again from the
        // emptied defaults.
        VXPSPluginsHelper::resetLists();
        // Both documents report to the same recorder, so a test may use either and look in one
        // place.
        doc->setPluginsMenuDelegate(delegate);
        hdr->setPluginsMenuDelegate(delegate);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_DIRS");
        VXPSPluginsHelper::resetLists();
        // The manager is shared by the whole process, so arguments read by a test are replaced
        // with an empty list.
        VXSPluginModeManager::sharedManager().readArguments({});
    }
    // Stores the list first and resets the helper after it. In the other order, a list read in
    // between could hide the new entries.
    static void setList(const char* key, const std::vector<std::string>& names) {
        ns::Array list;
        for (const auto& n : names) list.push_back(record(n));
        ns::UserDefaults::standardUserDefaults().setObject(key, ns::Value(list));
        VXPSPluginsHelper::resetLists();
    }

    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
    BoundCommandFakes commandFakes;
    std::shared_ptr<CommandDocument> doc = std::make_shared<CommandDocument>();
    std::shared_ptr<VXCorDocument> hdr = std::make_shared<VXCorDocument>();
    std::shared_ptr<RecordingPluginsDelegate> delegate = std::make_shared<RecordingPluginsDelegate>();
    // The order matters: the expected titles and the positions worked out in the tests follow it.
    const Titles siblings{"Vividor", "Chromell", "Mendrix", "Glintfold", "Sharplet", "Hushlen"};
};

// Joins pieces into one flat list, so expected menus can be written as fixed parts around the
// siblings.
Titles join(std::initializer_list<Titles> parts) {
    Titles out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The HDR document lists its own sibling products; the filters used last and "Other", with the
// filters found on the machine, follow as in every document, so that a scanned filter can run.
TEST_F(DocumentPluginsMenu, TheHDRDocumentListsItsSiblingsThenRecentAndOtherFilters) {
    // With no recent filters, one separator stands between the siblings and "Other".
    EXPECT_EQ(hdr->pluginsMenuWithType(0).titles(), join({{"Velmora", "-"}, siblings, {"-", "Other"}}));
    setList(VXRecentPluginsInfoKey, {"Recent"});
    EXPECT_EQ(hdr->pluginsMenuWithType(1).titles(),
              join({{"Plugins", "-", "Velmora", "-"}, siblings, {"-", "Recent", "-", "Other"}}));
    // Counted from 0 in the popover: heading 0, separator 1, Velmora 2, separator 3, six siblings
    // 4 to 9, separator 10, so the first recent filter is at 11.
    EXPECT_EQ(delegate->recentFirst, 11u);
    EXPECT_EQ(hdr->pluginsMenuWithType(0).titles(), join({{"Velmora", "-"}, siblings, {"-", "Recent", "-", "Other"}}));
    ASSERT_TRUE(hdr->pluginsMenuWithType(1).popover);
    // Item 2 is the first real entry, after the heading and its separator.
    EXPECT_TRUE(dynamic_cast<VXPluginsMenuItem*>(hdr->pluginsMenuWithType(1).popover->items()[2].get()));
    // The main menu gets the same plain menu.
    const auto mainMenus = std::static_pointer_cast<VXMainMenuMainModelProtocol>(hdr);
    ASSERT_TRUE(mainMenus->mainMenuPluginsMenu(0));
    EXPECT_EQ(mainMenus->mainMenuPluginsMenu(0)->items().size(), hdr->pluginsMenuWithType(0).numberOfItems());
}

TEST_F(DocumentPluginsMenu, TheBaseListAddsRecentAndOtherPlugins) {
    // Unlike the HDR document, this one keeps both separators around an empty recent section, so
    // two stand side by side.
    EXPECT_EQ(doc->pluginsMenuWithType(0).titles(), join({{"Corvane HDR", "-"}, siblings, {"-", "-", "Other"}}));

    setList(VXRecentPluginsInfoKey, {"Glow", "Grain"});
    const auto menu = doc->pluginsMenuWithType(1);
    EXPECT_EQ(menu.titles(),
              join({{"Plugins", "-", "Corvane HDR", "-"}, siblings, {"-", "Glow", "Grain", "-", "-", "Other"}}));
    EXPECT_EQ(delegate->recentFirst, 11u);
    // The recorder started at 0, so the menu really handed over this value and did not leave the
    // index alone.
    EXPECT_EQ(delegate->selectedOther, uint64_t(INT64_MAX));

    // "Other" without filters holds only "Open Plugin..."; with them, a separator follows it.
    auto other = menu.popover->items().back();
    ASSERT_TRUE(other->submenu());
    ASSERT_EQ(other->submenu()->items().size(), 1u);
    EXPECT_EQ(other->submenu()->items()[0]->title(), "Open Plugin...");
    EXPECT_EQ(other->submenu()->items()[0]->tag(), VXMenuItemPluginOpenFile);
    setList(VXOtherPluginsInfoKey, {"Blur", "Sharpen"});
    const auto plain = doc->pluginsMenuWithType(0).plain;
    // The plain menu is held in a local above, which keeps its items and their submenu alive while
    // they are read.
    const auto& submenu = plain->items().back()->submenu();
    ASSERT_TRUE(submenu);
    Titles subTitles;
    // The cast is to a reference, so an item of another class would throw and fail the test at
    // once.
    for (const auto& i : submenu->items())
        subTitles.push_back(dynamic_cast<VXAbstractMenuItem&>(*i).isSeparatorItem() ? "-" : i->title());
    EXPECT_EQ(subTitles, (Titles{"Open Plugin...", "-", "Blur", "Sharpen"}));

    testing::internal::CaptureStderr();
    // A type that is neither 0 nor 1 gives an empty menu and a message on standard error, not a
    // crash.
    EXPECT_FALSE(doc->pluginsMenuWithType(2));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could you please implement other cases"), std::string::npos);
}

// Chooses from the popover and from a submenu, to show that the position counts within the menu
// that holds the item.
TEST_F(DocumentPluginsMenu, ChoosingAnItemHandsItsTagAndPositionToThePluginRoundTrip) {
    setList(VXRecentPluginsInfoKey, {"Glow", "Grain"});
    setList(VXOtherPluginsInfoKey, {"Blur"});
    const auto popover = doc->pluginsMenuWithType(1).popover;
    // The first recent filter is at 11, as counted for the HDR document, so Grain is at 12.
    popover->items()[12]->perform();  // the second recent plug-in
    popover->items()[2]->perform();   // Corvane HDR
    const auto plain = doc->pluginsMenuWithType(0).plain;
    // In the submenu "Open Plugin..." is 0 and the separator 1, so Blur is at 2, and 2 is the
    // position recorded for it.
    auto blur = plain->items().back()->submenu()->items()[2];
    EXPECT_TRUE(doc->performMenuAction(*blur));
    EXPECT_EQ(delegate->launches,
              (std::vector<std::pair<int64_t, std::size_t>>{
                  {VXMenuItemPluginRecent, 12}, {VXMenuItemPluginCorvaneHDR, 2}, {VXMenuItemPluginOther, 2}}));
    // Without another, the document's own round trip takes the choice.
    doc->setPluginsMenuDelegate(nullptr);
    // The delegate interface is one base of the document and may lie at another address inside it,
    // so the pointer is converted before comparing.
    EXPECT_EQ(&doc->pluginsMenuTarget(), static_cast<VXPluginsMenuDelegate*>(doc.get()));
    doc->pluginsMenuWithType(1);
    // Building the menu now stores the index in the document itself, with the same result the
    // recorder got before.
    EXPECT_EQ(doc->recentPluginsFirstItemIndex(), 11u);
}

TEST_F(DocumentPluginsMenu, ItemsAreDisabledWhileTheMergeDialogIsUpAndTheInstallerIsHiddenInPluginMode) {
    auto item = doc->pluginsMenuWithType(0).plain->items()[0];
    EXPECT_TRUE(doc->validateMenuItem(*item));
    // The rule covers loading and onboarding as well as the merge dialog.
    for (VXMode mode : {VXModeHDRMerge, VXModeLoad, VXModeOnboarding}) {
        doc->appState()->forceTransit(mode);
        EXPECT_FALSE(doc->validateMenuItem(*item));
    }
    const auto popover = doc->pluginsMenuWithType(1).popover;
    popover->validateItems();
    // Takes in the heading and the separators too: no item of the popover may stay enabled.
    for (const auto& i : popover->items()) EXPECT_FALSE(i->isEnabled()) << i->title().toStdString();

    VXAbstractMenuItem install("Install Plugins...", "installPlugins:", "");
    // The loop has left the document in onboarding mode, yet the installer item is still allowed,
    // so it follows a rule of its own.
    EXPECT_TRUE(doc->validateMenuItem(install));
    EXPECT_FALSE(install.isHidden());
    VXSPluginModeManager::sharedManager().readArguments({"/tmp/a.tif", "-VXPluginMode"});
    ASSERT_TRUE(VXSPluginModeManager::sharedManager().isPluginMode());
    EXPECT_FALSE(doc->validateMenuItem(install));
    // Validating does more than answer: in plug-in mode it also hides the item it was asked about.
    EXPECT_TRUE(install.isHidden());
}

TEST_F(DocumentPluginsMenu, ExportTargetsOfTheSiblingProductsAreSettings) {
    EXPECT_EQ(VXDocument::exportToAppIdForPluginMenuItemTag(VXMenuItemPluginVividor), "com.quarnel.vividor.export");
    EXPECT_EQ(VXDocument::exportToAppIdForPluginMenuItemTag(VXMenuItemPluginVelmora), "com.quarnel.velmora.export");
    testing::internal::CaptureStderr();
    // This tag belongs to a command and not to a product, so there is no identifier to return. The
    // tag's number appears in the message.
    EXPECT_FALSE(VXDocument::exportToAppIdForPluginMenuItemTag(VXMenuItemPluginOpenFile));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("There is no app id for menu item's tag 1309"), std::string::npos);
}

TEST_F(DocumentPluginsMenu, TheWindowSystemsMenuIsRebuiltEachTimeItOpens) {
    QMenu menu;
    doc->bindPluginsMenu(&menu);
    // No menu is really shown; emitting the signal by hand stands in for opening it.
    emit menu.aboutToShow();
    auto actions = menu.actions();
    // Corvane HDR, a separator, six siblings, two separators and "Other" make 1 + 1 + 6 + 2 + 1 =
    // 11.
    ASSERT_EQ(actions.size(), 11);
    EXPECT_EQ(actions[0]->text(), "Corvane HDR");
    // The tag travels with the Qt action as a dynamic property, which is how a triggered action
    // can be traced back to its menu entry.
    EXPECT_EQ(actions[0]->property("tag").toLongLong(), VXMenuItemPluginCorvaneHDR);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[10]->menu());
    actions[2]->trigger();
    // There is no heading in this menu, so Vividor sits at 2, where the popover would have it at
    // 4.
    EXPECT_EQ(delegate->launches, (std::vector<std::pair<int64_t, std::size_t>>{{VXMenuItemPluginVividor, 2}}));

    setList(VXRecentPluginsInfoKey, {"Glow"});
    doc->appState()->forceTransit(VXModeHDRMerge);
    emit menu.aboutToShow();
    // Fetched again because the list from before describes the earlier build of the menu.
    actions = menu.actions();
    // One recent filter adds itself and a separator, 11 + 2 = 13. Glow follows the separator at 8
    // and so is at 9.
    ASSERT_EQ(actions.size(), 13);
    EXPECT_EQ(actions[9]->text(), "Glow");
    // The mode was changed before opening, so the rebuild must also work out again which entries
    // are enabled.
    EXPECT_FALSE(actions[9]->isEnabled());
}

TEST_F(DocumentPluginsMenu, InstallingPluginsOpensTheInstallerWindowOverTheDocumentsWindow) {
    QWidget window;
    // Gives the installer a document window to open over, without making the shared window
    // controller.
    doc->appState()->setCurrentWindow(&window);
    VXAbstractMenuItem install("Install Plugins...", "installPlugins:", "");
    EXPECT_TRUE(doc->performMenuAction(install));
    // Stops the test here if no window was made, because the lines below follow this pointer.
    ASSERT_TRUE(doc->pluginsInstallWindow());
    EXPECT_TRUE(doc->pluginsInstallWindow()->isWindowLoaded());
    EXPECT_EQ(doc->pluginsInstallWindow()->applicationName(), "Corvane HDR 2018");
    EXPECT_EQ(doc->pluginsInstallWindow()->pluginsInstaller()->applicationUUID(), "6F1C2B7E-4D3A-4B8E-9C21-5A7E0D93F4B2");
}

}  // namespace
