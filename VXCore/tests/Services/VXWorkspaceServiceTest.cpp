/*
 * Covers how workspaces are loaded, saved, repaired and applied to a layer. Each test gets copies
 * of the shipped workspaces and the effects catalogue in a bundle folder of its own, while user
 * workspaces and the chosen default live as property lists in a temporary container. Tests write
 * such files by hand or through the service, load them, and compare both the returned dictionaries
 * and what is left on disk. The last two follow a reset from the stored default to the processor's
 * active layer. Standard defaults are shared by the process, so the fixture removes the older keys
 * after each test.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"
#include "VXCore/tests/support/PresetSupport.h"

using namespace vxtest;

namespace {

// The shipped workspaces and catalogue in a bundle of the test's own, the user's under its
// temporary container.
class WorkspaceServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("VX_SOURCE_DIR");
        // Checked before the path is built, as a path cannot be made from a null pointer.
        if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
        const fs::path from = fs::path(source) / "Resources";
        fs::copy(from / "BundleWorkspaces", folders_.resources() / "BundleWorkspaces", fs::copy_options::recursive);
        fs::copy_file(from / "EffectsInfo.plist", folders_.resources() / "EffectsInfo.plist");
        // Has to follow the copying, so that the service works from this test's folders and not
        // from those of the test before.
        VXWorkspaceService::reloadLocalWorkspaceInfos();
    }
    void TearDown() override {
        VXWorkspaceService::reloadLocalWorkspaceInfos();
        auto& defaults = ns::UserDefaults::standardUserDefaults();
        // A key left behind would be taken for an older setting by the next test that asks for the
        // default workspace.
        for (const char* key : {"DefaultWorkspace", "DefaultWorkspaceSince1_1_4"}) defaults.removeObjectForKey(key);
    }
    static fs::path folder() { return VXWorkspaceService::workspacesPath(); }
    static std::vector<std::string> userFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorting lets tests compare the whole list at
        // once.
        std::sort(names.begin(), names.end());
        return names;
    }

    ScopedUserFolders folders_;
};

// A layer with default settings whose identifier is what a saved workspace lists. Hidden ones are
// left out when saving.
std::shared_ptr<VXIPLayer> layerWithIdentifier(const std::string& identifier, bool hidden = false) {
    auto layer = VXIPLayer::initWithDefaultSettings();
    layer->setIdentifier(identifier);
    if (hidden) layer->setHidden(true);
    return layer;
}

}  // namespace

TEST_F(WorkspaceServiceTest, ShippedWorkspacesComeInOrderWithEmptyAmongThem) {
    const auto& dictionaries = VXWorkspaceService::loadedBundleWorkspaceDictionaries();
    // At least two are needed, or the order check below would compare nothing and pass.
    ASSERT_GE(dictionaries.size(), 2u);
    for (std::size_t i = 1; i < dictionaries.size(); ++i)
        EXPECT_LE(dictionaries[i - 1].at("Order").integerValue(), dictionaries[i].at("Order").integerValue());
    // The "empty" workspace is a shipped one too: it has no sublayers, and the user cannot edit
    // it.
    const auto empty = VXWorkspaceService::loadEmptyWorkspace();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->identifier(), "empty");
    EXPECT_TRUE(empty->subLayers().empty());
    EXPECT_FALSE(empty->editable());

    // One new adjustment layer per listed identifier, from the catalogue.
    const auto workspace = VXWorkspaceService::loadWorkspaceWithIdentifier("default", nullptr);
    ASSERT_TRUE(workspace);
    const auto stored = VXWorkspaceService::dictionaryForWorkspaceWithId("default");
    ASSERT_TRUE(stored);
    const ns::Array identifiers = *stored->at("IdentifierLayers").asArray();
    // Stops the test on a size mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(workspace->subLayers().size(), identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i)
        EXPECT_EQ(workspace->subLayers()[i]->identifier(), identifiers[i].stringValue());
    EXPECT_TRUE(VXWorkspace::bundleWorkspaceIdentifiers().size() == dictionaries.size());
}

TEST_F(WorkspaceServiceTest, NamesWithSlashesAreStoredUnderscoredAndReadBack) {
    // A slash would split the file name into folders, so it becomes an underscore on disk: "A/B"
    // is saved as A_B.vrws. The Name inside the file keeps the slash, and that is what loading
    // returns.
    const auto made = VXWorkspaceService::createWithName("A/B", {layerWithIdentifier("ExposureAdjustmentLayer"),
                                                                 layerWithIdentifier("ContrastAdjustmentLayer", true),
                                                                 layerWithIdentifier("SaturationAdjustmentLayer")});
    EXPECT_TRUE(made->editable());
    EXPECT_TRUE(made->expanded());
    VXWorkspaceService::save(made);
    EXPECT_EQ(userFiles(), std::vector<std::string>{"A_B.vrws"});
    const auto read = VXWorkspaceService::loadLocalWorkspaceDictionaries();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].at("Name"), ns::Value("A/B"));
    EXPECT_EQ(read[0].at("Identifier"), ns::Value(made->identifier()));
    // The hidden layer is not stored.
    EXPECT_EQ(read[0].at("IdentifierLayers"), ns::Value(ns::Array{"ExposureAdjustmentLayer", "SaturationAdjustmentLayer"}));
    // A user workspace shows its name as it stands.
    EXPECT_EQ(VXWorkspaceService::loadWorkspaceWithIdentifier(made->identifier(), nullptr)->localizedName(), "A/B");

    // Deletion goes by identifier, so it must find A_B.vrws although neither the identifier nor
    // the name spells that file name.
    VXWorkspaceService::deleteById(made->identifier());
    EXPECT_TRUE(userFiles().empty());
}

// Loading is what repairs. Of two files with one identifier, the first in the returned order keeps
// it and the second gets a new one. A .vrws file whose Name disagrees with its file name takes the
// file name, so "Elsewhere" becomes "Third".
TEST_F(WorkspaceServiceTest, RepeatedIdentifiersAndStrayNamesAreRepaired) {
    writePlist(folder() / "First.vrws", ns::Dictionary{{"Identifier", "same"}, {"Name", "First"}});
    writePlist(folder() / "Second.vrws", ns::Dictionary{{"Identifier", "same"}, {"Name", "Second"}});
    writePlist(folder() / "Third.vrws", ns::Dictionary{{"Identifier", "third"}, {"Name", "Elsewhere"}});
    writeText(folder() / "notes.txt", "not a workspace");
    const auto read = VXWorkspaceService::loadLocalWorkspaceDictionaries();
    // Three, not four: the text file in the same folder is passed over.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].at("Identifier"), ns::Value("same"));
    EXPECT_NE(read[1].at("Identifier"), ns::Value("same"));
    EXPECT_EQ(read[2].at("Name"), ns::Value("Third"));
    EXPECT_EQ(read[2].at("Identifier"), ns::Value("third"));
    // The repairs were written back.
    EXPECT_EQ(readPlist(folder() / "Second.vrws").at("Identifier"), read[1].at("Identifier"));
    EXPECT_EQ(readPlist(folder() / "Third.vrws").at("Name"), ns::Value("Third"));
}

// For .plist files a stored Name decides the new file name, so x.plist with "C/D" becomes
// C_D.vrws. Old.plist has none and falls back on its own file name; Old.vrws is taken, so it moves
// to "Old 1.vrws".
TEST_F(WorkspaceServiceTest, OlderPropertyListFilesMoveToFreeNames) {
    writePlist(folder() / "Old.vrws", ns::Dictionary{{"Identifier", "kept"}, {"Name", "Old"}});
    writePlist(folder() / "Old.plist", ns::Dictionary{{"Identifier", "moved"}});
    writePlist(folder() / "x.plist", ns::Dictionary{{"Identifier", "named"}, {"Name", "C/D"}});
    const auto read = VXWorkspaceService::loadLocalWorkspaceDictionaries();
    // The list covers the whole folder, so it also shows that no .plist file is left.
    EXPECT_EQ(userFiles(), (std::vector<std::string>{"C_D.vrws", "Old 1.vrws", "Old.vrws"}));
    EXPECT_EQ(read.size(), 3u);
}

// A stored value equal to that layout's own default says nothing about the user's choice and turns
// into "empty"; another value is kept as it stands. So "default" under DefaultWorkspace gives
// "empty", but "landscape" stays "landscape".
TEST_F(WorkspaceServiceTest, OlderDefaultSettingsAreCarriedOverOnce) {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    struct Case { const char* key; const char* value; const char* expected; };
    const Case cases[] = {
        {"DefaultWorkspace", "default", "empty"},            // the oldest layout's own default
        {"DefaultWorkspaceSince1_1_4", "empty", "empty"},    // the middle layout's own default
        {"DefaultWorkspace", "landscape", "landscape"},
        {"DefaultWorkspaceSince1_1_4", "blackwhite", "blackwhite"},
    };
    for (const Case& c : cases) {
        // The previous round left a default file, which has to go so that the older key set next
        // is consulted. Removing a file that is not there is no error.
        fs::remove(VXWorkspaceService::defaultWorkspacePlistPath());
        defaults.setString(c.key, c.value);
        EXPECT_EQ(VXWorkspaceService::defaultWorkspaceId(), c.expected) << c.key << " = " << c.value;
        // Reading the default consumed the older key, which is what keeps the carry-over to one
        // time and leaves a single key set in each round.
        EXPECT_FALSE(defaults.objectForKey(c.key)) << c.key;
    }
    // Without any setting or file: "empty".
    fs::remove(VXWorkspaceService::defaultWorkspacePlistPath());
    EXPECT_EQ(VXWorkspaceService::defaultWorkspaceId(), "empty");
    VXWorkspaceService::saveDefaultWorkspaceByIdentifier("landscape");
    // The chosen default is stored in the file under the current layout's key, not in the user
    // defaults.
    EXPECT_EQ(readPlist(VXWorkspaceService::defaultWorkspacePlistPath()).at("DefaultWorkspaceSince1_1_5"), ns::Value("landscape"));
}

TEST_F(WorkspaceServiceTest, ResettingToTheDefaultChangesTheActiveLayerOnce) {
    VXWorkspaceService::saveDefaultWorkspaceByIdentifier("default");
    auto processor = VXVexaProcessor::init();
    auto layer = VXIPLayer::initWithDefaultSettings();
    processor->setActiveLayerValue(layer);
    int changes = 0;
    // Registered before the first reset so that its notification is counted, and bound to this
    // layer so that others are not.
    auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        VXLayerWorkspaceDidChangeNotification, layer.get(), [&](const ns::Notification&) { ++changes; });
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
    ASSERT_TRUE(layer->workspace());
    EXPECT_EQ(layer->workspace()->identifier(), "default");
    // A copy taken between the two resets. The second reset finds the layer already on the default
    // workspace, so it must post nothing and leave these sublayers in place.
    const auto sublayers = layer->subLayers();
    EXPECT_FALSE(sublayers.empty());
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(layer->subLayers(), sublayers);
}

TEST_F(WorkspaceServiceTest, UntilADefaultIsChosenALayerKeepsTheWorkspaceItHas) {
    // No file means no choice has been made, which is the state the first half of this test
    // depends on.
    fs::remove(VXWorkspaceService::defaultWorkspacePlistPath());
    auto processor = VXVexaProcessor::init();
    auto layer = VXIPLayer::initWithDefaultSettings();
    processor->setActiveLayerValue(layer);
    // A layer without a workspace gets "empty".
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
    ASSERT_TRUE(layer->workspace());
    EXPECT_EQ(layer->workspace()->identifier(), "empty");
    // One its processor gave the shipped "default" keeps it and its filters.
    layer->setWorkspace(VXWorkspaceService::loadWorkspaceWithIdentifier("default", processor));
    const auto filters = layer->subLayers();
    // Without any filters the comparison after the reset would hold trivially.
    ASSERT_FALSE(filters.empty());
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
    EXPECT_EQ(layer->workspace()->identifier(), "default");
    EXPECT_EQ(layer->subLayers(), filters);
    // A chosen default replaces it.
    VXWorkspaceService::saveDefaultWorkspaceByIdentifier("empty");
    // The default reads "empty" before and after the save; the difference is that it is now a
    // stored choice. That is enough for the reset to replace the shipped workspace and drop its
    // filters.
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
    EXPECT_EQ(layer->workspace()->identifier(), "empty");
    EXPECT_TRUE(layer->subLayers().empty());
}
