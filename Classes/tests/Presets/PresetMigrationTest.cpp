// Presets of the previous version: its keyed-archive files read into the small model (values,
// curves, names) and refused when damaged; the effect map filling a layer of this version; the
// launch question, the file and pack imports and their dialogs. Every previous-version file is
// written here by the test's own keyed archiver.
#include <QApplication>
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Presets/Migration/VXCor2017EffectsMap.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Parameter.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Preset.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017PresetsMigrationService.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Classes/tests/support/KeyedArchiveWriter.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace fs = std::filesystem;

namespace {

using apptest::Cor2017PresetWriter;
using Service = VXCor2017PresetsMigrationService;

// Returns void because gtest's ASSERT macros require it. A failed ASSERT leaves only this helper,
// not the calling test.
void writeBytes(const fs::path& path, const ns::Data& data) {
    fs::create_directories(path.parent_path());
    // Stops an archiver that produced nothing here, before it could look like a fault of the
    // reader.
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(ns::FileManager::defaultManager().writeData(data, path.string(), true));
}

// A previous-version preset of one exposure value on the old 0 … 100 scale.
ns::Data exposurePreset(float value) {
    // The bytes carry no preset name; a preset read from a file takes its name from the file, so
    // callers choose it through the path they write.
    Cor2017PresetWriter w;
    return w.preset({{"VEXAExposureEffect", {{"Exposure", w.parameter("Exposure", value, 0, 100)}}}});
}

TEST(Cor2017Reader, ReadsValuesAndTheCurvesThatDifferFromTheLine) {
    Cor2017PresetWriter w;
    // The second argument is the curve's power. It comes out as the first number of the list that
    // the reader makes.
    const auto rgb = w.toneCurve({{0, 0}, {0.5, 0.6}, {1, 1}}, 1);
    // Used for two channels below, R with B, so the archive refers to one curve object twice.
    const auto straight = w.toneCurve({{0, 0}, {1, 1}}, 0.3);  // whatever its power
    const auto green = w.toneCurve({{0, 0}, {0.25, 0.2}, {1, 1}}, 0.5);
    const auto fifth = w.toneCurve({{0, 0}, {0.5, 0.9}, {1, 1}}, 0.5);
    // The five curves stand in the order RGB, R, G, B and one more. The exposure uses another
    // parameter class than the writer's default, and "Label" puts a plain string where a parameter
    // would stand.
    const ns::Data data = w.preset({{"VEXAExposureEffect", {{"Exposure", w.parameter("Exposure", 75, 0, 100, "VXAmountParameter")},
                                                            {"Label", w.add(std::string("not a parameter"))}}},
                                    {"VEXACurveEffect", {{"VXToneCurveCell_ToneCurve",
                                                          w.toneCurveCell({rgb, straight, green, straight, fifth})}}}});
    vxtest::TempDir dir;
    const fs::path file = dir / "My look.map";
    writeBytes(file, data);
    ns::Error error;
    const auto preset = VXCor2017Preset::initWithPath(file.string(), &error);
    ASSERT_TRUE(preset) << error.message;
    EXPECT_EQ(preset->name(), "My look");
    ASSERT_EQ(preset->effects().size(), 2u);
    const auto exposure = preset->parameter("VEXAExposureEffect", "Exposure");
    ASSERT_TRUE(exposure);
    EXPECT_EQ(exposure->identifier(), "Exposure");
    EXPECT_DOUBLE_EQ(exposure->value(), 75);
    EXPECT_DOUBLE_EQ(exposure->maxValue(), 100);
    // A parameter with a plain value has no list at all, which is how it is told from a curve.
    EXPECT_FALSE(exposure->floatArrayOptionalData());
    EXPECT_FALSE(preset->parameter("VEXAExposureEffect", "Label")) << "an entry that is no parameter is left out";

    // The curves are no longer found under the archive's cell name: the reader splits the cell
    // into parameters named after their channels.
    const auto& curves = preset->effects().at("VEXACurveEffect")->parameters();
    EXPECT_EQ(curves.size(), 2u) << "the straight R and B curves are left out, the fifth curve is not read";
    ASSERT_TRUE(curves.count("RGB") && curves.count("G"));
    // The list is the power followed by x and y of each point, so three points give 1 + 3 × 2 = 7
    // numbers. The comparison is exact: passing 0.6 through a float would already break it.
    EXPECT_EQ(*curves.at("RGB")->floatArrayOptionalData(), (std::vector<double>{1, 0, 0, 0.5, 0.6, 1, 1}));
    EXPECT_EQ(*curves.at("G")->floatArrayOptionalData(), (std::vector<double>{0.5, 0, 0, 0.25, 0.2, 1, 1}));
    // Takes the points without the power, which is why the straight curve with power 0.3 was left
    // out above.
    EXPECT_TRUE(VXCor2017ToneCurveParameter::isDefaultValues({{0, 0}, {1, 1}}));
    // A middle point lying on the diagonal still makes the curve count as changed: the points are
    // compared, not the shape they draw.
    EXPECT_FALSE(VXCor2017ToneCurveParameter::isDefaultValues({{0, 0}, {0.5, 0.5}, {1, 1}}));

    // An archive without the parameters dictionary is a preset of no effects.
    Cor2017PresetWriter empty;
    // The name is given by the caller here, there being no file to take it from.
    const auto bare = VXCor2017Preset::initWithData("Bare", empty.finish(empty.dictionary({})));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->effects().empty());
}

// Each case pairs damaged data with a piece of text that the error must contain, so a refusal for
// the wrong reason fails as well.
TEST(Cor2017Reader, RefusesDamagedArchivesWithAReason) {
    const ns::Data good = exposurePreset(75);
    // The truncated case takes its length from this data and would prove nothing if it were empty.
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* name;
        ns::Data data;
        const char* says;
    };
    std::vector<Case> cases;
    // Keeps the first two thirds, for example 600 of 900 bytes, so the beginning still looks like
    // an archive while the end is gone.
    cases.push_back({"truncated", ns::Data(good.begin(), good.begin() + long(good.size() * 2 / 3)), "cannot be read"});
    // Only the opening letters of a binary property list, without version or contents.
    cases.push_back({"not an archive", ns::Data{'b', 'p', 'l', 'i', 's', 't'}, "cannot be read"});
    {
        Cor2017PresetWriter w;
        // A foreign object where a parameter belongs is refused, and the message has to name its
        // class. A plain string in that place, as in the test above, is merely left out.
        cases.push_back({"another class",
                         w.preset({{"VEXAExposureEffect", {{"Exposure", w.object("NSURL", {{"NS.relative", w.add(std::string("file:///etc"))}})}}}}),
                         "NSURL"});
    }
    {
        // A fresh writer for each case: object numbers count within one writer's table, so a
        // shared one would shift them.
        Cor2017PresetWriter w;
        // The writer's table holds a handful of objects, so number 9999 lies far beyond its end.
        const auto root = w.dictionary({{VXPresetParametersKey, Cor2017PresetWriter::uid(9999)}});
        cases.push_back({"a reference out of range", w.finish(root), "reference to object 9999"});
    }
    {
        // A dictionary that holds itself.
        Cor2017PresetWriter w;
        // Must be added before the number is taken below, as it occupies a place in the table
        // itself.
        const auto key = w.add(std::string(VXPresetParametersKey));
        w.dictionary({});  // the class entry first, so the next object's number is known
        // The table's size is the number that the next added object will get. Nothing may be added
        // between this line and the next, or the reference would point at something else.
        const auto self = Cor2017PresetWriter::uid(int64_t(w.objects().size()));
        // Built from its raw key and value lists, because the reference to itself has to be in
        // place before the dictionary exists.
        const auto root = w.object("NSDictionary", {{"NS.keys", ns::Array{key}}, {"NS.objects", ns::Array{self}}});
        cases.push_back({"a cycle", w.finish(root), "contains itself"});
    }
    for (const auto& c : cases) {
        ns::Error error;
        EXPECT_FALSE(VXCor2017Preset::initWithData("Damaged", c.data, &error)) << c.name;
        // Looks for part of the message, so the wording around it can change freely.
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.name << ": " << error.message;
    }
    ns::Error error;
    EXPECT_FALSE(VXCor2017Preset::initWithPath("/nonexistent/Gone.map", &error));
    // For a missing file only the presence of a reason is checked, not its text.
    EXPECT_FALSE(error.message.empty());
}

// Adds to the engine document the shipped workspaces and effect map, and an alert presenter that
// answers from answer_, so the service's questions can run without a user.
class PresetMigration : public apptest::EngineDocument {
protected:
    void SetUp() override {
        apptest::EngineDocument::SetUp();
        // A skip or fatal failure in the base returns only from the base's SetUp, so it has to be
        // asked for before going on with a half-made document.
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path source = fs::path(VX_SOURCE_DIR) / "Resources";
        fs::copy(source / "BundleWorkspaces", folders_.resources() / "BundleWorkspaces",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The shipped-table checks and the real imports read this map; the table-driven cases pass
        // their own.
        fs::copy_file(source / "Cor2017EffectsMap.plist", folders_.resources() / "Cor2017EffectsMap.plist",
                      fs::copy_options::overwrite_existing);
        // Keeps the presenter that was in place so that TearDown can put it back.
        previous_ = ns::setAlertPresenter(alerts_);
    }
    // The presenters go before the base is torn down. The scripted one holds a pointer to this
    // fixture and must not stay installed after it.
    void TearDown() override {
        ns::setAlertPresenter(previous_);
        ns::setOpenPanelPresenter(nullptr);
        apptest::EngineDocument::TearDown();
    }
    // The previous version's preset folder of one edition ("", "na", "basic").
    fs::path oldFolder(const std::string& edition) const {
        // The edition is joined straight onto the name, so the empty string gives the plain
        // edition's folder.
        return folders_.dataHome() / ("QUARNEL.com.quarnel.corvanehdr2017" + edition) / "Presets";
    }
    // Asks the service afresh at each call, so it can be used before and after an import. Gives
    // null when no preset has the name, and the first when several do.
    static std::shared_ptr<VXPreset> presetNamed(const std::string& name) {
        for (const auto& p : VXPresetService::allPresets())
            if (p->name() == name) return p;
        return nullptr;
    }
    // Sorted, so that two lists compare equal whatever order the service returns; equal names are
    // kept and would show as a difference in length.
    static std::vector<std::string> presetNames() {
        std::vector<std::string> out;
        for (const auto& p : VXPresetService::allPresets()) out.push_back(p->name());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The exposure that installing the preset gives the document.
    std::optional<double> installedExposure(const std::shared_ptr<VXPreset>& preset) {
        // Reads the first exposure layer it meets, so a test must take away its own exposure
        // layers before relying on the result.
        VXPresetHelpers::installBatchLayersCreatedWithPreset(preset, nullptr, processor_);
        for (const auto& layer : processor_->activeLayer()->subLayers())
            if (const auto p = exposureOf(layer); p && layer->identifier() == "ExposureAdjustmentLayer") return p->value();
        return std::nullopt;
    }

    // Read at the moment an alert is presented, so assigning it between two calls changes the next
    // reply.
    int answer_ = ns::AlertFirstButtonReturn;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts_ =
        std::make_shared<ns::ScriptedAlertPresenter>([this](const ns::Alert&) { return answer_; });
    std::shared_ptr<ns::AlertPresenter> previous_;
};

// Chooses the given paths, or cancels when there are none.
struct ScriptedOpenPanel : ns::OpenPanelPresenter {
    // Left empty it stands for Cancel; the test can fill it after the presenter is installed.
    std::vector<std::string> choice;
    std::vector<ns::OpenPanel> shown;
    int present(ns::OpenPanel& panel) override {
        // Copied before the paths are filled in, so the stored panel shows what the service asked
        // for and not the scripted answer.
        shown.push_back(panel);
        panel.paths = choice;
        return choice.empty() ? ns::ModalResponseCancel : ns::ModalResponseOK;
    }
};

TEST_F(PresetMigration, TheEffectMapMapsValuesCurvesAndAbsentParameters) {
    // The layer is kept in a variable because the effect reference below points into it.
    const auto exposureLayer = addExposure(0);
    const auto parameter = exposureOf(exposureLayer);
    ASSERT_TRUE(parameter);
    const auto& effect = *exposureLayer->effects()->front();
    Cor2017PresetWriter w;
    const auto rgb = w.toneCurve({{0, 0}, {0.5, 0.6}, {1, 1}}, 1);
    // "Flat" has the range 5 … 5, so its width is 0 and no position within it can be computed. The
    // curve cell holds the RGB channel alone.
    const auto preset = VXCor2017Preset::initWithData(
        "Look", w.preset({{"OldExposure", {{"Exp", w.parameter("Exp", 75, 0, 100)}, {"Flat", w.parameter("Flat", 3, 5, 5)}}},
                          {"OldCurves", {{"VXToneCurveCell_ToneCurve", w.toneCurveCell({rgb})}}}}));
    ASSERT_TRUE(preset);
    // Builds a one-entry map in the shape of the shipped one: today's effect at the top, the old
    // effect's name inside, and the given rule under today's parameter name.
    const auto table = [&](const char* oldEffect, ns::Dictionary entry) {
        return ns::Dictionary{{effect.identifier(), ns::Dictionary{{"cor2017EffectID", std::string(oldEffect)},
                                                                {"parameters", ns::Dictionary{{"Exposure", entry}}}}}};
    };
    struct Case {
        const char* name;
        ns::Dictionary table;
        double expected;
    } cases[] = {
        {"75 of 0 … 100 onto -1 … 1", table("OldExposure", {{"cor2017ParamID", "Exp"}, {"newMin", -1}, {"newMax", 1}}), 0.5},
        {"absent: 20 of 0 … 100 onto 0 … 1",
         table("OldExposure", {{"cor2017ParamID", "Missing"}, {"c17Def", 20}, {"c17Min", 0}, {"c17Max", 100}, {"newMin", 0}, {"newMax", 1}}),
         0.2},
        {"not in the table: the default", ns::Dictionary(), parameter->defaultValue()},
    };
    for (const auto& c : cases) {
        // The parameter is shared by the cases, so it is reset each time; in the first two, a
        // value left at 0.75 would differ from the expected one.
        parameter->setValue(0.75);
        VXCor2017EffectsMap::updateEffect(effect, *parameter, *preset, c.table);
        // First case: 75 of 0 … 100 is 0.75 of the way, and -1 + 0.75 × 2 = 0.5. Second: the old
        // preset lacks the parameter, so the rule's default 20 is placed in the rule's own old
        // range, giving 0.2.
        EXPECT_NEAR(parameter->value(), c.expected, 1e-6) << c.name;
    }
    // An old range of no width leaves the value as it is.
    parameter->setValue(0.75);
    VXCor2017EffectsMap::updateEffect(effect, *parameter, *preset, table("OldExposure", {{"cor2017ParamID", "Flat"}}));
    EXPECT_DOUBLE_EQ(parameter->value(), 0.75);
    // A curve becomes the parameter's list of numbers, of type 1; the value is not touched.
    VXCor2017EffectsMap::updateEffect(effect, *parameter, *preset, table("OldCurves", {{"cor2017ParamID", "RGB"}}));
    EXPECT_DOUBLE_EQ(parameter->value(), 0.75);
    EXPECT_EQ(parameter->optionalDataType(), uint64_t(VXParameterOptionalDataNumbers));
    ASSERT_TRUE(parameter->optionalData());
    // The numbers pass through in the reader's layout, power first and then the points, without
    // being scaled to a new range.
    EXPECT_EQ(*parameter->optionalData(), ns::Value(ns::Array{1.0, 0.0, 0.0, 0.5, 0.6, 1.0, 1.0}));

    // The shipped table feeds the curve effect's four channels.
    const ns::Dictionary& shipped = VXCor2017EffectsMap::map();
    const ns::Value* curves = ns::find(shipped, "VEXACurveEffect");
    // An ASSERT, since the dictionary is dereferenced on the next line.
    ASSERT_TRUE(curves && curves->asDictionary());
    const ns::Value* channels = ns::find(*curves->asDictionary(), "parameters");
    ASSERT_TRUE(channels && channels->asDictionary());
    for (const char* channel : {"RGB", "R", "G", "B"}) EXPECT_TRUE(ns::find(*channels->asDictionary(), channel)) << channel;
}

TEST_F(PresetMigration, TheLaunchQuestionIsAskedOnceAndImportsOnConsent) {
    // Where 80 of the old 0 … 100 lands on today's exposure range.
    const auto probe = addExposure(0);
    // Read from the live parameter so the test holds for whatever range it has; a range of -1 … 1,
    // say, would give -1 + 0.8 × 2 = 0.6.
    const double expected = exposureOf(probe)->minValue() + 0.8 * (exposureOf(probe)->maxValue() - exposureOf(probe)->minValue());
    // Taken out again so that installedExposure cannot mistake the probe for the layer made from
    // the preset.
    processor_->activeLayer()->removeLayer(probe);
    writeBytes(oldFolder("") / "Sunset.map", exposurePreset(80));
    writeBytes(oldFolder("na") / "old" / "Dawn.map", exposurePreset(30));
    writeBytes(oldFolder("basic") / "notes.txt", ns::Data{'x'});
    // The two presets come from different editions, one of them in a subfolder. The text file in
    // the third folder does not count.
    ASSERT_EQ(Service::newPresetsToImport().size(), 2u);

    answer_ = ns::AlertFirstButtonReturn;  // Cancel
    Service::migrateIfNeeded();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0].messageText,
              "We’ve found custom presets in Corvane HDR 2017, would you like to import them?");
    // The order gives the answers their meaning: the first button cancels and the second imports.
    EXPECT_EQ(alerts_->shown[0].buttons, (std::vector<std::string>{"Cancel", "Import"}));
    EXPECT_FALSE(presetNamed("Sunset"));
    // Set although the answer was Cancel, and this is what keeps the next call quiet.
    EXPECT_TRUE(Service::migrationAlertWasShown());
    // Consent is now on offer, so a question wrongly asked again would also import the presets.
    answer_ = ns::AlertSecondButtonReturn;
    Service::migrateIfNeeded();
    EXPECT_EQ(alerts_->shown.size(), 1u) << "never asked again after Cancel";

    // Import: both presets, their paths recorded; the exposure is mapped onto today's range.
    Service::migrate();
    // migrate() goes ahead although the alert was already shown once; the count rises from 1 to 2.
    ASSERT_EQ(alerts_->shown.size(), 2u);
    const auto sunset = presetNamed("Sunset");
    ASSERT_TRUE(sunset);
    EXPECT_TRUE(presetNamed("Dawn"));
    EXPECT_EQ(Service::lastImportedPaths().size(), 2u);
    // Sunset.map is still in its folder, as it is imported again below, so the list is not empty
    // for want of files: recorded paths no longer count as new.
    EXPECT_TRUE(Service::newPresetsToImport().empty());
    const auto exposure = installedExposure(sunset);
    ASSERT_TRUE(exposure);
    EXPECT_NEAR(*exposure, expected, 1e-4);

    // The same file again gives a numbered second preset.
    Service::doMigrationWithPaths({(oldFolder("") / "Sunset.map").string()});
    // Paths given directly are imported even when already recorded, and the taken name gets a
    // number.
    EXPECT_TRUE(presetNamed("Sunset 2"));
    // The repeated path is recorded once more, giving three entries for two files.
    EXPECT_EQ(Service::lastImportedPaths().size(), 3u);
}

TEST_F(PresetMigration, ThePresetDialogImportsPreviousAndCurrentPresetsUnderAFolder) {
    // Shared with the installed presenter, so the choice made further down takes effect without
    // installing it again.
    auto panel = std::make_shared<ScriptedOpenPanel>();
    ns::setOpenPanelPresenter(panel);
    Service::showOpenDialogAndDoMigration();  // cancelled: nothing
    ASSERT_EQ(panel->shown.size(), 1u);
    // Directories have to be allowed because the import below chooses a folder rather than the
    // files in it.
    EXPECT_TRUE(panel->shown[0].allowsMultipleSelection && panel->shown[0].canChooseDirectories);
    EXPECT_EQ(panel->shown[0].allowedFileTypes, (std::vector<std::string>{"map", "vrp"}));

    // A current-format preset to bring along: made, copied out, then deleted.
    addExposure(40);
    // Saves the active layer with the exposure just added, which gives the service a preset in its
    // own current format.
    ASSERT_TRUE(VXPresetHelpers::createPresetWithName("Current", processor_->activeLayer()));
    const auto current = presetNamed("Current");
    ASSERT_TRUE(current);
    vxtest::TempDir dir;
    fs::create_directories(dir / "Mixed");
    // Done before the delete, as it reads from the preset's own path. The recursive option lets
    // the copy work whether that path is a file or a folder.
    fs::copy(current->path(), dir / "Mixed" / "Current.vrp", fs::copy_options::recursive);
    VXPresetService::deletePreset(current);
    // Makes sure the name is free, so that finding it again later can only be the import's doing.
    ASSERT_FALSE(presetNamed("Current"));
    writeBytes(dir / "Mixed" / "deep" / "Old.map", exposurePreset(10));

    panel->choice = {(dir / "Mixed").string()};
    Service::showOpenDialogAndDoMigration();
    EXPECT_TRUE(presetNamed("Old"));
    EXPECT_TRUE(presetNamed("Current"));
    // Both presets arrive, but only the previous-version file is recorded; the current-format one
    // leaves no path here.
    EXPECT_EQ(Service::lastImportedPaths(), std::vector<std::string>{(dir / "Mixed" / "deep" / "Old.map").string()});
}

TEST_F(PresetMigration, PacksImportIntoTheirGroupOnceAndRefuseUnsafeEntries) {
    vxtest::TempDir dir;
    // Writes the entries as a zip under the given name and returns its URL. The name matters,
    // because a pack without a group name is called after its file.
    const auto packWith = [&](const std::string& name, std::vector<vxtest::ZipEntry> entries) {
        const fs::path p = dir / name;
        vxtest::writeZip(p, entries);
        return ns::URL::fileURLWithPath(p.string());
    };
    const auto mapBytes = [](float v) {
        const ns::Data d = exposurePreset(v);
        return std::string(d.begin(), d.end());
    };
    // An empty dictionary gives a valid information file without a group name, the case of the
    // second pack below.
    const auto infoWith = [](const ns::Dictionary& d) {
        const auto data = ns::PropertyListSerialization::dataWithPropertyList(d);
        return std::string(data->begin(), data->end());
    };
    const fs::path presets = VXPresetGroup::containerPresetsFolder();
    // Counts what imports have left in the temporary folder, by the prefix of their working
    // folders.
    const auto leftovers = [] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(ns::FileManager::privateTemporaryDirectory()))
            n += e.path().filename().string().starts_with("vxcorpack-");
        return n;
    };

    // Named by its information file; the presets at any depth.
    const auto named = packWith("Sea.Set.vxcorpack", {{"PresetsInfo.plist", infoWith({{"GroupName", "Sea Views"}})},
                                                     {"icon@2x.png", "png"},
                                                     {"inner/Wave.map", mapBytes(60)}});
    EXPECT_TRUE(Service::addPresetPackWithContentOfURL(named));
    // A file that is no preset comes along into the group's folder, which is named after the
    // information file and not after "Sea.Set".
    EXPECT_TRUE(fs::exists(presets / "Sea Views" / "icon@2x.png"));
    const auto wave = presetNamed("Wave");
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->groupIdentifier(), "Sea Views");
    // Taken after the first import: a repeated pack must add nothing, not even a numbered "Wave 2"
    // such as a repeated single file gives.
    const auto before = presetNames();
    EXPECT_TRUE(Service::addPresetPackWithContentOfURL(named)) << "a second import answers success";
    EXPECT_EQ(presetNames(), before) << "and imports nothing";

    // Without a group name: the name cut at its first dot, written into the group's file so
    // that the chooser lists it.
    const auto unnamed = packWith("Tide.Set.vxcorpack", {{"PresetsInfo.plist", infoWith({})}, {"Low.map", mapBytes(20)}});
    // Cutting at the last dot would give "Tide.Set" instead of "Tide".
    EXPECT_TRUE(Service::addPresetPackWithContentOfURL(unnamed));
    // The pack's own file had no such key, so finding it here shows that the import wrote it.
    EXPECT_EQ(vxtest::readPlist(presets / "Tide" / "PresetsInfo.plist").at("GroupName").stringValue(), "Tide");
    EXPECT_TRUE(VXPresetGroup::groupWithId("Tide") || presetNamed("Low"));
    EXPECT_TRUE(presetNamed("Low"));

    // Entries that would leave the folder, links, or no usable name: refused, nothing made.
    EXPECT_FALSE(Service::addPresetPackWithContentOfURL(packWith("Up.vxcorpack", {{"../Escape.map", mapBytes(1)}})));
    EXPECT_FALSE(Service::addPresetPackWithContentOfURL(packWith("Abs.vxcorpack", {{"/tmp/Abs.map", mapBytes(1)}})));
    // The third field marks the entry as a link, and its contents are then the link's target.
    EXPECT_FALSE(Service::addPresetPackWithContentOfURL(packWith("Link.vxcorpack", {{"Link.map", "/etc/passwd", true}})));
    // Cut at its first dot this name leaves an empty string, so there is nothing to call the
    // group.
    EXPECT_FALSE(Service::addPresetPackWithContentOfURL(packWith(".vxcorpack", {{"Nameless.map", mapBytes(1)}})));
    EXPECT_FALSE(fs::exists(presets / "Up") || fs::exists(presets / "Abs") || fs::exists(presets / "Link"));
    EXPECT_FALSE(presetNamed("Escape") || presetNamed("Nameless"));
    // Taken after both successful and refused imports, so an early return that skips the cleanup
    // would show.
    EXPECT_EQ(leftovers(), 0) << "every import's private folder is removed";
}

TEST_F(PresetMigration, ThePackDialogTellsItsKindsApartExactlyAndReportsTheResult) {
    vxtest::TempDir dir;
    // Made once in a lambda called on the spot and used as the contents of both packs.
    const std::string exposure = [] {
        const ns::Data d = exposurePreset(50);
        return std::string(d.begin(), d.end());
    }();
    vxtest::writeZip(dir / "Capital.VXCORPACK", {{"Shout.map", exposure}});
    vxtest::writeZip(dir / "Harbour.vxcorpack", {{"Mast.map", exposure}});
    auto panel = std::make_shared<ScriptedOpenPanel>();
    ns::setOpenPanelPresenter(panel);
    int added = 0;
    // Counts over the whole test and is not reset: the later waits are for 1 and then 2.
    const auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        VXPresetPackDidAddNotification, nullptr, [&](const ns::Notification&) { ++added; });

    panel->choice = {(dir / "Capital.VXCORPACK").string()};
    Service::showPresetPakOpenDialogAndDoMigration();
    // Lets queued work run first; without it the zero below could mean only that the notification
    // had not yet been delivered.
    ns::RunLoop::main().runUntilIdle();
    // Unlike the preset dialog, this one takes a single file.
    EXPECT_FALSE(panel->shown.back().canChooseDirectories || panel->shown.back().allowsMultipleSelection);
    // An extension in capitals is not taken for a pack. Not even the notification that follows a
    // failed pack is sent.
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(presetNamed("Shout"));

    panel->choice = {(dir / "Harbour.vxcorpack").string()};
    Service::showPresetPakOpenDialogAndDoMigration();
    // The result arrives through the run loop, so the loop is turned until the count changes, for
    // at most 60 seconds.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return added == 1; }, std::chrono::seconds(60)));
    EXPECT_TRUE(presetNamed("Mast"));
    ASSERT_FALSE(alerts_->shown.empty());
    // The message names the pack by its file name without the extension.
    EXPECT_EQ(alerts_->shown.back().messageText, "'Harbour' has been successfully added.");
    EXPECT_EQ(alerts_->shown.back().informativeText, "You can access these presets from the presets window.");

    // A damaged pack says so, and the notification still follows.
    vxtest::writeText(dir / "Broken.vxcorpack", "not a zip");
    // Calls the pack import directly, without the dialog, with a file whose extension is right and
    // whose contents are not a zip.
    Service::doMigrationPresetPackWithPath(ns::URL::fileURLWithPath((dir / "Broken.vxcorpack").string()));
    // The count rises for the failed pack too, so an observer cannot take the notification alone
    // as a sign of success.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return added == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(alerts_->shown.back().messageText, "Oops. Something went wrong.");
    EXPECT_NE(alerts_->shown.back().informativeText.find("support@quarnel.example."), std::string::npos);
}

}  // namespace
