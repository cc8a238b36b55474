// The preset layers builder against the shipped effect catalogue: which catalogue road each stored
// layer takes, how stored values meet the sliders' mappers, and where file-backed data points.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestData.h"

#include "Classes/Application/UserStories/Presets/VXLayerManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXDCPHelper.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

namespace fs = std::filesystem;

// The shipped catalogue, with a mapper on every white-balance slider (x2 to the slider, +1 from
// it) so that the order of the two conversions shows in the value.
class MappedCatalogue : public VXIPEffectsProvider {
public:
    using VXIPEffectsProvider::makeAdjustmentLayerWithIdentifier;
    // The using-declaration above keeps the base's other overloads callable here; without it this
    // override would hide the one-argument form that firstParameter calls.
    std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifier(const std::string& identifier,
                                                                 const std::optional<Layers>& subLayers,
                                                                 const std::shared_ptr<VXIPLayer>& superlayer,
                                                                 const std::shared_ptr<VXIPLayer>& duplicate) override {
        // The check is on the optional being set, not on its contents, so a list that is present
        // but empty is recorded too.
        if (subLayers) subLayerRoads.push_back(identifier);
        // The base has to be named in the call: unqualified, these four arguments would select
        // this override again and recurse without end.
        auto layer = VXIPEffectsProvider::makeAdjustmentLayerWithIdentifier(identifier, subLayers, superlayer, duplicate);
        // Doubling and adding one do not commute: 3 doubled and then raised is 7, raised and then
        // doubled it is 8. Other layers get no mapper here, so the exposure layer can serve as the
        // unmapped counterpart.
        if (layer && identifier == "WhiteBalanceAdjustmentLayer" && layer->effects())
            for (const auto& e : *layer->effects())
                for (const auto& p : e->parameters().value_or(VXIPEffect::Parameters{}))
                    p->setValueMapper([](bool toSlider, double v) { return toSlider ? v * 2 : v + 1; });
        return layer;
    }
    // Grows in call order while the fixture lives. gtest builds a new fixture for each test, so
    // every test starts with an empty list.
    std::vector<std::string> subLayerRoads;
};

// Plists and profile container are laid out under folders_. The one catalogue_ is both handed to
// the builder and asked for the identifiers that the stored presets must use to match.
class PresetLayersBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path source = fs::path(VX_SOURCE_DIR) / "Resources";
        fs::create_directories(folders_.resources());
        // copy_file neither creates the target folder nor replaces an existing file by default,
        // hence the create_directories above and the overwrite option.
        for (const char* f : {"EffectsInfo.plist", "BlendModeInfo.plist", "Info.plist"})
            fs::copy_file(source / f, folders_.resources() / f, fs::copy_options::overwrite_existing);
        fs::create_directories(folders_.dataHome() / "group.presets-test");
        // The identifier repeats the name of the folder just created, and profiles() builds on the
        // same text; the three have to change together.
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.presets-test");
        // Comes after the container switch, so that the list of user profiles is read from this
        // test's folder. The count of one at the end of the sample test depends on it.
        VXDCPHelper::reloadUserDCPs();
    }
    // gtest calls this before the fixture's members are destroyed, so folders_ still exists during
    // the reload.
    void TearDown() override { VXDCPHelper::reloadUserDCPs(); }

    // Only composes the path; SetUp does not create this folder. The test that writes into it
    // directly does so after the builder has made a first copy there.
    fs::path profiles() const { return folders_.dataHome() / "group.presets-test" / "CameraProfiles"; }
    fs::path file(const std::string& name, const std::string& contents) const {
        const fs::path p = folders_.root() / "in" / name;
        fs::create_directories(p.parent_path());
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }
    // The first parameter of the layer's first effect, its identifier and the effect's.
    static std::pair<std::string, std::string> firstParameter(MappedCatalogue& c, const std::string& layerId) {
        // Precondition: the layer exists and its first effect has at least one parameter with an
        // identifier, since nothing is checked on the way.
        const auto layer = c.makeAdjustmentLayerWithIdentifier(layerId);
        const auto& e = layer->effects()->front();
        // The pair holds its own strings, so the result stays valid after the layer is released.
        return {e->idForPreset(), *e->parameters()->front()->identifier()};
    }
    // The effect's identifier is passed apart from the layer's, so a white-balance layer can carry
    // an entry stored under the raw effect's name. The dictionary given as stored becomes the
    // whole record of that one parameter.
    static ns::Dictionary oneLayer(const std::string& layerId, const std::string& effectId, const std::string& param,
                                   const ns::Dictionary& stored) {
        return {{"AdjustmentLayers",
                 ns::Array{ns::Dictionary{{"Identifier", layerId},
                                          {"Effects", ns::Array{ns::Dictionary{
                                                          {"Identifier", effectId},
                                                          {"Parameters", ns::Dictionary{{param, stored}}}}}}}}}};
    }
    static std::shared_ptr<VXIPParameter> parameterOf(const VXLayerManager::Layers& layers, const std::string& id) {
        // Insists on exactly one layer, so a surplus layer from the builder shows up as a null
        // result just as a missing one does.
        if (layers.size() != 1 || !layers[0]->effects()) return nullptr;
        // An effect without a parameter list counts as one with an empty list. A parameter without
        // an identifier compares unequal and is passed over.
        for (const auto& p : layers[0]->effects()->front()->parameters().value_or(VXIPEffect::Parameters{}))
            if (p->identifier() == id) return p;
        return nullptr;
    }

    // Declared before catalogue_, hence constructed first and destroyed last.
    vxtest::ScopedUserFolders folders_;
    MappedCatalogue catalogue_;
};

TEST_F(PresetLayersBuilder, LayersTakeTheirCatalogueRoadAndStoredSettings) {
    // A preset without the layer list and one with an empty list both give no layers.
    EXPECT_TRUE(VXLayerManager::createLayersWithPresetDict({}, std::nullopt, nullptr, false, catalogue_).empty());
    EXPECT_TRUE(VXLayerManager::createLayersWithPresetDict({{"AdjustmentLayers", ns::Array{}}}, std::nullopt, nullptr,
                                                           false, catalogue_)
                    .empty());
    // The first entry has "Sublayers" but no settings, the second has settings but no "Sublayers";
    // each therefore also shows what the builder does when the other's keys are absent.
    const ns::Dictionary preset{
        {"AdjustmentLayers",
         ns::Array{ns::Dictionary{{"Identifier", "ExposureAdjustmentLayer"}, {"Sublayers", ns::Dictionary{}}},
                   ns::Dictionary{{"Identifier", "WhiteBalanceAdjustmentLayer"},
                                  {"Enabled", false},
                                  {"Amount", 0.25},
                                  {"BlendModeIdentifier", "Multiply"}}}}};
    const auto layers = VXLayerManager::createLayersWithPresetDict(preset, std::nullopt, nullptr, false, catalogue_);
    ASSERT_EQ(layers.size(), 2u);
    // An empty "Sublayers" still goes the sub-layer road, with nothing in it.
    EXPECT_EQ(catalogue_.subLayerRoads, std::vector<std::string>{"ExposureAdjustmentLayer"});
    // The layers come out in the order of the preset's list, which the indexes below rely on.
    EXPECT_EQ(layers[0]->identifier(), "ExposureAdjustmentLayer");
    EXPECT_TRUE(layers[0]->subLayers().empty());
    // Its entry stores no "Enabled", so a missing flag has to read as enabled.
    EXPECT_TRUE(layers[0]->isEnabled());
    EXPECT_FALSE(layers[1]->isEnabled());
    EXPECT_DOUBLE_EQ(layers[1]->amount(), 0.25);
    ASSERT_TRUE(layers[1]->blendMode());
    EXPECT_EQ(layers[1]->blendMode()->identifier(), "Multiply");
}

TEST_F(PresetLayersBuilder, RawEntriesPassTheRawMapperBeforeTheSlidersOwn) {
    const auto [effect, param] = firstParameter(catalogue_, "WhiteBalanceAdjustmentLayer");
    // Pins the catalogue's own name, because the raw name below is a fixed counterpart to it and
    // the cases would mean nothing for another effect.
    ASSERT_EQ(effect, "VEXAWhiteBalanceEffect");
    const std::string raw = "VEXARawWhiteBalanceEffect";
    struct Case {
        std::string effectId;
        ns::Dictionary stored;
        double expected;
    } cases[] = {
        {raw, {{"Value", 3.0}}, 3.0 * 2 + 1},      // to the slider through the raw mapper, back through its own
        {effect, {{"Value", 3.0}}, 3.0 + 1},       // stored plainly: only its own mapper
        {effect, {}, 0.0 + 1},                      // no value reads as 0
    };
    for (const auto& c : cases) {
        const auto layers = VXLayerManager::createLayersWithPresetDict(
            oneLayer("WhiteBalanceAdjustmentLayer", c.effectId, param, c.stored), std::nullopt, nullptr, false, catalogue_);
        // Found in the layer's first effect even when the entry was stored under the raw name: the
        // builder has to match raw entries to the ordinary effect.
        const auto p = parameterOf(layers, param);
        ASSERT_TRUE(p) << c.effectId;
        // The raw case must give 7: 3 is doubled to 6, then raised. Swapped mappers would give 8,
        // a skipped raw mapper 4. With nothing stored the result is 1, so the slider's mapper runs
        // on the assumed 0 as well.
        EXPECT_DOUBLE_EQ(p->value(), c.expected) << c.effectId;
        // Holds for the case without a stored value too: the entry alone sets the mark.
        EXPECT_TRUE(p->fillFromPreset());
    }
    // A parameter without a mapper takes the stored value, 0 when none is stored.
    const auto [exposureEffect, exposure] = firstParameter(catalogue_, "ExposureAdjustmentLayer");
    const auto plain = VXLayerManager::createLayersWithPresetDict(
        oneLayer("ExposureAdjustmentLayer", exposureEffect, exposure, {{"OptionalDataType", int64_t(0)}}), std::nullopt,
        nullptr, false, catalogue_);
    ASSERT_TRUE(parameterOf(plain, exposure));
    EXPECT_DOUBLE_EQ(parameterOf(plain, exposure)->value(), 0.0);
}

TEST_F(PresetLayersBuilder, FileResourcesPointAtTheCachedFilesAndProfilesGoToTheUserFolder) {
    // The exposure parameter is merely a carrier here; the file data is what the test looks at.
    const auto [effect, param] = firstParameter(catalogue_, "ExposureAdjustmentLayer");
    // The contents matter as well as the name: the name clash further down is between this text
    // and different text under the same file name.
    const fs::path profile = file("look.DCP", "profile A");
    const fs::path lut = file("look.dcp.cube", "lut");
    // Listed below under the profile's key with "_tumb" appended. Thumbnail mode is expected to
    // find it by that exact spelling.
    const fs::path reduced = file("small.jpeg", "thumb");
    // Maps the path stored in a preset to the file that now holds the data. The profile is listed
    // under two keys, so it can also be tried as type 4.
    const ns::Dictionary resources{{"/old/profile", profile.string()},
                                   {"/old/lut", lut.string()},
                                   {"/old/as-profile", profile.string()},
                                   {"/old/profile_tumb", reduced.string()}};
    // "Extra" plays no part in finding the file; it is there to show that entries the builder does
    // not use survive.
    auto record = [](const std::string& key, const std::string& original) {
        return ns::Dictionary{{VXParameterOptionalDataPathKey, key}, {VXParameterOptionalDataOrigFileNameKey, original},
                              {"Extra", int64_t(7)}};
    };
    // Uses EXPECT with null checks because gtest's ASSERT macros return without a value and cannot
    // stand in a lambda that returns one. After a failure it hands back an empty value.
    auto build = [&](uint64_t type, const ns::Value& data, bool thumbnail) {
        const auto layers = VXLayerManager::createLayersWithPresetDict(
            oneLayer("ExposureAdjustmentLayer", effect, param,
                     {{"Value", 1.0}, {"OptionalDataType", int64_t(type)}, {"OptionalData", data}}),
            resources, nullptr, thumbnail, catalogue_);
        const auto p = parameterOf(layers, param);
        EXPECT_TRUE(p && p->optionalData());
        EXPECT_EQ(p ? p->optionalDataType() : 0, type);
        return p && p->optionalData() ? *p->optionalData() : ns::Value();
    };
    // Gives an empty string when the value is no dictionary or has no path, so a wrong shape fails
    // the comparison rather than dereferencing null.
    auto pathIn = [](const ns::Value& v) {
        const auto* d = v.asDictionary();
        const auto* p = d ? ns::find(*d, VXParameterOptionalDataPathKey) : nullptr;
        return p ? p->stringValue() : std::string();
    };

    // A key the resources lack keeps the stored data.
    EXPECT_EQ(build(4, ns::Value("/old/missing"), false).stringValue(), "/old/missing");
    // Type 4 stores a bare path and type 5 a record holding one, so the fallback is checked in
    // both shapes.
    EXPECT_EQ(pathIn(build(5, record("/old/missing", "x.dcp"), false)), "/old/missing");
    // A type-4 file is used where it is, even a profile: never copied to the user's profiles.
    EXPECT_EQ(build(4, ns::Value("/old/lut"), false).stringValue(), lut.string());
    // The stored type decides, not the extension: the same file is copied below when it comes as
    // type 5.
    EXPECT_EQ(build(4, ns::Value("/old/as-profile"), false).stringValue(), profile.string());
    EXPECT_FALSE(fs::exists(profiles() / "Portrait.dcp"));
    // Thumbnail mode takes the reduced copy and copies nothing.
    EXPECT_EQ(pathIn(build(5, record("/old/profile", "Portrait.dcp"), true)), reduced.string());
    EXPECT_FALSE(fs::exists(profiles() / "Portrait.dcp"));
    // A type-5 profile (extension in capitals) is copied under the plain last component of its
    // stored name; the rest of the record comes along.
    const ns::Value copied = build(5, record("/old/profile", "../../elsewhere/Portrait.dcp"), false);
    // The "../../elsewhere/" part must be dropped, or the stored name could steer the copy out of
    // the profiles folder.
    EXPECT_EQ(pathIn(copied), (profiles() / "Portrait.dcp").string());
    EXPECT_EQ(ns::find(*copied.asDictionary(), "Extra")->integerValue(), 7);
    // Another profile of that name is the user's own: the preset's goes beside it.
    std::ofstream(profiles() / "Portrait.dcp", std::ios::trunc) << "the user's own";
    // Portrait.dcp no longer matches the incoming "profile A", so the number goes in before the
    // extension. The last check of this test builds on the file left here.
    EXPECT_EQ(pathIn(build(5, record("/old/profile", "Portrait.dcp"), false)), (profiles() / "Portrait 2.dcp").string());
    // Reads the file back, since the returned path alone would not show whether the original had
    // been overwritten on the way.
    std::ifstream own(profiles() / "Portrait.dcp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the user's own");
    // The same profile again replaces its own copy rather than piling up numbers.
    EXPECT_EQ(pathIn(build(5, record("/old/profile", "Portrait.dcp"), false)), (profiles() / "Portrait 2.dcp").string());
}

TEST_F(PresetLayersBuilder, ShippedProfileFromTheSamplesIsCopiedOnce) {
    VX_REQUIRE_TESTDATA(dcp, "dcp/NIKON D800.dcp");
    const auto [effect, param] = firstParameter(catalogue_, "ExposureAdjustmentLayer");
    // "/k" is an arbitrary key; it only has to agree with the one in the resources dictionary
    // below.
    const ns::Dictionary preset = oneLayer(
        "ExposureAdjustmentLayer", effect, param,
        {{"OptionalDataType", int64_t(5)},
         {"OptionalData", ns::Dictionary{{VXParameterOptionalDataPathKey, "/k"},
                                         {VXParameterOptionalDataOrigFileNameKey, "NIKON D800.dcp"}}}});
    // The returned layers are dropped because the files left behind are the result. The second
    // pass meets the copy made by the first.
    for (int i = 0; i < 2; ++i)
        VXLayerManager::createLayersWithPresetDict(preset, ns::Dictionary{{"/k", dcp.string()}}, nullptr, false, catalogue_);
    EXPECT_EQ(fs::file_size(profiles() / "NIKON D800.dcp"), fs::file_size(dcp));
    EXPECT_FALSE(fs::exists(profiles() / "NIKON D800 2.dcp"));
    // The test does not reload the helper itself, so the imported profile has to reach its list
    // through the builder's own work.
    ASSERT_EQ(VXDCPHelper::getUserDCPs().size(), 1u);
}

}  // namespace
