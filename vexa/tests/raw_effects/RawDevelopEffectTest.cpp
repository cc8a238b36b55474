/*
 * Checks how raw pictures are developed and denoised, by running effects on a small synthetic
 * picture and comparing output bytes, on two real raw files, and through the processor. The
 * helpers build an image whose metadata carries a camera profile and a chosen load state, set
 * parameters by name and run one effect call. Two pieces of state outlive a single call: a static
 * count of denoise runs, which tests read as a difference from a baseline, and the profile in use,
 * which lives on the image's metadata record. Steps within a test therefore depend on their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexa/composite_effects/DevelopCommonEffect.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/raw_effects/RawCompositeEffects.h>
#include <vexa/raw_effects/RawDevelopDenoiseEffect.h>
#include <vexa/raw_effects/RawDevelopEffect.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/raw/RawImage.h>
#include <vexa/camera_profiles/DCPData.h>

#include "support/Capture.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

constexpr Size kSize{64, 48};
const char kProfile[] = "dcp/Canon EOS 5D Mark II.dcp";
const char kOtherProfile[] = "dcp/NIKON D800.dcp";

// A source whose load state the test picks: 1 while a raw shows its embedded preview.
class StatusSource : public ImageSource {
public:
    // The state is fixed at construction, so a test reaches the preview or the full raw road
    // without any loading taking place.
    StatusSource(ImageDataPtrConst data, ImageMetadataPtr metadata, ImageLoadState state)
        : ImageSource(std::move(data), std::move(metadata)), state_(state) {}
    ImageLoadState status() const override { return state_; }

private:
    ImageLoadState state_;
};

// The pixels depend on the coordinates alone, so separate calls give identical bytes and a test
// can compare an output with a fresh picture() to detect a pass-through. The gradients and the
// noise stay below 1: red peaks under 0.05 + 0.5 + 0.08 = 0.63.
ImageDataPtr picture() {
    auto img = std::make_shared<ImageData>(kSize, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < kSize.height; ++y)
        for (int x = 0; x < kSize.width; ++x) {
            // The remainder is 0 to 4, so the noise runs from 0 to 0.08. At x = 1, y = 0 it is 7 %
            // 5 = 2, which gives 0.04.
            const float n = 0.02f * float((x * 7 + y * 13) % 5);  // a little noise to take out
            img->at(x, y) = {0.05f + 0.5f * x / kSize.width + n, 0.1f + 0.4f * y / kSize.height + n, 0.2f + n};
        }
    return img;
}

// A file that fails to load gives null, which layer() takes as an image without a camera profile.
// Each call makes a new DCPData object, so pointer comparisons tell profiles apart even when they
// come from one file.
std::shared_ptr<DCPData> loadProfile(const std::filesystem::path& path) {
    auto profile = std::make_shared<DCPData::profile_t>();
    if (!profile->load(path.string())) return nullptr;
    return std::make_shared<DCPData>(profile, nullptr);
}

// Keeps the metadata beside the image that uses it, so a test can read which profile the effect
// left in use.
struct Layer {
    std::shared_ptr<Image> image;
    std::shared_ptr<const ImageMetadata> metadata;
};

// The shot's white balance is fixed at 5000 with tint 0, the numbers the temperature expectations
// below are worked from. A null profile also clears hasCameraProfile, so the flag and the pointers
// agree.
Layer layer(std::shared_ptr<DCPData> dcp, ImageLoadState state = FULL_LOADED, bool hdr = false) {
    QuarnelExifData exif;
    exif.isRaw = true;
    exif.WBTemperature = 5000.0f;
    exif.WBTint = 0.0f;
    exif.hasCameraProfile = bool(dcp);
    // The current and the default profile start as the same object; the custom profile test relies
    // on this when it expects the original pointer back.
    exif.dcpData = dcp;
    exif.defaultDcp = dcp;
    exif.isHDR = hdr;
    auto metadata = std::make_shared<const ImageMetadata>(exif, nullptr);
    return {std::make_shared<Image>(std::make_shared<const StatusSource>(picture(), metadata, state)), metadata};
}

// Edits a local copy of the parameter list and hands the whole list back, so the other parameters
// keep their values. A name that matches nothing raises no failure: a misspelt one would leave the
// test running on the old values.
void set(Effect& effect, const std::string& name, float value) {
    auto list = effect.getCurrentParameters();
    for (auto& p : list)
        if (p.name == name) p.setValue(value);
    effect.setParameters(list);
}

void setTexture(Effect& effect, const ParameterOptionalData& data) {
    auto list = effect.getCurrentParameters();
    // The profile path travels as optional data on the first parameter, found by position and not
    // by name, so this breaks if the order of the parameters changes.
    list[0].setOptionalData(data);
    effect.setParameters(list);
}

// Input and output are new objects on each call, so the cache hits counted below occur across
// different input objects with equal pixels. The region is only passed along: moving it changes
// neither the input nor the size of the output.
ImageDataPtr run(Effect& effect, const Layer& l, Rect roi = {0, 0, kSize.width, kSize.height}) {
    EffectCallContext ctx;
    ctx.input = picture();
    ctx.output = std::make_shared<ImageData>(kSize, ImageDataColorProfileType_KelvraRGB);
    ctx.roi = roi;
    ctx.image = l.image;
    EXPECT_TRUE(effect.processImage(ctx));
    return ctx.output;
}

bool same(const ImageDataPtrConst& a, const ImageDataPtrConst& b) {
    // The sizes are compared first, so memcmp is not run over buffers of different dimensions. The
    // comparison is of bits, without tolerance: 0.0 and -0.0 would count as different.
    return a->size() == b->size() && std::memcmp(a->data(), b->data(), size_t(a->sizeInBytes())) == 0;
}

using Console = vxtest::ConsoleCapture;

// Caching is requested in both modes, so a test with exportMode set shows that export overrides
// the request.
std::shared_ptr<EffectContext> cachingContext(bool exportMode) {
    auto c = std::make_shared<EffectContext>();
    c->useCache = true;
    c->exportMode = exportMode;
    return c;
}

}  // namespace

TEST(RawDevelopEffect, SourcesWithoutAProfileOrHoldingHdrPassThrough) {
    VX_REQUIRE_TESTDATA(path, kProfile);
    RawDevelopEffect effect;
    EXPECT_EQ(effect.id(), "VEXARawDevelopEffect");
    EXPECT_TRUE(effect.isNeedProcessing());
    set(effect, "Exposure", 80);
    set(effect, "Denoise_Luminosity", 60);
    // The counter is static and keeps what earlier tests added, so only the difference from this
    // reading means anything.
    const size_t runs = RawDevelopEffect::denoiseRuns();
    EXPECT_TRUE(same(run(effect, layer(nullptr)), picture()));
    EXPECT_TRUE(same(run(effect, layer(loadProfile(path), FULL_LOADED, true)), picture()));
    // Denoise_Luminosity is 60 here, yet the count has not moved: the pass-through is decided
    // before the denoise starts.
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs);
    // With a profile the raw road develops.
    EXPECT_FALSE(same(run(effect, layer(loadProfile(path))), picture()));
}

TEST(RawDevelopEffect, PreviewRoadMapsOntoTheDevelopComposite) {
    // Both ends reach 100 percent though 5000 lies 3000 above the minimum and 20000 below the
    // maximum.
    EXPECT_NEAR(RawDevelopEffect::temperaturePercent(25000, 5000, 2000, 25000), 100.0f, 1e-3f);
    EXPECT_NEAR(RawDevelopEffect::temperaturePercent(2000, 5000, 2000, 25000), -100.0f, 1e-3f);
    EXPECT_NEAR(RawDevelopEffect::temperaturePercent(5000, 5000, 2000, 25000), 0.0f, 1e-4f);
    // Not a straight line, which would give 1500 / 20000 = 7.5 percent. The number agrees with 200
    // * ln(1 + 43.44 t) / ln(44.44) - 100, where t = (6500 - 2000) / 23000 = 0.196 and 44.44 is
    // (20000 / 3000) squared. With the default at the midpoint that base would be 1 and its
    // logarithm 0, hence the separate cases below.
    EXPECT_NEAR(RawDevelopEffect::temperaturePercent(6500, 5000, 2000, 25000), 18.67f, 0.01f);
    EXPECT_NEAR(RawDevelopEffect::temperaturePercent(3500, 5000, 2000, 25000), -29.17f, 0.01f);
    // Defaults the log curve cannot serve (the midpoint, outside the range) stay finite and ordered.
    for (float d : {13500.0f, 1000.0f, 30000.0f}) {
        const float lo = RawDevelopEffect::temperaturePercent(2000, d, 2000, 25000);
        const float hi = RawDevelopEffect::temperaturePercent(25000, d, 2000, 25000);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && lo < hi) << d;
    }

    VX_REQUIRE_TESTDATA(path, kProfile);
    // The image does have a profile, so it is the THUMBNAIL state alone that selects the preview
    // road.
    const Layer preview = layer(loadProfile(path), THUMBNAIL);
    RawDevelopEffect effect;
    set(effect, "Temperature", 6500);
    set(effect, "Tint", 30);
    set(effect, "Exposure", 20);
    // Serves as the reference: temperature is given as a percentage relative to the shot's 5000,
    // tint and exposure go over unchanged, and Smart Tone is held at 0. The two outputs must agree
    // to the bit.
    DevelopCommonEffect expected;
    set(expected, "Temperature", RawDevelopEffect::temperaturePercent(6500, 5000, 2000, 25000));
    set(expected, "Tint", 30);
    set(expected, "Exposure", 20);
    set(expected, "Smart Tone", 0);
    EXPECT_TRUE(same(run(effect, preview), run(expected, preview)));
}

TEST(RawDevelopEffect, BrightnessAndTheTextureValueChangeNothing) {
    VX_REQUIRE_TESTDATA(path, kProfile);
    const Layer l = layer(loadProfile(path));
    // Both get the same exposure, so they differ only in Brightness and in the numeric value of
    // Texture. The optional data on the first parameter is another matter: it selects a profile,
    // as a later test shows.
    RawDevelopEffect a, b;
    set(a, "Exposure", 30);
    set(b, "Exposure", 30);
    set(b, "Brightness", 0);
    set(b, "Texture", 100);
    EXPECT_TRUE(same(run(a, l), run(b, l)));
}

TEST(RawDevelopEffect, DenoiseCache) {
    VX_REQUIRE_TESTDATA(path, kProfile);
    const Layer l = layer(loadProfile(path));
    RawDevelopEffect effect;
    effect.setEffectContext(cachingContext(false));
    set(effect, "Denoise_Color", 100);
    // The baseline is read after the colour slider is set, with luminosity still at its default,
    // to show that colour denoise by itself does not count as a run.
    size_t runs = RawDevelopEffect::denoiseRuns();
    const ImageDataPtr plain = run(effect, l);
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs) << "colour alone starts nothing";

    set(effect, "Denoise_Luminosity", 70);
    const ImageDataPtr first = run(effect, l);
    const ImageDataPtr again = run(effect, l);
    // Two calls, one run: the second is served from the cache. The two comparisons that follow
    // show that the cached picture equals the computed one and that the denoise did alter the
    // pixels.
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 1);
    EXPECT_TRUE(same(first, again));
    EXPECT_FALSE(same(first, plain));

    // A moved slider is a new key, not the earlier picture.
    set(effect, "Denoise_Luminosity", 30);
    run(effect, l);
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 2);
    set(effect, "Denoise_Luminosity", 70);

    // Six regions: five kept, the first one gone.
    RawDevelopEffect regions;
    // A new effect starts with its own empty cache, so the entries left in the one above do not
    // count towards the limit of five.
    regions.setEffectContext(cachingContext(false));
    set(regions, "Denoise_Luminosity", 70);
    runs = RawDevelopEffect::denoiseRuns();
    // Only the x of the region changes, from 0 to 5, and each value makes a separate cache key.
    for (int i = 0; i < 6; ++i) run(regions, l, Rect{i, 0, kSize.width, kSize.height});
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 6);
    EXPECT_EQ(regions.denoiseCacheSize(), 5u);
    // Region 5 is the newest entry and is still held, so the count stays at six. Region 0 was
    // pushed out as the oldest and costs a seventh run.
    run(regions, l, Rect{5, 0, kSize.width, kSize.height});
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 6);
    run(regions, l, Rect{0, 0, kSize.width, kSize.height});
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 7);

    // Export, or no effect context: a run every call and nothing kept.
    for (bool withContext : {true, false}) {
        RawDevelopEffect e;
        // The second pass of the loop leaves the effect without a context, which must behave like
        // export mode.
        if (withContext) e.setEffectContext(cachingContext(true));
        set(e, "Denoise_Luminosity", 70);
        runs = RawDevelopEffect::denoiseRuns();
        run(e, l);
        run(e, l);
        EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 2) << withContext;
        EXPECT_EQ(e.denoiseCacheSize(), 0u) << withContext;
    }
}

TEST(RawDevelopEffect, CustomProfilesFromTheTextureData) {
    VX_REQUIRE_TESTDATA(own, kProfile);
    VX_REQUIRE_TESTDATA(custom, kOtherProfile);
    const Layer l = layer(loadProfile(own));
    // A reference into the shared record, not a copy: the effect switches the profile there, so
    // currentDcp() and currentDcpPath() show the outcome of the latest run.
    const QuarnelExifData& exif = l.metadata->exif;
    const auto cameraProfile = exif.currentDcp();
    RawDevelopEffect effect;
    // Must be taken before a custom path is set; it is the reference for the return to the
    // camera's own profile at the end.
    const ImageDataPtr withOwn = run(effect, l);

    setTexture(effect, custom.string());
    {
        Console console;
        const ImageDataPtr developed = run(effect, l);
        // The profile reader reports its own lines between the two.
        const std::string text = console.text();
        // rfind with position 0 can match only at the start, so this checks that the output begins
        // with the path line.
        EXPECT_EQ(text.rfind("pathDCP: '" + custom.string() + "'\n", 0), 0u) << text;
        const std::string loaded = "Custom DCP file: '" + custom.string() + "'\n";
        // Compares the tail of the text. The min keeps the subtraction from wrapping when the text
        // is the shorter: with 10 characters against 60 it starts at 10 - 10 = 0 and the check
        // fails with a message, where substr would otherwise throw.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), loaded.size())), loaded) << text;
        EXPECT_FALSE(same(developed, withOwn));
    }
    EXPECT_EQ(exif.currentDcpPath(), custom.string());
    EXPECT_NE(exif.currentDcp(), cameraProfile);
    {
        Console console;  // the same path again: no second load
        run(effect, l);
        // The comparison is exact: the path is still announced on each run, but the line that
        // reports a loaded file must be absent.
        EXPECT_EQ(console.text(), "pathDCP: '" + custom.string() + "'\n");
    }

    // A truncated profile file is refused and the custom one stays in use.
    vxtest::TempDir dir;
    const auto broken = dir / "broken.dcp";
    {
        std::ifstream in(custom, std::ios::binary);
        std::vector<char> head(200);
        in.read(head.data(), std::streamsize(head.size()));
        // gcount() is the number of bytes really read, so a source shorter than 200 bytes adds no
        // padding. The temporary stream closes at the end of this statement, so the file is
        // complete before the effect opens it.
        std::ofstream(broken, std::ios::binary).write(head.data(), in.gcount());
    }
    const auto inUse = exif.currentDcp();
    setTexture(effect, broken.string());
    run(effect, l);
    // The same pointer and the old path: a failed load must replace neither, or the record would
    // name a file whose profile is not in use.
    EXPECT_EQ(exif.currentDcp(), inUse);
    EXPECT_EQ(exif.currentDcpPath(), custom.string());

    // Another kind of data reports and development goes on.
    setTexture(effect, std::vector<std::pair<std::string, std::map<std::string, float>>>{{"a", {{"b", 1.0f}}}});
    {
        ImageDataPtr developed;
        const std::string reported = vxtest::stderrOf([&] { developed = run(effect, l); });
        // Differing from the input shows that the error did not turn development into a
        // pass-through.
        EXPECT_FALSE(same(developed, picture()));
        EXPECT_NE(reported.find("dcp related error: "), std::string::npos) << reported;
    }

    // No path: the camera's own profile is back, and only once reported.
    setTexture(effect, std::vector<float>{});
    {
        Console console;
        // The bits must match the very first render, so nothing of the custom profile may linger
        // in the effect or the record.
        EXPECT_TRUE(same(run(effect, l), withOwn));
        run(effect, l);
        EXPECT_EQ(console.text(), "default dcp\n");
    }
    EXPECT_EQ(exif.currentDcp(), cameraProfile);
    EXPECT_EQ(exif.currentDcpPath(), "");
}

TEST(RawDevelopEffect, RawCompositesFromTheFactory) {
    VX_REQUIRE_TESTDATA(path, kProfile);
    const Layer l = layer(loadProfile(path));
    auto context = std::make_shared<EffectParametersContext>();
    // The factory takes the defaults from this image: the 5000 expected for Temperature below is
    // the white balance layer() wrote into the metadata.
    context->sourceImage = l.image;
    for (const char* id : {"VEXARawDevelopCommonEffectID", "VEXAHDRBasicCommonEffectRawID", "VEXARawDevelopEffect"}) {
        auto effect = EffectFactory::instance().makeEffectWithID(id, context);
        ASSERT_TRUE(effect) << id;
        EXPECT_TRUE(effect->isNeedProcessing()) << id;
        const auto params = effect->getDefaultParameters();
        // An assertion and not an expectation, because params[1] is read next.
        ASSERT_GE(params.size(), 12u);
        EXPECT_EQ(params[1].name, "Temperature");
        EXPECT_EQ(params[1].defaultValue, 5000.0f) << id;
        // At the defaults the composites develop just as the effect alone does.
        RawDevelopEffect alone;
        EXPECT_TRUE(same(run(*effect, l), run(alone, l))) << id;
    }
    EXPECT_EQ(HDRBasicCommonEffectRaw().getDefaultParameters().size(), 15u);
    EXPECT_EQ(DevelopCommonEffectRaw().getDefaultParameters().size(), 12u);
}

TEST(RawDevelopEffect, AProcessorRenderOfARawLayerDevelopsIt) {
    VX_REQUIRE_TESTDATA(path, kProfile);
    auto render = [](std::shared_ptr<DCPData> dcp) {
        // A raw layer develops through the raw develop composite above it.
        ImageProcessor p;
        const Layer l = layer(std::move(dcp));
        p.addLayer(std::make_shared<ImageLayer>(l.image), 0);
        auto develop = std::make_shared<AdjustmentLayer>(1);
        auto context = std::make_shared<EffectParametersContext>();
        context->sourceImage = l.image;
        develop->pushBackEffect(EffectFactory::instance().makeEffectWithID("VEXARawDevelopCommonEffectID", context));
        // size_t(-1) is the largest index there is; it puts the develop layer above the image
        // layer at 0.
        p.addLayer(develop, size_t(-1));
        // An effect the processor cannot run is looked for through its message on stderr.
        // GoogleTest allows one stderr capture at a time, so it is ended before the lambda returns
        // and can run again.
        testing::internal::CaptureStderr();
        p.startProcessing({});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Effect isn't supported"), std::string::npos) << err;
        return p.getLastResult();
    };
    const auto plain = render(nullptr);
    const auto developed = render(loadProfile(path));
    ASSERT_TRUE(plain && developed);
    ASSERT_EQ(plain->size(), developed->size());
    EXPECT_FALSE(same(plain, developed));

    // The processor's developed original of the raw layer itself.
    ImageProcessor p;
    p.addLayer(std::make_shared<ImageLayer>(layer(loadProfile(path)).image), 0);
    const auto original = p.getOriginalImageWithRawDevelop(false, false);
    // Only the first flag differs between the two calls, so the difference in pixels comes from
    // the raw development.
    const auto rawDeveloped = p.getOriginalImageWithRawDevelop(true, false);
    ASSERT_TRUE(original && rawDeveloped);
    ASSERT_EQ(original->size(), rawDeveloped->size());
    EXPECT_FALSE(same(original, rawDeveloped));
}

TEST(RawDevelopDenoiseEffect, DenoisesAloneAndKeepsItsCache) {
    VX_REQUIRE_TESTDATA(path, kProfile);
    RawDevelopDenoiseEffect effect;
    EXPECT_EQ(effect.id(), "VEXARawDevelopDenoiseEffect");
    // The factory does not offer this effect by id, so it is constructed directly.
    EXPECT_EQ(EffectFactory::instance().makeEffectWithID("VEXARawDevelopDenoiseEffect", nullptr), nullptr);
    effect.setEffectContext(cachingContext(false));
    const Layer l = layer(loadProfile(path));

    // Luminosity 0: the output is not written at all.
    EffectCallContext idle;
    idle.input = picture();
    // The fill of -1 lies outside the picture's range, so a pixel that still holds it was not
    // written. The call reports success all the same, so a caller cannot tell from the result
    // whether the output was filled.
    idle.output = std::make_shared<ImageData>(kSize, PixelRGB<float>{-1, -1, -1}, ImageDataColorProfileType_KelvraRGB);
    idle.roi = {0, 0, kSize.width, kSize.height};
    idle.image = l.image;
    EXPECT_TRUE(effect.processImage(idle));
    EXPECT_EQ(idle.output->at(3, 3).r, -1.0f);

    set(effect, "Denoise_Luminosity", 70);
    // No camera profile or an HDR result: the input comes back.
    EXPECT_TRUE(same(run(effect, layer(nullptr)), picture()));
    EXPECT_TRUE(same(run(effect, layer(loadProfile(path), FULL_LOADED, true)), picture()));

    // The standalone effect adds to the same static counter as RawDevelopEffect, while its cache
    // is its own.
    const size_t runs = RawDevelopEffect::denoiseRuns();
    const ImageDataPtr first = run(effect, l);
    EXPECT_FALSE(same(first, picture()));
    EXPECT_TRUE(same(run(effect, l), first));
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 1);
    // Parameters and region stay the same, so the extra run afterwards can only come from the
    // emptied cache.
    effect.clearCache();
    EXPECT_EQ(effect.denoiseCacheSize(), 0u);
    run(effect, l);
    EXPECT_EQ(RawDevelopEffect::denoiseRuns(), runs + 2);

    // Without an image the checks are skipped and the denoise runs.
    EffectCallContext bare;
    bare.input = picture();
    bare.output = std::make_shared<ImageData>(kSize, ImageDataColorProfileType_KelvraRGB);
    bare.roi = {0, 0, kSize.width, kSize.height};
    EXPECT_TRUE(effect.processImage(bare));
    // The same input gives the same bytes without an image, so the image affects the checks and
    // not the denoised pixels.
    EXPECT_TRUE(same(bare.output, first));
}

TEST(RawDevelopEffect, DevelopsAnOpenedRawFile) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/ghost-bayer/IMG_0960.dng");
    const ImageReaderResult r = ImageReader::instance()->open(
        path, Size(), ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview, nullptr);
    ASSERT_EQ(r.error, NoError);
    ASSERT_TRUE(r.image);
    // With the fast preview flag the image may still show its preview, which would take the other
    // road. Waiting comes before the status check and before any pixels are read.
    r.image->waitForFullRaw();
    ASSERT_EQ(r.image->imageSource()->status(), FULL_LOADED);
    const auto metadata = r.image->imageSource()->metadata();
    ASSERT_TRUE(metadata);
    const Size whole = r.image->size();
    // The height follows the aspect ratio in whole numbers: 4000 x 3000 gives 192. The max keeps a
    // very wide image from a height of zero: 6000 x 20 would give 256 * 20 / 6000 = 0.
    const ImageDataPtr full = r.image->imageData(Size(256, std::max(1, 256 * whole.height / whole.width)), Rect(), true);
    ASSERT_TRUE(full);

    auto context = std::make_shared<EffectParametersContext>();
    context->sourceImage = r.image;
    auto effect = EffectFactory::instance().makeEffectWithID("VEXARawDevelopEffect", context);
    ASSERT_TRUE(effect);
    EffectCallContext ctx;
    ctx.input = full;
    ctx.output = std::make_shared<ImageData>(full->size(), full->colorProfileType());
    // The region is in pixels of the full image although the input is a reduced copy of it.
    ctx.roi = {0, 0, r.image->size().width, r.image->size().height};
    ctx.image = r.image;
    ASSERT_TRUE(effect->processImage(ctx));
    for (int i = 0; i < full->width() * full->height(); ++i) {
        const auto& p = ctx.output->data()[i];
        ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << i;
    }
    // With a camera profile the picture is developed, without one it passes through.
    EXPECT_EQ(!same(ctx.output, full), metadata->exif.hasCameraProfile);
}

// Another camera's profile applied to a raw: at the as-shot white balance a grey the camera saw
// as neutral develops grey, as under the camera's own profile. Before, the shot's temperature
// and tint were kept as numbers, which the other profile's matrices put elsewhere.
TEST(RawDevelopEffect, CustomProfileKeepsTheShotsNeutralGrey) {
    VX_REQUIRE_TESTDATA(own, kProfile);
    VX_REQUIRE_TESTDATA(custom, kOtherProfile);
    QuarnelExifData exif;
    exif.isRaw = true;
    const float wb[4] = {2.1f, 1.0f, 1.45f, 1.0f};
    std::copy(std::begin(wb), std::end(wb), exif.wbMultipliers);
    const dng::Vector neutral = RawImage::asShotNeutral(wb);
    auto dcp = loadProfile(own);
    ASSERT_TRUE(dcp);
    // As the decoder sets the record up: the shot's neutral through the camera's own profile.
    const dng::XYCoord xy = dcp->neutralToXY(neutral);
    // The white point and the temperature and tint derived from it must be in place before the
    // metadata is built from this record below.
    dcp->setWhiteXY(float(xy.x), float(xy.y));
    zaze_temperature_tint_from_xy(float(xy.x), float(xy.y), &exif.WBTemperature, &exif.WBTint);
    exif.hasCameraProfile = true;
    exif.dcpData = dcp;
    exif.defaultDcp = dcp;
    auto metadata = std::make_shared<const ImageMetadata>(exif, nullptr);
    // The picture is the camera's neutral times 0.3, so its channels are not equal; they become
    // equal only if development applies the right white balance.
    auto grey = std::make_shared<ImageData>(kSize, ImageDataColorProfileType_KelvraRGB);
    for (int i = 0; i < kSize.width * kSize.height; ++i)
        grey->data()[i] = {0.3f * float(neutral[0]), 0.3f * float(neutral[1]), 0.3f * float(neutral[2])};
    const auto image = std::make_shared<Image>(std::make_shared<const StatusSource>(grey, metadata, FULL_LOADED));

    // Returns the spread of the channels relative to the largest: (0.50, 0.49, 0.50) gives 0.01 /
    // 0.50 = 0.02, which passes the limit of 0.03. A black result counts as 1, so an empty output
    // cannot pass as grey. The picture is flat, so the centre pixel is enough.
    auto chroma = [&](Effect& effect) {
        set(effect, "Temperature", exif.WBTemperature);
        set(effect, "Tint", zaze_map_tint_percents(exif.WBTint, true));
        EffectCallContext ctx;
        ctx.input = grey;
        ctx.output = std::make_shared<ImageData>(kSize, ImageDataColorProfileType_KelvraRGB);
        ctx.roi = {0, 0, kSize.width, kSize.height};
        ctx.image = image;
        EXPECT_TRUE(effect.processImage(ctx));
        const auto p = ctx.output->at(kSize.width / 2, kSize.height / 2);
        const float hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        return hi > 0 ? (hi - lo) / hi : 1.0f;
    };
    RawDevelopEffect effect;
    EXPECT_LT(chroma(effect), 0.03f);
    // The second measurement sends the same temperature and tint numbers; only the profile has
    // changed.
    setTexture(effect, custom.string());
    EXPECT_LT(chroma(effect), 0.03f);
}

// A camera raw without a profile file of its own develops through a profile made from the
// decoder's camera matrix, so another camera's ".dcp" applies to it too: the chart's grey patch
// keeps the colour the shot's white balance gave it under the camera's own profile.
TEST(RawDevelopEffect, CameraRawTakesAProfileAndAnotherCamerasDcp) {
    VX_REQUIRE_TESTDATA(path, "raw-real/canon-powershot-g2-colorchecker.crw");
    VX_REQUIRE_TESTDATA(custom, kOtherProfile);
    const ImageReaderResult r = ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag_EngineDefault, nullptr);
    ASSERT_EQ(r.error, NoError);
    ASSERT_TRUE(r.image);
    r.image->waitForFullRaw();
    const auto metadata = r.image->imageSource()->metadata();
    ASSERT_TRUE(metadata);
    ASSERT_TRUE(metadata->exif.hasCameraProfile);
    ASSERT_TRUE(metadata->exif.dcpData);
    EXPECT_TRUE(metadata->exif.dcpData->profile->emulated);
    const Size whole = r.image->size();
    // The patch position below is fixed in pixels of this frame, so another size would sample the
    // wrong part of the chart.
    ASSERT_EQ(whole, Size(2272, 1704));
    const Size small(284, 213);  // an eighth
    const ImageDataPtr input = r.image->imageData(small, Rect(), true);
    ASSERT_TRUE(input);

    auto context = std::make_shared<EffectParametersContext>();
    context->sourceImage = r.image;
    auto greyPatch = [&](Effect& effect) {
        set(effect, "Temperature", metadata->exif.WBTemperature);
        set(effect, "Tint", zaze_map_tint_percents(metadata->exif.WBTint, true));
        EffectCallContext ctx;
        ctx.input = input;
        ctx.output = std::make_shared<ImageData>(small, input->colorProfileType());
        ctx.roi = {0, 0, whole.width, whole.height};
        ctx.image = r.image;
        EXPECT_TRUE(effect.processImage(ctx));
        // The middle grey of the chart's bottom row (neutral 5) at (1304, 1288) of the full frame.
        double s[3] = {0, 0, 0};
        // Divided by eight the patch centre is (163, 161). The window covers x 158 to 167 and y
        // 156 to 165, which is 100 pixels, hence the division by 100.
        for (int y = 156; y < 166; ++y)
            for (int x = 158; x < 168; ++x) {
                const auto p = ctx.output->at(x, y);
                s[0] += p.r, s[1] += p.g, s[2] += p.b;
            }
        return std::array<double, 3>{s[0] / 100, s[1] / 100, s[2] / 100};
    };
    auto effect = EffectFactory::instance().makeEffectWithID("VEXARawDevelopEffect", context);
    ASSERT_TRUE(effect);
    const auto own = greyPatch(*effect);
    setTexture(*effect, custom.string());
    const auto other = greyPatch(*effect);
    // Neutral balance of a patch: each channel against the mean of the three.
    auto balance = [](const std::array<double, 3>& p, int c) { return p[size_t(c)] * 3 / (p[0] + p[1] + p[2]); };
    // Dividing by the mean removes brightness, which the two profiles may render differently. For
    // (0.20, 0.25, 0.30) the red balance is 0.20 * 3 / 0.75 = 0.8.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(balance(other, c), balance(own, c), 0.02) << c;
    // Guards the comparison above: in a nearly black patch the ratios would say little about
    // colour.
    EXPECT_GT(own[1], 0.05);
}
