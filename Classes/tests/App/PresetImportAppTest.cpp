// Presets and preset packs brought in by the user say what was installed and where it appears.
#include <QMenu>

#include <filesystem>

#include "App/AppFixture.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/tests/support/PresetSupport.h"

using namespace apptest;

namespace {

QAction* actionWithText(QMenu* menu, const QString& text) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

std::string presetBytes(const fs::path& shipped) { return vxtest::readText(shipped); }

class PresetImport : public RealApplication {
protected:
    // File > Import Presets... from the start screen of a first run, the open panel answering
    // with `chosen`, until its report is up.
    void importFromTheStartScreen(const fs::path& chosen) {
        launch({});
        skipTour();
        ASSERT_TRUE(pump([&] { return mode() == VXModeLoad; }));
        openPanels->answer = {chosen.string()};
        QAction* import = actionWithText(openedMenu(VXMenuTagFile), "Import Presets...");
        ASSERT_TRUE(import && import->isEnabled());
        import->trigger();
        ASSERT_TRUE(pump([&] { return !alerts->shown.empty(); }));
    }
};

}  // namespace

// A pack given at launch is installed and reported, although it arrives before the launch ends.
TEST_F(RealApplication, APackOpenedAtLaunchSaysItWasAdded) {
    const fs::path pack = folders.root() / "Moody Blues.PresetPack";
    const auto info = ns::PropertyListSerialization::dataWithPropertyList(ns::Dictionary{{"GroupName", "Moody Blues"}});
    vxtest::writeZip(pack, {{"PresetsInfo.plist", std::string(info->begin(), info->end())},
                            {"Look.vrp", presetBytes(fs::path(VX_SOURCE_DIR) / "Resources/Presets/Essentials/Warm.vrp")}});
    launch({pack.string()});
    ASSERT_TRUE(pump([&] { return !alerts->shown.empty(); }));
    EXPECT_EQ(alerts->shown.front().messageText, "'Moody Blues' has been successfully added.");
    EXPECT_EQ(alerts->shown.front().informativeText, "You can access these presets from the presets window.");
    EXPECT_TRUE(fs::exists(fs::path(VXPresetGroup::containerPresetsFolder()) / "Moody Blues" / "Look.vrp"));
}

// File > Import Presets... copies what was chosen into User Presets and says how many came.
TEST_F(PresetImport, ImportPresetsSaysHowManyWereAddedAndWhere) {
    const fs::path chosen = folders.root() / "to import";
    fs::create_directories(chosen);
    for (const char* name : {"Warm.vrp", "Brighten.vrp"})
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources/Presets/Essentials" / name, chosen / name);
    ASSERT_NO_FATAL_FAILURE(importFromTheStartScreen(chosen));
    EXPECT_EQ(alerts->shown.back().messageText, "2 presets have been added.");
    EXPECT_EQ(alerts->shown.back().informativeText, "You can find them under User Presets in the presets bar.");
    const fs::path user = VXPresetGroup::userFolder();
    EXPECT_TRUE(fs::exists(user / "Warm.vrp") && fs::exists(user / "Brighten.vrp"));

    // A choice that holds no preset says so too.
    const fs::path empty = folders.root() / "empty";
    fs::create_directories(empty);
    openPanels->answer = {empty.string()};
    const size_t before = alerts->shown.size();
    actionWithText(openedMenu(VXMenuTagFile), "Import Presets...")->trigger();
    ASSERT_TRUE(pump([&] { return alerts->shown.size() > before; }));
    EXPECT_EQ(alerts->shown.back().messageText, "No presets were added.");
    EXPECT_EQ(alerts->shown.back().informativeText, "The chosen files and folders hold no presets.");
}

// Three files that are no presets (a text, an empty file, a preset cut short): none is counted as
// added, each is named with why, and User Presets stays empty.
TEST_F(PresetImport, ImportPresetsNamesEachFileItCouldNotAdd) {
    const fs::path chosen = folders.root() / "bad presets";
    fs::create_directories(chosen);
    const std::string warm = presetBytes(fs::path(VX_SOURCE_DIR) / "Resources/Presets/Essentials/Warm.vrp");
    std::ofstream(chosen / "Notes.vrp") << "a text file, not a preset";
    std::ofstream(chosen / "Empty.vrp");
    std::ofstream(chosen / "Cut.vrp") << warm.substr(0, warm.size() / 2);
    ASSERT_NO_FATAL_FAILURE(importFromTheStartScreen(chosen));
    EXPECT_EQ(alerts->shown.back().messageText, "No presets were added.");
    const std::string& said = alerts->shown.back().informativeText;
    for (const char* line : {"Notes.vrp: The file is not a preset.", "Empty.vrp: The file is empty.",
                             "Cut.vrp: The preset is damaged or incomplete."})
        EXPECT_NE(said.find(line), std::string::npos) << said;
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(VXPresetGroup::userFolder(), ec) || !fs::exists(VXPresetGroup::userFolder()));
}
