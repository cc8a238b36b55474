/*
 * Exercises the preset service from creation and import through listing, packs and sorting to
 * favourites, against a temporary user folder. The fixture stands in for the user interface: a
 * hook collects the alerts, and an observer collects the names of posted notifications. Tests
 * build preset files from a small dictionary, damage or link them where needed, call the service,
 * then look at the folder, the alerts and the notification counts. Hooks are process-wide and
 * point into the fixture, so they are installed before each test and removed after it.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXFavoritePresetService.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/tests/support/PresetSupport.h"

using namespace vxtest;

namespace {

// Records what the service tells the outside world. Both lists grow through a test, so one that
// checks positions or counts after several calls either reckons with the earlier entries or clears
// them first.
class PresetServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is, so it
        // has to work without the observer and hooks having been installed.
        if (!installPresetResources(folders_)) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
        // An empty name and a null sender set no filter, so posted() can count any notification by
        // name.
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            {}, nullptr, [this](const ns::Notification& n) { names_.push_back(n.name); });
        // The first hook receives the message and the informative text, stored as a pair in that
        // order. The other two stay empty.
        VXPresetService::setUIHooks({[this](const std::string& m, const std::string& i) { alerts_.emplace_back(m, i); }, {}, {}});
    }
    // The hook captured this, which is about to be destroyed; left in place, a later alert would
    // write into a dead object.
    void TearDown() override { VXPresetService::setUIHooks({}); }
    int posted(const std::string& name) const { return int(std::count(names_.begin(), names_.end(), name)); }
    // The smallest dictionary the service takes as a preset: one adjustment layer, itself empty.
    // With an empty layer array instead, createPresetWithDic refuses it.
    static ns::Dictionary layers(const std::string& uuid) {
        return {{"uuid", uuid}, {kVXPresetIdentifierKey, uuid + ".vrp"}, {"AdjustmentLayers", ns::Array{ns::Dictionary{}}}};
    }
    // A preset file's text, told apart by its uuid.
    static std::string presetText(const std::string& uuid) {
        const auto data = ns::PropertyListSerialization::dataWithPropertyList(layers(uuid));
        // A failed serialization gives an empty string, which an import would turn down as an
        // empty file.
        return data ? std::string(data->begin(), data->end()) : std::string();
    }

    ScopedUserFolders folders_;
    ns::Observation observation_;
    std::vector<std::string> names_;
    std::vector<std::pair<std::string, std::string>> alerts_;
};

}  // namespace

TEST_F(PresetServiceTest, ExtensionsComeFromTheDeclaredDocumentTypes) {
    EXPECT_EQ(VXPresetConstants::presetFileExtension(), "vrp");
    EXPECT_EQ(VXPresetConstants::presetPackFileExtension(), "PresetPack");
}

TEST_F(PresetServiceTest, CreatingSavesOnceAndNamesAreTaken) {
    // No adjustment layers, so nothing is created, and the notification count below stays at the
    // one real creation.
    EXPECT_FALSE(VXPresetService::createPresetWithDic({{"AdjustmentLayers", ns::Array{}}}));
    EXPECT_EQ(VXPresetService::createPresetWithDic(layers("Sunset")), "Sunset");
    // The uuid exists by now: the second call gives nothing and posts nothing.
    EXPECT_FALSE(VXPresetService::createPresetWithDic(layers("Sunset")));
    EXPECT_EQ(posted(kVXAddPresetNotification), 1);
    // An empty name counts as taken, so it cannot be chosen for a preset. The next check shows
    // that letter case makes no difference.
    EXPECT_TRUE(VXPresetService::isPresetNameAlreadyTaken(std::string("")));
    EXPECT_TRUE(VXPresetService::isPresetNameAlreadyTaken(std::string("SUNSET")));
    EXPECT_FALSE(VXPresetService::isPresetNameAlreadyTaken(std::string("Dawn")));
    const auto preset = VXPresetService::extractPresetWithUUID(std::string("Sunset"));
    ASSERT_TRUE(preset);
    VXPresetService::deletePreset(preset);
    EXPECT_EQ(posted(kVXRemovePresetNotification), 1);
    EXPECT_TRUE(VXPresetService::allPresets().empty());
}

// "Sunset" and "Sunset 2" are occupied, so the import lands in "Sunset 3". The files already there
// hold plain letters, which makes an overwrite easy to see.
TEST_F(PresetServiceTest, ImportPicksTheNextFreeName) {
    const fs::path custom = VXPresetGroup::userFolder();
    writeText(custom / "Sunset.vrp", "a");
    writeText(custom / "Sunset 2.vrp", "b");
    writeText(folders_.root() / "in" / "Sunset.vrp", presetText("imported"));
    VXPresetService::importPresetWithPath((folders_.root() / "in" / "Sunset.vrp").string());
    EXPECT_EQ(readText(custom / "Sunset 3.vrp"), presetText("imported"));
    EXPECT_EQ(readText(custom / "Sunset.vrp"), "a");
}

TEST_F(PresetServiceTest, ImportCopiesTheBytesOfALinkAndRefusesDevices) {
    const fs::path custom = VXPresetGroup::userFolder();
    const fs::path in = folders_.root() / "in";
    fs::create_directories(in);
    writeText(in / "Real.vrp", presetText("real"));
    fs::create_symlink(in / "Real.vrp", in / "Linked.vrp");
    // Reading this device never reaches an end, so the import has to refuse it by its kind and not
    // by trying to read it all.
    fs::create_symlink("/dev/zero", in / "Zero.vrp");
    EXPECT_TRUE(VXPresetService::importPresetWithPath((in / "Linked.vrp").string()));
    EXPECT_FALSE(VXPresetService::importPresetWithPath((in / "Zero.vrp").string()));
    // The imported file must stand on its own: a copied link would break as soon as the original
    // moved.
    EXPECT_FALSE(fs::is_symlink(custom / "Linked.vrp"));
    EXPECT_EQ(readText(custom / "Linked.vrp"), presetText("real"));
    // symlink_status looks at the link itself. A plain exists would follow it and could miss a
    // link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(custom / "Zero.vrp")));
}

// What the presets bar could not show is not copied, and the user is told why for each file.
TEST_F(PresetServiceTest, AFileThatIsNoPresetIsRefusedWithItsReason) {
    const fs::path in = folders_.root() / "in";
    const std::string whole = presetText("whole");
    writeText(in / "Notes.vrp", "shopping: milk, eggs");
    writeText(in / "Empty.vrp", "");
    // Half of a valid property list starts like a preset but cannot be parsed, which must give
    // another reason than text that was never one.
    writeText(in / "Cut.vrp", whole.substr(0, whole.size() / 2));
    // Both keys are 16 characters long, so the swap changes no length or offset in the serialized
    // data. The result still parses and lacks just the key that holds the adjustments.
    writeText(in / "Bare.vrp", presetText("bare").replace(presetText("bare").find("AdjustmentLayers"), 16, "SomethingElse123"));
    const std::pair<const char*, const char*> cases[] = {{"Notes.vrp", "The file is not a preset."},
                                                         {"Empty.vrp", "The file is empty."},
                                                         {"Cut.vrp", "The preset is damaged or incomplete."},
                                                         {"Bare.vrp", "The preset holds no adjustments."}};
    for (const auto& [name, why] : cases) {
        std::string reason;
        EXPECT_FALSE(VXPresetService::importPresetWithPath((in / name).string(), &reason)) << name;
        EXPECT_EQ(reason, why) << name;
        // A refusal must leave nothing behind in the user's folder, not even a partial copy.
        EXPECT_FALSE(fs::exists(fs::path(VXPresetGroup::userFolder()) / name)) << name;
    }
    alerts_.clear();
    // The failures carry full paths, while the alert text below shows the file names alone, one
    // per line with the reason.
    VXPresetService::reportImportedPresets(0, 2, {{(in / "Notes.vrp").string(), "The file is not a preset."},
                                                  {(in / "Empty.vrp").string(), "The file is empty."}});
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].first, "No presets were added.");
    EXPECT_EQ(alerts_[0].second, "The chosen presets could not be read.\n\nNot added:\nNotes.vrp: The file is not a "
                                 "preset.\nEmpty.vrp: The file is empty.");
}

// The second number is how many files were offered, and the difference is what the alert reports:
// 4 offered and 3 added leave "1 could not be read". With none added, it separates unreadable
// files (0 of 2) from a choice that held no presets (0 of 0).
TEST_F(PresetServiceTest, AnImportSaysHowManyCameAndWhere) {
    struct Case {
        size_t added, offered;
        const char* message;
        const char* informative;
    };
    for (const Case& c : {Case{1, 1, "1 preset has been added.", "You can find them under User Presets in the presets bar."},
                          Case{3, 4, "3 presets have been added.",
                               "You can find them under User Presets in the presets bar.\n\n1 could not be read."},
                          Case{0, 2, "No presets were added.", "The chosen presets could not be read."},
                          Case{0, 0, "No presets were added.", "The chosen files and folders hold no presets."}}) {
        alerts_.clear();
        VXPresetService::reportImportedPresets(c.added, c.offered);
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_[0].first, c.message);
        EXPECT_EQ(alerts_[0].second, c.informative);
    }
}

TEST_F(PresetServiceTest, ListingSkipsDevicesAndOversizedPresetsWithoutReadingThem) {
    VXPresetService::createPresetWithDic(layers("Mine"));
    const fs::path custom = VXPresetGroup::userFolder();
    fs::create_symlink("/dev/zero", custom / "Zero.vrp");
    {
        // The block closes the stream before resize_file changes the size under it.
        std::ofstream big(custom / "Huge.vrp");  // sparse: it costs no disk
    }
    // 2 << 30 is 2 GiB, one more than a 32-bit int can hold, hence the wide type before the shift.
    fs::resize_file(custom / "Huge.vrp", uintmax_t(2) << 30);
    const auto presets = VXPresetService::allPresets();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]->uuid(), "Mine");
    // The host list must also be written with the device link and the huge file still in the
    // folder.
    EXPECT_TRUE(VXPresetService::storePresetsInfoToPath((folders_.root() / "hosts.plist").string()));
}

// Failure and success each raise one alert, so the second outcome is found at index 1. The
// notification is posted for the success alone.
TEST_F(PresetServiceTest, PackOutcomeIsShownAndOnlySuccessIsPosted) {
    const fs::path broken = folders_.root() / "Broken.PresetPack";
    writeText(broken, "no zip");
    EXPECT_FALSE(VXPresetService::processPresetPackWithURL(ns::URL::fileURLWithPath(broken.string())));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].first, "Oops. Something went wrong.");
    EXPECT_EQ(alerts_[0].second,
              "The preset pack wasn't added to your collection\n\nCheck if you have the right preset pack, try again or "
              "contact support@quarnel.example.");
    EXPECT_EQ(posted(VXPresetPackDidAddNotification), 0);

    const fs::path pack = folders_.root() / "Portraits.PresetPack";
    writeZip(pack, {{"Soft.vrp", "<plist/>"}});
    EXPECT_TRUE(VXPresetService::processPresetPackWithURL(ns::URL::fileURLWithPath(pack.string())));
    ASSERT_EQ(alerts_.size(), 2u);
    // The name in the alert is the pack's file name without its extension.
    EXPECT_EQ(alerts_[1].first, "'Portraits' has been successfully added.");
    EXPECT_EQ(posted(VXPresetPackDidAddNotification), 1);
}

// Priority decides first, lower numbers in front, and the identifier settles ties: "z" with 0
// comes before "a" and "b" with 1.
TEST_F(PresetServiceTest, SortingAndTheHostList) {
    const auto make = [](const std::string& id, int priority) {
        auto p = VXPreset::initWithDic({{"priority", priority}});
        p->setIdentifier(id);
        return p;
    };
    const auto sorted = VXPresetService::sortPresets({make("b", 1), make("z", 0), make("a", 1)});
    EXPECT_EQ(sorted[0]->identifier(), "z");
    EXPECT_EQ(sorted[1]->identifier(), "a");
    EXPECT_EQ(sorted[2]->identifier(), "b");

    VXPresetService::createPresetWithDic(layers("Mine"));
    const fs::path list = folders_.root() / "hosts.plist";
    ASSERT_TRUE(VXPresetService::storePresetsInfoToPath(list.string()));
    const auto read = ns::PropertyListSerialization::propertyListWithContentsOfFile(list.string());
    ASSERT_TRUE(read && read->asArray());
    // The list is flat: a group's name is followed by the array of its presets. One group
    // therefore makes 2 entries.
    ASSERT_EQ(read->asArray()->size(), 2u);
    EXPECT_EQ((*read->asArray())[0].stringValue(), "User Presets");
    EXPECT_EQ((*read->asArray())[1], ns::Value(ns::Array{ns::Dictionary{{"id", "Mine"}, {"name", "Mine"}}}));
}

TEST_F(PresetServiceTest, FavouritesMoveOutOfTheSharedDefaults) {
    VXPresetService::presetsSharedDefaults().setObject(VXPresetFavoriteKey, ns::Dictionary{{"OLD", true}});
    // This first question does the move, so it has to come before the check that the old key is
    // gone. The answer must already count the moved entry.
    EXPECT_TRUE(VXFavoritePresetService::isFavoritePresetWithUUID("OLD"));
    EXPECT_FALSE(VXPresetService::presetsSharedDefaults().objectForKey(VXPresetFavoriteKey));
    VXPresetService::setFavorite(true, "NEW");
    VXPresetService::setFavorite(false, "OLD");
    const ns::Dictionary file = readPlist(VXFavoritePresetService::favoritesPath());
    // Clearing a favourite stores false under its uuid instead of dropping the entry.
    EXPECT_EQ(file, (ns::Dictionary{{"NEW", true}, {"OLD", false}}));
}
