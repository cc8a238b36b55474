/*
 * Saves presets, reads them back and compares them, in the two forms they have on disk: a flat
 * property list, and a bundle folder with Contents/preset.vrp and Contents/resources. The table
 * under CachedResources links the two sides: in memory its values are full paths, on disk they are
 * relative, so saving copies the files and rewrites the values, and initWithPath turns them back
 * and leaves out those that point outside the allowed folder. Tests therefore read the stored list
 * directly as well as through a loaded preset. With resources, save() makes a bundle and
 * saveAtFolder() a flat file.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageDestination.h>
#include <Platform/ImageIO/ImageSource.h>

#include "Platform/Foundation/Path.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/tests/support/PresetSupport.h"

using namespace vxtest;

namespace {

class PresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installPresetResources(folders_)) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
    }
    fs::path custom() const { return fs::path(VXPresetGroup::userFolder()); }

    // The identifier doubles as the file name under which save() stores the preset. The table is
    // set on a copy of the layer information, so it takes effect only through setLayersInfo().
    std::shared_ptr<VXPreset> presetWithResources(const std::string& name, const ns::Dictionary& resources) {
        auto preset = VXPreset::initWithDic({{"uuid", "U-" + name}, {"AdjustmentLayers", ns::Array{ns::Dictionary{}}}});
        preset->setIdentifier(name + ".vrp");
        auto info = *preset->layersInfo();
        info["CachedResources"] = resources;
        preset->setLayersInfo(info);
        return preset;
    }

    ScopedUserFolders folders_;
};

// A grey 8-bit RGB JPEG of the size.
void writeJpeg(const fs::path& path, size_t width, size_t height) {
    fs::create_directories(path.parent_path());
    auto image = std::make_shared<imageio::Image>();
    image->width = width;
    image->height = height;
    // Three bytes per pixel without row padding, so the buffer is width * height * 3 bytes, 960000
    // for 800 by 400.
    image->bytesPerRow = width * 3;
    image->pixels.assign(width * height * 3, 120);
    auto destination = imageio::ImageDestination::createWithPath(path.string(), "public.jpeg", 1);
    // ASSERT macros need a void function and return from this helper alone; the calling test goes
    // on.
    ASSERT_TRUE(destination);
    destination->addImage(image);
    ASSERT_TRUE(destination->finalize());
}

}  // namespace

TEST_F(PresetTest, ReadingKeepsTheSixKeys) {
    const auto preset = VXPreset::initWithDic({{"priority", 300}, {"other", "dropped"}, {"AdjustmentLayers", ns::Array{}}});
    // The priority is kept modulo 256: 300 - 256 = 44, and the shortened value is what gets saved.
    EXPECT_EQ(preset->priority(), 44);
    EXPECT_EQ(preset->groupIdentifier(), "Custom");
    // Read from a dictionary, a missing amount becomes 1; a default-constructed preset, checked
    // below, has 0.
    EXPECT_EQ(preset->amount(), 1.0f);
    EXPECT_NE(preset->uuid(), VXPreset::initWithDic({})->uuid());
    const ns::Dictionary written = preset->serialize();
    EXPECT_EQ(written.count("other"), 0u);
    EXPECT_EQ(ns::find(written, "priority")->integerValue(), 44);
    EXPECT_EQ(VXPreset().amount(), 0.0f);
}

TEST_F(PresetTest, EqualityIgnoresCaseAndComposition) {
    const auto make = [](const std::string& uuid, const std::string& identifier) {
        auto p = VXPreset::initWithDic({{"uuid", uuid}});
        p->setIdentifier(identifier);
        return p;
    };
    // One match is enough: the first row agrees in uuid alone, the next two in file name alone,
    // the last in neither. Both comparisons ignore case, and the name also treats the two
    // spellings of é as one.
    const struct {
        const char *uuidA, *idA, *uuidB, *idB;
        bool equal;
    } cases[] = {{"abc-d", "One.vrp", "ABC-D", "Two.vrp", true},
                 {"u1", "Caf\xC3\xA9.vrp", "u2", "Cafe\xCC\x81.vrp", true},  // é composed and decomposed
                 {"u1", "SUNSET.vrp", "u2", "sunset.vrp", true},
                 {"u1", "Sunset.vrp", "u2", "Sunrise.vrp", false}};
    for (const auto& c : cases)
        EXPECT_EQ(make(c.uuidA, c.idA)->isEqualTo(make(c.uuidB, c.idB).get()), c.equal) << c.idA << " " << c.idB;
    EXPECT_TRUE(make("u", "Sunset.vrp")->isAssociatedWithName("SUNSET"));
    EXPECT_TRUE(make("u", "Sunset.vrp")->isAssociatedWithUUID("u"));
    // The uuid lookup is exact here, unlike isEqualTo(), which takes abc-d and ABC-D for the same.
    EXPECT_FALSE(make("u", "Sunset.vrp")->isAssociatedWithUUID("U"));
}

TEST_F(PresetTest, FileFormRoundTripsAndRemovalOfNothingFails) {
    auto preset = VXPreset::initWithDic({{"uuid", "U1"}, {"priority", 3}, {"AdjustmentLayers", ns::Array{ns::Dictionary{{"Identifier", "Tone"}}}}});
    preset->setIdentifier("Sunset.vrp");
    ns::Error error;
    ASSERT_TRUE(preset->save(&error)) << error.message;
    ASSERT_EQ(preset->path(), (custom() / "Sunset.vrp").string());
    const auto read = VXPreset::initWithPath(preset->path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->uuid(), "U1");
    EXPECT_EQ(read->priority(), 3);
    EXPECT_EQ(read->name(), "Sunset");
    EXPECT_EQ(read->layersInfo(), preset->layersInfo());

    // Renaming moves the file: the old path has to be gone, or the folder would hold the preset
    // twice.
    ASSERT_TRUE(read->updateName(std::string("Dusk"), &error)) << error.message;
    EXPECT_FALSE(fs::exists(custom() / "Sunset.vrp"));
    EXPECT_TRUE(fs::exists(custom() / "Dusk.vrp"));

    EXPECT_FALSE(VXPreset::removePresetAtPath((custom() / "Gone.vrp").string(), &error));
    EXPECT_EQ(error, (ns::Error{"Preset", 1002, "The preset is being deleted does not exist"}));
    writeText(custom() / "Broken.vrp", "not a property list");
    EXPECT_FALSE(VXPreset::initWithPath((custom() / "Broken.vrp").string()));
}

TEST_F(PresetTest, BundleCarriesItsResourcesAndReadsThemBackUnderContents) {
    const fs::path outside = folders_.root() / "files";
    // Plain text under a .png name can be copied byte for byte but not decoded as a picture, so no
    // thumbnail can come of it.
    writeText(outside / "look.png", "png bytes");
    writeText(outside / "camera.dcp", "profile");
    writeJpeg(outside / "photo.jpg", 800, 400);
    auto preset = presetWithResources("Look", {{"tex", (outside / "look.png").string()},
                                               {"dcp", (outside / "camera.dcp").string()},
                                               {"photo", (outside / "photo.jpg").string()},
                                               {"missing", (outside / "none.png").string()}});
    ns::Error error;
    ASSERT_TRUE(preset->save(&error)) << error.message;
    const fs::path contents = custom() / "Look.vrp" / "Contents";
    EXPECT_EQ(readText(contents / "resources" / "look.png"), "png bytes");
    EXPECT_EQ(readText(contents / "PkgInfo"), "BNDL????");
    EXPECT_EQ(ns::find(readPlist(contents / "Info.plist"), "CFBundleVersion")->stringValue(), "1");
    // The entry whose file does not exist is not stored, and the added key is the resource's own
    // with _tumb behind it.
    const ns::Dictionary stored = readPlist(contents / "preset.vrp");
    // Only the picture gets a thumbnail: a JPEG at most 200 pixels on its longer side.
    EXPECT_EQ(*ns::find(stored, "CachedResources"),
              ns::Value(ns::Dictionary{{"tex", "/resources/look.png"},
                                       {"dcp", "/resources/camera.dcp"},
                                       {"photo", "/resources/photo.jpg"},
                                       {"photo_tumb", "/resources/photo_tumb.jpeg"}}));
    const fs::path thumb = contents / "resources" / "photo_tumb.jpeg";
    // FF D8 opens a JPEG stream. The longer side, 800, is brought to 200, a factor of 1/4, so 400
    // becomes 100.
    EXPECT_EQ(readText(thumb).substr(0, 2), "\xFF\xD8");
    const auto source = imageio::ImageSource::createWithPath(thumb.string());
    ASSERT_TRUE(source);
    const auto decoded = source->createImage(0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 200u);
    EXPECT_EQ(decoded->height, 100u);
    std::size_t thumbnails = 0;
    for (const auto& e : fs::directory_iterator(contents / "resources"))
        thumbnails += e.path().filename().string().ends_with("_tumb.jpeg");
    EXPECT_EQ(thumbnails, 1u);

    const auto read = VXPreset::initWithPath((custom() / "Look.vrp").string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), "Look.vrp");
    const auto& table = *ns::find(*read->layersInfo(), "CachedResources")->asDictionary();
    // The stored /resources/look.png is resolved against Contents, in spite of its leading slash.
    EXPECT_EQ(table.at("tex").stringValue(), (contents / "resources" / "look.png").string());
    EXPECT_EQ(table.at("photo_tumb").stringValue(), thumb.string());

    // Saved again from its own files: the new bundle is built before the old one goes, and the
    // old thumbnail is made afresh rather than copied as a resource.
    ASSERT_TRUE(read->save(&error)) << error.message;
    EXPECT_EQ(readText(contents / "resources" / "camera.dcp"), "profile");
    // Four keys again: tex, dcp, photo and photo_tumb. A thumbnail treated as a resource could
    // have come back with a thumbnail entry of its own.
    EXPECT_EQ(ns::find(readPlist(contents / "preset.vrp"), "CachedResources")->asDictionary()->size(), 4u);
    EXPECT_TRUE(fs::exists(thumb));
    // The loop that follows passes for an empty folder, so the folder is first shown to hold
    // something.
    EXPECT_EQ(fs::directory_iterator(custom()) == fs::directory_iterator(), false);
    for (const auto& e : fs::directory_iterator(custom())) EXPECT_EQ(e.path().filename(), "Look.vrp");
}

TEST_F(PresetTest, BundleValuesLeavingTheResourcesAreMissing) {
    const fs::path bundle = custom() / "Evil.vrp";
    writeText(folders_.root() / "secret.txt", "secret");
    writeText(bundle / "Contents" / "resources" / "ok.png", "png");
    // Contents/preset.vrp exists and lies in the bundle, yet its entry is dropped: the border is
    // the resources folder, not Contents.
    writePlist(bundle / "Contents" / "preset.vrp",
               ns::Dictionary{{"uuid", "E"},
                              {"CachedResources", ns::Dictionary{{"ok", "/resources/ok.png"},
                                                                 {"up", "/resources/../../../../secret.txt"},
                                                                 {"contents", "/preset.vrp"}}}});
    const auto read = VXPreset::initWithPath(bundle.string());
    ASSERT_TRUE(read);
    const auto& table = *ns::find(*read->layersInfo(), "CachedResources")->asDictionary();
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.count("ok"), 1u);
}

TEST_F(PresetTest, AFlatPresetReadsOnlyPlainNamesBesideIt) {
    // The file exists, so the absolute entry is dropped for where it points and not for want of a
    // file.
    writeText(folders_.root() / "secret.txt", "secret");
    writeText(custom() / "paper.png", "png");
    // Of the five values one survives. The dot names the preset's folder and not a file in it, and
    // 7 is not a string at all.
    writePlist(custom() / "Pack.vrp",
               ns::Dictionary{{"uuid", "F"},
                              {"CachedResources", ns::Dictionary{{"ok", "paper.png"},
                                                                 {"absolute", (folders_.root() / "secret.txt").string()},
                                                                 {"up", "../../secret.txt"},
                                                                 {"dot", "."},
                                                                 {"number", 7}}}});
    const auto read = VXPreset::initWithPath((custom() / "Pack.vrp").string());
    ASSERT_TRUE(read);
    const auto& table = *ns::find(*read->layersInfo(), "CachedResources")->asDictionary();
    ASSERT_EQ(table.size(), 1u) << "nothing outside the preset's own folder";
    EXPECT_EQ(table.at("ok").stringValue(), (custom() / "paper.png").string());
}

TEST_F(PresetTest, AFlatPresetCarriesItsResourcesBesideItAndReadsThemBack) {
    const fs::path outside = folders_.root() / "files";
    writeText(outside / "grain.png", "grain");
    auto preset = presetWithResources("Flat", {{"tex", (outside / "grain.png").string()}});
    ns::Error error;
    ASSERT_TRUE(preset->saveAtFolder(custom().string(), &error)) << error.message;
    // The flat form has no resources folder, so the file is copied next to the preset and its bare
    // name is stored.
    EXPECT_EQ(*ns::find(readPlist(custom() / "Flat.vrp"), "CachedResources"), ns::Value(ns::Dictionary{{"tex", "grain.png"}}));
    EXPECT_EQ(readText(custom() / "grain.png"), "grain");
    const auto read = VXPreset::initWithPath((custom() / "Flat.vrp").string());
    ASSERT_TRUE(read);
    EXPECT_EQ(ns::find(*ns::find(*read->layersInfo(), "CachedResources")->asDictionary(), "tex")->stringValue(),
              (custom() / "grain.png").string());
}

TEST_F(PresetTest, FailedBundleSaveKeepsTheOldBundle) {
    const fs::path outside = folders_.root() / "files";
    writeText(outside / "a.cube", "lut");
    auto preset = presetWithResources("Keep", {{"lut", (outside / "a.cube").string()}});
    ns::Error error;
    // A good bundle has to stand first, or the failing save would have nothing to spare.
    ASSERT_TRUE(preset->save(&error));
    fs::remove_all(folders_.resources() / "DocumentBundleInfo");  // the next save cannot finish
    EXPECT_FALSE(preset->save(&error));
    // The old bundle is replaced only after the new one is complete, so a save that breaks off
    // leaves it whole; the loop then finds no half-built folder beside it.
    EXPECT_EQ(readText(custom() / "Keep.vrp" / "Contents" / "resources" / "a.cube"), "lut");
    for (const auto& e : fs::directory_iterator(custom())) EXPECT_EQ(e.path().filename(), "Keep.vrp");
}
