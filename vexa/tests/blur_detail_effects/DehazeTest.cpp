/*
 * Tests the dehaze effect and the image writer its debug output relies on. Some tests run the
 * whole effect through processImage; others call the steps of its implementation in order:
 * settings, patch grid, patch data, airlight, transmission. Settings go into the tree beforehand,
 * because the implementation works from what readSettings last loaded. Expected numbers are worked
 * out by hand or rebuilt from the same steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include <vexa/blur_detail_effects/DehazeImplementation.h>
#include <vexa/effects/EffectSettingsTree.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/io/imageio/ImageReaderMac.h>

#include "BlurTestSupport.h"
#include "support/Capture.h"
#include "support/TestData.h"

namespace {

using vexa::DehazeEffect;
using vexa::PixelRGB;
using vexa::Size;
using namespace vxtest;

// Reaches the settings tree and the verbosity, as the processor's settings load would.
class TunedDehaze : public DehazeEffect {
public:
    // Has to come before processImage or readSettings for the value to count in that run.
    void put(const std::string& key, const std::string& value) { vexa::EffectSettingsTree::of(settings).put(key, value); }
    void setVerbosity(int v) { verboseLevel = v; }
    // The amount is the first parameter; the full list is read and written back so that the others
    // keep their values.
    void setAmount(float v) {
        auto list = getCurrentParameters();
        list[0].setValue(v);
        setParameters(list);
    }
    // Stores a copy of t, so later changes to the caller's object do not reach the effect.
    void setTransform(const vexa::ImageTransformSettings& t) {
        auto extra = std::make_shared<vexa::EffectAdditionalSettings>();
        extra->transformSettings = std::make_shared<vexa::ImageTransformSettings>(t);
        setAdditionalSettings(extra);
    }
};

// The output is allocated here with the input's size and profile. No reference picture is set; a
// test that wants one adds it.
vexa::EffectCallContext contextFor(std::shared_ptr<ImageData> in) {
    vexa::EffectCallContext ctx;
    ctx.input = in;
    ctx.output = std::make_shared<ImageData>(in->size(), in->colorProfileType());
    return ctx;
}

TEST(Dehaze, DefaultGridOfA1000By700Picture) {
    TunedDehaze e;
    auto& d = e.implementation();
    // No processImage runs here, so the settings have to be loaded by hand before the grid is
    // asked for.
    d.readSettings();
    const auto grid = d.patchGrid({1000, 700});
    EXPECT_EQ(grid.patchSize, (Size{12, 12}));
    EXPECT_EQ(grid.patchCount, (Size{82, 57}));
    // The last column takes up the remainder: 81 columns of 12 pixels cover 972, which leaves 28
    // for the 82nd. The rows end alike: 700 - 56 * 12 = 28.
    EXPECT_EQ(1000 - 81 * 12, 28);
    EXPECT_NEAR(d.regularizationRadius({1000, 700}, grid), 135.5f, 0.05f);
}

TEST(Dehaze, SmallPicturesAndBadSettingsKeepAPatchOnEachAxis) {
    // The first three cases pair a valid granularity with pictures too small or too narrow for a
    // normal grid; the last two are unusable values on an ordinary picture.
    struct Case { const char* key; const char* value; Size size; } cases[] = {
        {"granularity", "1", {10, 10}},        {"granularity", "1", {3, 1000}}, {"granularity", "1", {1, 1}},
        {"min_patch_size", "0", {50, 40}},     {"granularity", "0.00001", {50, 40}}};
    for (const Case& c : cases) {
        TunedDehaze e;
        e.put(c.key, c.value);
        e.setAmount(100);
        auto in = noiseImage(c.size.width, c.size.height);
        auto ctx = contextFor(in);
        std::string err = vxtest::stderrOf([&] { EXPECT_TRUE(e.processImage(ctx)); });
        // Asked for after processImage, so the grid reflects the settings that run has loaded.
        const auto grid = e.implementation().patchGrid(c.size);
        EXPECT_GE(grid.patchCount.width, 1);
        EXPECT_GE(grid.patchCount.height, 1);
        EXPECT_GE(grid.patchSize.width, 1);
        for (int64_t i = 0; i < in->area(); ++i) {
            const PixelRGB<float>& p = ctx.output->data()[i];
            ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << c.key << " " << c.value;
        }
        // Only the unusable values have to be reported, and the message must name the key at
        // fault. Granularity 1 is valid, so nothing is required of the error output there.
        if (std::string(c.value) != "1") {
            EXPECT_NE(err.find(c.key), std::string::npos) << err;
        }
    }
}

TEST(Dehaze, TransmissionAndAirlight) {
    TunedDehaze e;
    auto& d = e.implementation();
    d.readSettings();
    auto patches = std::make_shared<vexa::PatchDataVector>(1);
    (*patches)[0].channels_min[0] = 0.2f;
    (*patches)[0].channels_min[1] = 0.4f;
    (*patches)[0].channels_min[2] = 0.6f;
    auto T = d.calculateTransmission({4, 3}, {4, 3}, {1, 1}, patches, {0.8f, 0.8f, 0.8f});
    // The channel ratios to the airlight are 0.25, 0.5 and 0.75. The smallest one counts: 1 - 0.75
    // * 0.25 = 0.8125.
    EXPECT_FLOAT_EQ((*patches)[0].transmission, 0.8125f);
    // The last pixel of the 4 x 3 picture, which the single patch covers as a whole.
    EXPECT_FLOAT_EQ(T->at(3, 2), 0.8125f);

    auto img = noiseImage(40, 30);
    // With no share of the picture to estimate from, the airlight falls back to white; with the
    // full share below, each pixel takes part.
    d.image_part_for_airlight_calculation = 0.0f;
    EXPECT_EQ(d.calculateAirlightVector(img), (PixelRGB<float>{1, 1, 1}));
    d.image_part_for_airlight_calculation = 1.0f;
    const PixelRGB<float> a = d.calculateAirlightVector(img);
    // No pixel exceeds the estimated airlight.
    for (int64_t i = 0; i < img->area(); ++i) ASSERT_LE(img->data()[i].g, a.g + 1e-6f);
    // A black airlight channel reads as no haze there instead of NaN.
    auto T0 = d.calculateTransmission({4, 3}, {4, 3}, {1, 1}, patches, {0.8f, 0.0f, 0.8f});
    EXPECT_TRUE(std::isfinite(T0->at(0, 0)));
}

TEST(Dehaze, ConfiguredAirlightIsUsedWithoutEstimate) {
    auto in = noiseImage(64, 48);
    auto thumb = noiseImage(16, 12, 9);
    for (bool configured : {false, true}) {
        TunedDehaze e;
        // The messages looked for below are log lines, so the effect has to be verbose.
        e.setVerbosity(1);
        e.setAmount(50);
        // Setting one component is enough to switch the estimate off.
        if (configured) e.put("airlight_vector.g", "0.7");
        auto ctx = contextFor(in);
        ctx.reference = thumb;
        const std::string out = stdoutOf([&] { EXPECT_TRUE(e.processImage(ctx)); });
        // Both messages must appear exactly when no airlight is configured: then it is estimated,
        // and from the thumbnail.
        EXPECT_EQ(out.find("Using thumbnail 16 x 12 for airlight vector calculation!") != std::string::npos, !configured);
        EXPECT_EQ(out.find("Calculating airlight vector") != std::string::npos, !configured);
        // Expected in both runs, which proves that the log was captured and the missing messages
        // above were really not written.
        EXPECT_NE(out.find("Dehazing 64 x 48 image with DehazeEffect instance"), std::string::npos);
    }
}

TEST(Dehaze, AmountZeroCopiesAndTheTransmissionCanBeShown) {
    auto in = noiseImage(64, 48);
    {
        TunedDehaze e;
        auto ctx = contextFor(in);
        EXPECT_TRUE(e.processImage(ctx));
        // Amount keeps its default here, and the copy must be exact.
        EXPECT_EQ(maxDiff(ctx.output->data(), in->data(), size_t(in->area())), 0.0f);
    }
    TunedDehaze e;
    e.put("show_transmission_image", "true");
    // Regularization would alter the transmission after the patch step; without it the shown image
    // can be compared with the plain calculation below.
    e.put("apply_transmission_regularization", "false");
    e.setAmount(50);
    auto ctx = contextFor(in);
    EXPECT_TRUE(e.processImage(ctx));
    auto& d = e.implementation();
    const auto grid = d.patchGrid(in->size());
    auto patches = d.calculatePatchesData(in, grid.patchSize, grid.patchCount);
    // Repeats the effect's steps on the same input. The call had no reference picture, so the
    // airlight comes from the input here too.
    auto T = d.calculateTransmission(in->size(), grid.patchSize, grid.patchCount, patches, d.calculateAirlightVector(in));
    for (int64_t i = 0; i < in->area(); ++i) {
        const PixelRGB<float>& p = ctx.output->data()[i];
        // The transmission is shown in green alone.
        ASSERT_EQ(p.r, 0.0f);
        ASSERT_EQ(p.b, 0.0f);
        ASSERT_NEAR(p.g, T->data()[i], 1e-6f);
    }
}

TEST(Dehaze, RegionMarginClipsToTheWorkingImage) {
    TunedDehaze e;
    EXPECT_EQ(e.getInRectForOutRect({5, 6, 7, 8}), (vexa::Rect{5, 6, 7, 8}));  // no transform yet
    vexa::ImageTransformSettings t;
    t.size = {1000, 700};
    t.roi = {0, 0, 1000, 700};
    t.finalSize = {500, 350};
    e.setTransform(t);
    // n = 4800, side = trunc(sqrt(175000 / 4800)) = 6, margin = trunc((11.1 * 6 + 6) * 0.5) = 36.
    struct Case { vexa::Rect in, out; } cases[] = {
        {{100, 100, 10, 10}, {64, 64, 82, 82}},
        {{0, 0, 10, 10}, {0, 0, 46, 46}},
        {{490, 340, 10, 10}, {454, 304, 46, 46}},
        {{600, 0, 10, 10}, {0, 0, 0, 0}},
        {{-100, 400, 10, 10}, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        EXPECT_EQ(e.getInRectForOutRect(c.in), c.out);
        // The margin is the same in both directions.
        EXPECT_EQ(e.getOutRectForInRect(c.in), c.out);
    }
}

TEST(Dehaze, DebugFiles) {
    vxtest::TempDir dir;
    TunedDehaze e;
    e.put("debug_output_dir", dir.path().string());
    e.put("dump_patches_data", "true");
    e.put("dump_transmission_image", "true");
    auto& d = e.implementation();
    d.readSettings();
    auto in = noiseImage(10, 5);
    // Two 5 x 5 patches side by side cover the 10 x 5 picture exactly. The picture's size is part
    // of each file name.
    auto patches = d.calculatePatchesData(in, {5, 5}, {2, 1});
    d.calculateTransmission(in->size(), {5, 5}, {2, 1}, patches, {1, 1, 1});

    std::ifstream borders(dir / "borders10x5.png", std::ios::binary);
    char magic[4] = {};
    borders.read(magic, 4);
    // The content is little-endian TIFF despite the png name. The explicit length keeps the zero
    // byte, at which a plain string literal would end.
    EXPECT_EQ(std::string(magic, 4), std::string("II*\0", 4));

    std::ifstream jf(dir / "patches10x5.json");
    std::stringstream js;
    js << jf.rdbuf();
    const std::string text = js.str();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    // Searching backwards from position 0 can only match at the start, so this tests the prefix:
    // an array indented by four spaces.
    EXPECT_EQ(text.rfind("[\n    {", 0), 0u);
    const auto json = nlohmann::json::parse(text);
    ASSERT_EQ(json.size(), 2u);
    for (const auto& o : json) {
        EXPECT_EQ(o["dark_channel_value"], 0);
        // Still zero although calculateTransmission has run, so the file shows the patches as they
        // were before that step.
        EXPECT_EQ(o["transmission"], 0);
        EXPECT_EQ(o["channels_min"].size(), 3u);
    }

    std::ifstream tf(dir / "transmission10x5.txt");
    std::string line;
    int lines = 0;
    while (std::getline(tf, line)) {
        std::istringstream values(line);
        float v;
        int n = 0;
        while (values >> v) ++n;
        // One text line for each pixel row, with one value per pixel.
        EXPECT_EQ(n, 10);
        ++lines;
    }
    EXPECT_EQ(lines, 5);
}

TEST(ImageReaderMacWriter, TiffForSRGBAndWorkingSpaceOnly) {
    vxtest::TempDir dir;
    struct Case { vexa::ImageDataColorProfileType type; bool written; } cases[] = {
        {vexa::ImageDataColorProfileType_sRGB, true},
        {vexa::ImageDataColorProfileType_KelvraRGB, true},
        {vexa::ImageDataColorProfileType_ProPhoto, false},
        {vexa::ImageDataColorProfileType_Mask, false}};
    for (const Case& c : cases) {
        auto img = noiseImage(8, 6, 3, c.type);
        // Values outside the range and NaN must not keep the file from being written.
        img->at(0, 0) = {2.0f, -1.0f, std::nanf("")};
        const auto path = dir / ("out" + std::to_string(int(c.type)) + ".png");
        EXPECT_EQ(vexa::ImageReaderMac::writeToFile(img, path.string()), c.written) << c.type;
        // A refused profile must not leave an empty file behind either.
        EXPECT_EQ(std::filesystem::exists(path), c.written) << c.type;
    }
    // The writer does not create folders, so a missing one makes it fail.
    EXPECT_FALSE(vexa::ImageReaderMac::writeToFile(noiseImage(4, 4), (dir / "missing" / "x.tif").string()));
}

}  // namespace
