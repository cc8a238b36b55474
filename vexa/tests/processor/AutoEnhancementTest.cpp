/*
 * Tests automatic enhancement from its building blocks to the complete run on files. Signatures,
 * which are effect names with parameter values, become adjustment layers; a recipe chosen by the
 * kind of picture supplies them, and a preparation step ties them to the image layer. doBrightsy
 * is then checked from input file to output file through its return code. Expected messages on
 * stderr are captured so that they can be compared or kept out of the test log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <vexa/effects/Effect.h>
#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/AutoEnhancement.h>

#include "FakeLayers.h"
#include "support/Capture.h"
#include "support/TestData.h"

namespace {

using vexa::EffectSignature;

// Returns the current value of the named parameter, or -12345 if the effect has none, a number
// that the equality checks here do not ask for.
float valueOf(const vexa::Effect& effect, const std::string& name) {
    for (const vexa::Parameter& p : effect.getCurrentParameters())
        if (p.name == name) return p.value;
    return -12345.0f;
}

std::shared_ptr<vexa::Image> imageWithRecord(bool raw) {
    vexa::QuarnelExifData record;
    record.isRaw = raw;
    auto metadata = std::make_shared<const vexa::ImageMetadata>(record, nullptr);
    auto data = std::make_shared<vexa::ImageData>(vexa::Size(8, 6), vexa::ImageDataColorProfileType_KelvraRGB);
    return std::make_shared<vexa::Image>(std::make_shared<const vexa::ImageSource>(data, metadata));
}

// Four signatures give three effects in the order of the list. An unknown parameter name is only
// reported, and its effect stays. An empty list still gives a layer, one without effects, while
// the plural function gives no layers at all.
TEST(AutoEnhancement, SignaturesBecomeLayersOfEffects) {
    std::shared_ptr<vexa::AdjustmentLayer> layer;
    const std::string err = vxtest::stderrOf([&] {
        layer = vexa::createLayerWithEffectSignatureArray(
            {{"VEXASaturationEffect", {{"Saturation", 10.0f}, {"Saturation", 20.0f}, {"Nope", 1.0f}}},
             {"VEXAVibranceEffect", {}},
             {"VEXANoSuchEffect", {{"Amount", 1.0f}}},
             {"VEXAVibranceEffect", {{"Vibrance", 1e9f}}}});
    });
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->effects().size(), 3u);  // the unknown identifier adds nothing
    EXPECT_NE(err.find("Incorrect parameter \"Nope\" for effect \"VEXASaturationEffect\"\n"), std::string::npos);
    const auto first = layer->effects().front();
    EXPECT_EQ(valueOf(*first, "Saturation"), 20.0f);  // the second value wins
    const auto last = layer->effects().back();
    EXPECT_LT(valueOf(*last, "Vibrance"), 1e9f);  // clamped by the parameter

    EXPECT_TRUE(vexa::createLayerWithEffectSignatureArray({})->effects().empty());
    EXPECT_TRUE(vexa::createLayersWithSignaturesArray({}).empty());
}

TEST(AutoEnhancement, RecipesByKindOverTheLensLayer) {
    std::vector<std::shared_ptr<vexa::AdjustmentLayer>> basic, raster, raw;
    vxtest::stderrOf([&] {
        basic = vexa::getBasicLayers();
        // The raw flag in the picture's record picks the recipe: 7 layers for a raster picture and
        // 5 for a raw one.
        raster = vexa::getAdditionalLayersForImage(imageWithRecord(false));
        raw = vexa::getAdditionalLayersForImage(imageWithRecord(true));
    });
    ASSERT_EQ(basic.size(), 1u);
    // One lens-correction effect once the factory makes it; none until then.
    ASSERT_LE(basic[0]->effects().size(), 1u);
    // Calling front() on an empty list is undefined, so the check must come first.
    if (!basic[0]->effects().empty()) {
        EXPECT_EQ(basic[0]->effects().front()->id(), "VEXALensCorrectionEffect");
    }
    ASSERT_EQ(raster.size(), 7u);
    ASSERT_EQ(raw.size(), 5u);
    EXPECT_EQ(raster[2]->effects().size(), 2u);
    EXPECT_EQ(raw[3]->effects().front()->id(), "VEXAStructureHDREffect");
    EXPECT_FLOAT_EQ(valueOf(*raw[0]->effects().front(), "Boost"), 75.04222f);

    const vexa::ImageProcessorSettings s = vexa::getImageProcessorSettingsForImage(imageWithRecord(false));
    EXPECT_EQ(s.processingSize, vexa::Size(8, 6));
    EXPECT_EQ(s.processingROI.width, 8.0f);
    EXPECT_TRUE(s.exportMode);
    EXPECT_FALSE(s.applyCrop);
    ASSERT_TRUE(s.stopProcessing);
    EXPECT_FALSE(s.isStopped());
}

// If the first layer is not an image layer, the call reports it and leaves the link empty. Adding
// the base at index 0 puts it ahead of the adjustment layer, and the second call can then set the
// link.
TEST(AutoEnhancement, PreparingLinksAdjustmentLayersToTheFirstImageLayer) {
    auto processor = std::make_shared<vexa::ImageProcessor>();
    auto adjustment = std::make_shared<vexa::AdjustmentLayer>(0);
    processor->addLayer(adjustment, 0);
    const std::string err = vxtest::stderrOf([&] { vexa::prepareProcessorBeforeProcessing(processor); });
    EXPECT_EQ(err, "First layer must be an ImageLayer\n");
    EXPECT_FALSE(adjustment->getBaseImageLayer());

    auto base = std::make_shared<vexa::ImageLayer>(imageWithRecord(false));
    processor->addLayer(base, 0);
    vexa::prepareProcessorBeforeProcessing(processor);
    EXPECT_EQ(adjustment->getBaseImageLayer(), base);
}

// The return code is 0 for success, 1 for an input that cannot be read and 2 for an output that
// cannot be written. code starts at -1, so it cannot be mistaken for any of these.
TEST(AutoEnhancement, DoBrightsyReadsEnhancesAndWrites) {
    vxtest::TempDir dir;
    const std::string in = (dir / "in.png").string(), out = (dir / "out.png").string();
    ASSERT_TRUE(vexa::ImageMagickReader::writeImageToFile(vxfake::makePicture(48, 32, 0.3f), in));
    int code = -1;
    vxtest::stderrOf([&] { code = vexa::doBrightsy(in, out, vexa::Parameters()); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(vexa::ImageReader::instance()->getImageSize(out), vexa::Size(48, 32));

    vxtest::stderrOf([&] { code = vexa::doBrightsy((dir / "missing.png").string(), out, vexa::Parameters()); });
    EXPECT_EQ(code, 1);
    vxtest::stderrOf([&] { code = vexa::doBrightsy(in, (dir / "no/such/folder/out.png").string(), vexa::Parameters()); });
    EXPECT_EQ(code, 2);
}

TEST(AutoEnhancement, AnEmptyRenderIsNotWritten) {
    vxtest::TempDir dir;
    const std::string in = (dir / "empty.png").string(), out = (dir / "out.png").string();
    ASSERT_TRUE(vexa::ImageMagickReader::writeImageToFile(vxfake::makePicture(4, 4, 0.3f), in));
    // A picture of no pixels renders to nothing.
    vexa::ImageReader::setDecoder([](const std::string&, vexa::ImageReaderOpenFlag, const std::shared_ptr<bool>&) {
        auto data = std::make_shared<vexa::ImageData>(vexa::Size(0, 0), vexa::ImageDataColorProfileType_KelvraRGB);
        auto metadata = std::make_shared<vexa::ImageMetadata>();
        // The decoder reports NoError, so the code of 2 comes from the empty render and not from a
        // failed read, which would give 1.
        return vexa::ImageReaderResult{
            std::make_shared<vexa::Image>(std::make_shared<const vexa::ImageSource>(data, metadata)), vexa::NoError};
    });
    int code = -1;
    vxtest::stderrOf([&] { code = vexa::doBrightsy(in, out, vexa::Parameters()); });
    // The decoder is set on the class and would stay in force for later tests. It is removed
    // before the checks, and the only ASSERT, which could leave the test early, comes before it is
    // installed.
    vexa::ImageReader::setDecoder(nullptr);
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
