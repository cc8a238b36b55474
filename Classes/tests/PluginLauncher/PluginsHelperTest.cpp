/*
 * Exercises the static functions of VXPSPluginsHelper on fake plug-in bundles written into
 * temporary user folders. The fixture swaps the parser factory, the desktop backend and the alert
 * presenter for scripted ones, so a bundle is a filter when a marker file says so, and alerts are
 * answered by a field instead of a user. The helper keeps its recent and other lists in static
 * state backed by user defaults, so both are emptied before each test and the static part again
 * after it. Tests then build a folder layout, call the helper, and compare ordered names, paths,
 * alerts and analytics lines.
 */
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "Classes/Common/KLCommon+Application.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSFilterLauncher.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSRSRCParser.h"
#include "Platform/tests/support/RecordingWorkspace.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageDestination.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/VXServices/VXAnalytics.h"
#include "Platform/VXServices/VXSPluginsInstaller.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;
using H = VXPSPluginsHelper;

namespace {

// Reads a bundle as a filter when it holds "Contents/filter" (its text the name, empty for
// none); anything else is not a filter.
struct FakeParser : VXPSRSRCParser {
    bool parsePluginAtPath(const std::string& path) override {
        std::ifstream f(fs::path(path) / "Contents/filter");
        // A bundle without the marker leaves isFilter_ and name_ as the base class set them.
        if (!f) return false;
        std::string name;
        std::getline(f, name);
        isFilter_ = true;
        // An empty marker still makes a filter but leaves name_ alone. The scan test relies on
        // this: "Unnamed.plugin" gets an empty marker and is expected under its file stem,
        // "Unnamed".
        if (!name.empty()) name_ = name;
        return true;
    }
};

using Desktop = vxtest::RecordingWorkspace;

// Passing "" for the name writes an empty marker, which is still a filter; leaving the argument
// out gives the name "x".
void makeFilter(const fs::path& bundle, const std::string& name = "x") {
    fs::create_directories(bundle / "Contents");
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // a helper call can read the marker.
    std::ofstream(bundle / "Contents/filter") << name;
}

class PluginsHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // System-wide plug-ins are looked up below this variable, so pointing it into the test's
        // folder keeps the machine's own ones out of the expected lists.
        setenv("XDG_DATA_DIRS", (folders.root() / "system").c_str(), 1);
        VXPSRSRCParser::setFactory([] { return std::make_shared<FakeParser>(); });
        // Both setters hand back what was installed before; TearDown needs these values to restore
        // the process-wide state.
        previousDesktop = ns::Workspace::setBackend(desktop);
        previousPresenter = ns::setAlertPresenter(presenter);
        auto& defaults = ns::UserDefaults::standardUserDefaults();
        // The stored lists go first and the static ones after them. A reset alone is not enough,
        // since the helper reads its recent list from user defaults again after resetLists.
        defaults.removeObjectForKey(VXRecentPluginsInfoKey);
        defaults.removeObjectForKey(VXOtherPluginsInfoKey);
        H::resetLists();
        VXAnalytics::sink().clear();
    }
    void TearDown() override {
        // The factory, backend, presenter and environment variable are global to the test program
        // and would otherwise carry over into the next test.
        VXPSRSRCParser::setFactory(nullptr);
        ns::Workspace::setBackend(previousDesktop);
        ns::setAlertPresenter(previousPresenter);
        unsetenv("XDG_DATA_DIRS");
        H::resetLists();
    }
    fs::path shared() const { return VXSPluginsInstaller::VXApplicationSupportFolderPath(); }

    // Declared first, so the folders exist before SetUp writes paths from them and are destroyed
    // after the other members.
    vxtest::ScopedUserFolders folders;
    std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
    // The presenter reads this field when an alert is shown, so a test can choose the button at
    // any point before the call that raises the alert.
    int pressed = ns::AlertFirstButtonReturn;
    std::shared_ptr<ns::ScriptedAlertPresenter> presenter =
        std::make_shared<ns::ScriptedAlertPresenter>([this](const ns::Alert&) { return pressed; });
    // Filled by SetUp and handed back by TearDown.
    std::shared_ptr<ns::Workspace::Backend> previousDesktop;
    std::shared_ptr<ns::AlertPresenter> previousPresenter;
};

// The smallest list entry the tests need: a path and a name under the helper's own keys.
H::PluginInfo record(const std::string& path, const std::string& name) {
    return {{VXPSPluginsHelperPluginPathKey, path}, {VXPSPluginsHelperPluginNameKey, name}};
}

// Keeps the order of the list, so comparing the result checks order and duplicates as well as
// content.
std::vector<std::string> names(const std::vector<H::PluginInfo>& infos) {
    std::vector<std::string> out;
    for (const auto& i : infos) out.push_back(H::nameOf(i));
    return out;
}

}  // namespace

TEST_F(PluginsHelperTest, SiblingPluginIsChosenByYearThenByOrder) {
    fs::copy_file(std::string(VX_SOURCE_DIR) + "/Resources/AnalyticsProperties.plist",
                  folders.resources() / "AnalyticsProperties.plist");
    // The product counts as present through this identifier; the bundles below decide which path
    // is returned.
    desktop->installed = {"com.quarnel.vividor"};
    const fs::path plugins = shared() / "Vividor 2" / "Plug-Ins";
    makeFilter(plugins / "Vividor B.plugin");
    makeFilter(plugins / "Vividor A.plugin");
    makeFilter(plugins / "Vividor 32.plugin");
    fs::create_directories(shared() / "Other" / "Plug-Ins");
    makeFilter(shared() / "Other" / "Plug-Ins" / "Vividor Z.plugin");  // folder without the word
    // With no year in either name, the later name in the alphabet wins: "Vividor B" over "Vividor
    // A". "Vividor Z" would sort later still, but its folder "Other" lacks the product's word.
    EXPECT_EQ(H::pluginPathForMenuItem(VXMenuItemPluginVividor), (plugins / "Vividor B.plugin").string());
    // A year beats the letter order, and the upper-case extension shows that the suffix is matched
    // without regard to case.
    makeFilter(plugins / "Vividor 2018.PLUGIN");
    EXPECT_EQ(H::pluginPathForMenuItem(VXMenuItemPluginVividor), (plugins / "Vividor 2018.PLUGIN").string());
    // Removes the candidates that could be chosen, which leaves "Vividor 32.plugin" alone in the
    // folder.
    fs::remove_all(plugins / "Vividor 2018.PLUGIN");
    fs::remove_all(plugins / "Vividor B.plugin");
    fs::remove_all(plugins / "Vividor A.plugin");
    // Only the "32" bundle is left, which is never taken: the user is told.
    EXPECT_FALSE(H::pluginPathForMenuItem(VXMenuItemPluginVividor));
    EXPECT_TRUE(presenter->shown.size() == 1);
    // One line for each of the three Vividor lookups so far: B, 2018 and the one that found
    // nothing. A failed lookup is therefore counted too.
    EXPECT_EQ(VXAnalytics::sink().lines(),
              std::vector<std::string>(3, "Edit IS_Topbar-Menu_Plugin Used|Vividor"));

    // Outside the table: no alert, no event.
    EXPECT_FALSE(H::pluginPathForMenuItem(VXMenuItemPluginOpenFile));
    EXPECT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(H::newTextureLayerNameForMenuItem(VXMenuItemPluginVividor), "Vividor layer");
    // A tag without a product gives an empty name, so just the suffix with its leading space
    // remains.
    EXPECT_EQ(H::newTextureLayerNameForMenuItem(1400), " layer");
}

TEST_F(PluginsHelperTest, MissingProductAlertsAndOffersItsPage) {
    // The installed edition is the 2018 one while the bundle lies in the folder "Velmora", so the
    // two do not match and the lookup must fail although a plug-in file exists.
    desktop->installed = {"com.quarnel.velmora2018"};
    makeFilter(shared() / "Velmora" / "Plug-Ins" / "Velmora.plugin");  // its edition is not installed
    // The second button is "Discover Velmora", the one that opens the product's page.
    pressed = ns::AlertSecondButtonReturn;
    fs::copy_file(std::string(VX_SOURCE_DIR) + "/Resources/ExternalProperties.plist",
                  folders.resources() / "ExternalProperties.plist");
    std::vector<std::string> opened;
    // The opener holds a reference to the local vector. It is replaced by an empty one further
    // down, before the vector goes out of scope, because the opener itself is global.
    KLCommon::setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    EXPECT_FALSE(H::pluginPathForMenuItem(VXMenuItemPluginVelmora));
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].messageText,
              "It doesn't look like you have Velmora, so you can't use it as the plug-in.");
    EXPECT_EQ(presenter->shown[0].buttons, (std::vector<std::string>{"OK", "Discover Velmora"}));
    KLCommon::setLinkOpener([](const std::string&) {});
    EXPECT_EQ(opened, std::vector<std::string>{"https://quarnel.example/products/velmora"});

    // The folder name now agrees with the installed edition, so the same lookup succeeds.
    makeFilter(shared() / "Velmora2018" / "Plug-Ins" / "Velmora.plugin");
    EXPECT_EQ(H::pluginPathForMenuItem(VXMenuItemPluginVelmora),
              (shared() / "Velmora2018/Plug-Ins/Velmora.plugin").string());
    // Still the one alert from the failed lookup; a successful one shows none.
    EXPECT_EQ(presenter->shown.size(), 1u);
}

TEST_F(PluginsHelperTest, RecentListKeepsFourNewestByFileName) {
    ns::Array stored;
    // Six entries are stored, two more than the list holds. The front is the newest end, so
    // reading them back keeps F0 to F3 and drops F4 and F5.
    for (int i = 0; i < 6; ++i) stored.emplace_back(record("/p/F" + std::to_string(i) + ".plugin", "F" + std::to_string(i)));
    ns::UserDefaults::standardUserDefaults().setObject(VXRecentPluginsInfoKey, ns::Value(stored));
    EXPECT_EQ(names(H::recentPluginsInfo()), (std::vector<std::string>{"F0", "F1", "F2", "F3"}));

    // Reuse by file name: moved to the front with its new path, no duplicate.
    const auto moved = H::saveToRecentPluginAtPath("/elsewhere/F2.plugin");
    ASSERT_TRUE(moved);
    // Nothing exists at this path. A file name already in the list is enough for the entry to be
    // reused, without the bundle being parsed.
    EXPECT_EQ(H::pathOf(*moved), "/elsewhere/F2.plugin");
    EXPECT_EQ(names(H::recentPluginsInfo()), (std::vector<std::string>{"F2", "F0", "F1", "F3"}));

    // A fifth plug-in drops the oldest; the list is stored at once.
    makeFilter(folders.root() / "New.plugin", "New");
    // The list was full with F2, F0, F1, F3; New goes to the front and F3 falls off the end.
    H::saveToRecentPluginAtPath((folders.root() / "New.plugin").string());
    EXPECT_EQ(names(H::recentPluginsInfo()), (std::vector<std::string>{"New", "F2", "F0", "F1"}));
    // Drops the static copy, so the next read has to come from user defaults and shows that the
    // save reached them.
    H::resetLists();
    EXPECT_EQ(names(H::recentPluginsInfo()), (std::vector<std::string>{"New", "F2", "F0", "F1"}));

    // Neither in the list nor a filter: nothing added.
    EXPECT_FALSE(H::saveToRecentPluginAtPath((folders.root() / "Nothing.plugin").string()));
    // This bundle has a marker and would parse as a filter; it is refused for the "Filter" in its
    // file name.
    makeFilter(folders.root() / "SharpFilter.plugin");
    EXPECT_FALSE(H::saveToRecentPluginAtPath((folders.root() / "SharpFilter.plugin").string()));
    EXPECT_EQ(H::recentPluginsInfo().size(), 4u);

    auto items = H::recentPluginsMenuItem(H::MenuClasses::standard(), "doc", "onPlugin:");
    EXPECT_EQ(items->title(), "Recent");
    EXPECT_EQ(items->tag(), VXMenuItemPluginRecent);
    ASSERT_TRUE(items->submenu());
    ASSERT_EQ(items->submenu()->items().size(), 4u);
    EXPECT_EQ(items->submenu()->items()[0]->title(), "New");
    // The entries carry the same tag as the "Recent" item that holds them.
    EXPECT_EQ(items->submenu()->items()[0]->tag(), VXMenuItemPluginRecent);
    EXPECT_EQ(items->submenu()->items()[0]->action(), "onPlugin:");
}

TEST_F(PluginsHelperTest, ScanListsEachFilterOnceAndNeverTheMakersOrFilterNamed) {
    // Builds an application folder with an Info.plist that identifies it as Photoshop, and returns
    // the "Plug-Ins" path beside the .app bundle. That folder itself is made later, by makeFilter.
    auto app = [&](const std::string& folder) {
        const fs::path bundle = fs::path(VXSPluginsInstaller::applicationsFolderPath()) / folder / (folder + ".app");
        fs::create_directories(bundle / "Contents");
        ns::PropertyListSerialization::writePropertyList(ns::Value(ns::Dictionary{{"CFBundleIdentifier", "com.adobe.Photoshop"}}),
                                                         (bundle / "Contents/Info.plist").string(), true);
        return bundle.parent_path() / "Plug-Ins";
    };
    const fs::path older = app("Photoshop 2019"), newer = app("Photoshop 2020");
    // Lies two folders below "Plug-Ins", so the scan has to descend into plain subfolders to find
    // it.
    makeFilter(older / "Effects" / "Deep" / "Blur.plugin", "Blur");
    // Same file name as the bundle in the 2019 folder. The expected list holds "Blur" and not
    // "Blur again", so the first one found is kept.
    makeFilter(newer / "Blur.plugin", "Blur again");
    makeFilter(newer / "GrainFilter.plugin", "Grain");
    // The maker's own product is left out of the list even though it parses as a filter.
    makeFilter(newer / "Vividor.plugin", "Vividor");
    makeFilter(newer / "Unnamed.plugin", "");
    // A bundle folder without a marker: the parser returns false and it is not listed.
    fs::create_directories(newer / "NotAFilter.plugin");
    makeFilter(newer / "Outer.plugin" / "Inner.plugin", "Inner");  // bundles are never searched inside
    // Found through XDG_DATA_DIRS, which SetUp pointed at the "system" folder.
    makeFilter(folders.root() / "system" / "Adobe" / "Plug-Ins" / "Sys.plugin", "Sys");

    makeFilter(folders.root() / "Mine.plugin", "Mine");
    H::saveToOtherPluginAtPath((folders.root() / "Mine.plugin").string());
    // Plug-ins added by hand are appended without a check for duplicates, so saving twice gives
    // two "Mine" entries after the three scanned ones.
    H::saveToOtherPluginAtPath((folders.root() / "Mine.plugin").string());
    EXPECT_FALSE(H::saveToOtherPluginAtPath((folders.root() / "GrainFilter.plugin").string()));
    EXPECT_EQ(names(H::otherPluginsInfo()), (std::vector<std::string>{"Blur", "Unnamed", "Sys", "Mine", "Mine"}));

    // The scan is made once per process.
    makeFilter(newer / "Later.plugin", "Later");
    // Still three scanned and two added entries; the new bundle is on disk but is not picked up.
    EXPECT_EQ(H::otherPluginsInfo().size(), 5u);
    auto other = H::otherPluginsMenuItem(H::MenuClasses::standard(), "doc", "onOther:");
    EXPECT_EQ(other->tag(), VXMenuItemPluginOther);
    ASSERT_EQ(other->submenu()->items().size(), 5u);
    EXPECT_EQ(other->submenu()->items()[2]->title(), "Sys");
    // The combined list places recent plug-ins after the others, so R comes last.
    H::addToRecentPluginInfo(record("/r/R.plugin", "R"));
    EXPECT_EQ(names(H::combinedOtherPluginsInfo()).back(), "R");
}

TEST_F(PluginsHelperTest, LaunchReplacesTheImageOnlyWithAResult) {
    // Stands in for the real launcher: it notes its arguments and returns whatever the test put in
    // result. The null it starts with plays the part of a cancelled filter.
    struct Launcher : VXPSFilterLauncher {
        imageio::ImageRef result;
        std::string seenPlugin, seenName;
        imageio::ImageRef filterImage(const imageio::ImageRef& image, const std::string& plugin,
                                      const std::string& name) override {
            seenPlugin = plugin;
            seenName = name;
            // The helper must have decoded the file into an image before it calls the launcher.
            EXPECT_TRUE(image);
            return result;
        }
    };
    // A plain picture with three bytes per pixel and no row padding: 8 x 6 gives 24 bytes per row
    // and 144 in all.
    auto picture = [](size_t w, size_t h, uint8_t value) {
        auto image = std::make_shared<imageio::Image>();
        image->width = w, image->height = h, image->bytesPerRow = w * 3;
        image->pixels.assign(w * h * 3, value);
        return imageio::ImageRef(image);
    };
    const std::string file = (folders.root() / "in.tiff").string();
    auto destination = imageio::ImageDestination::createWithPath(file, "public.tiff", 1);
    destination->addImage(picture(8, 6, 10));
    ASSERT_TRUE(destination->finalize());
    // The size on disk stands for the untouched file when the cancelled run is checked.
    const auto before = fs::file_size(file);

    auto launcher = std::make_shared<Launcher>();
    auto previous = VXPSFilterLauncher::setSharedLauncher(launcher);
    EXPECT_FALSE(H::launchPlugin("/p/Blur.plugin", file, "Photo"));  // cancelled: nothing back
    EXPECT_EQ(launcher->seenName, "Photo");
    EXPECT_EQ(fs::file_size(file), before);

    // Differs in size from the 8 x 6 input, so the dimensions read back below prove that the file
    // was replaced.
    launcher->result = picture(40, 30, 200);
    EXPECT_TRUE(H::launchPlugin("/p/Blur.plugin", file, "Photo"));
    auto source = imageio::ImageSource::createWithPath(file);
    ASSERT_TRUE(source);
    auto back = source->createImage(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 40u);
    EXPECT_EQ(back->height, 30u);
    // A leftover written beside the picture as "in.tiff." plus a suffix would be caught here.
    for (const auto& e : fs::directory_iterator(folders.root()))
        EXPECT_EQ(e.path().string().find("in.tiff."), std::string::npos) << "left a temporary file";

    // The launcher still has a result to give, so the failure comes from the input that cannot be
    // read.
    EXPECT_FALSE(H::launchPlugin("/p/Blur.plugin", (folders.root() / "missing.tiff").string(), "x"));
    // A cancel says nothing; a failure says why.
    launcher->result = nullptr;
    // Starts with text so that the check shows a cancel clearing the string, not just leaving it
    // alone.
    std::string failure = "stale";
    EXPECT_FALSE(H::launchPlugin("/p/Blur.plugin", file, "Photo", &failure));
    EXPECT_EQ(failure, "");
    // The previous launcher does check the bundle. It is called directly first, then through the
    // helper, which must pass on the same reason.
    VXPSFilterLauncher::setSharedLauncher(previous);
    EXPECT_FALSE(VXPSFilterLauncher::sharedLauncher()->filterImage(picture(2, 2, 0), "/p", "n"));
    EXPECT_EQ(VXPSFilterLauncher::sharedLauncher()->lastFailure(), "It is not a Photoshop filter plug-in.");
    EXPECT_FALSE(H::launchPlugin("/p/Blur.plugin", file, "Photo", &failure));
    EXPECT_EQ(failure, "It is not a Photoshop filter plug-in.");

    H::removeTempPluginImgAtPath(file);
    EXPECT_FALSE(fs::exists(file));
    testing::internal::CaptureStderr();
    // The second removal finds no file: it does not throw but reports the path on the error
    // stream.
    H::removeTempPluginImgAtPath(file);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot remove the filter's picture " + file), std::string::npos);
}
