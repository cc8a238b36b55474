/*
 * Runs the lens correction, defringe and lens vignette code on small synthetic pictures and
 * compares single pixels with values worked out by hand. Most tests build a picture from a fill
 * function, wrap it as an image, set parameters on a fresh effect and pass both to a shared helper
 * that makes the call context and returns the output. The usual fill encodes position as colour,
 * so an expected colour states which source point a pixel was read from. Further tests open real
 * raw files, or run the effect through the layer processor and look at the mask and base image it
 * hands over.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/io/ImageReader.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/lens/EmbeddedLensProfile.h>
#include <vexa/lens/LensDefringe.h>
#include <vexa/lens_effects/LensCorrectionEffect.h>
#include <vexa/lens_effects/LensVignetteEffect.h>
#include <vexa/processor/ImageProcessor.h>

#include "support/EffectParameters.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

using Fill = std::function<PixelRGB<float>(int x, int y)>;

// Calls fill once for each pixel, row by row, and stores the result unclamped, so a test can put
// in values below 0 or above 1.
ImageDataPtr picture(int w, int h, const Fill& fill) {
    auto img = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = fill(x, y);
    return img;
}

// Red follows x, green follows y: a sample's position can be read back from its colour.
PixelRGB<float> ramp(int x, int y) { return {0.1f + 0.01f * float(x), 0.1f + 0.01f * float(y), 0.5f}; }

// A null record is replaced by an empty one, so the source gets a record in either case. A test
// that needs metadata() to return null has to use BareSource instead.
std::shared_ptr<Image> imageOf(ImageDataPtr pixels, std::shared_ptr<ImageMetadata> metadata = nullptr) {
    if (!metadata) metadata = std::make_shared<ImageMetadata>();
    return std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(pixels), std::move(metadata)));
}

// A detection that failed: get() rethrows what the task threw.
class FailedDistortion : public IFuture<LensCorrectionData::AutoDetected::distortion_t> {
public:
    // Reports a result as ready, so code that asks valid() first still goes on to get() and meets
    // the exception.
    bool valid() const override { return true; }
    void wait() override {}
    LensCorrectionData::AutoDetected::distortion_t get() override { throw std::runtime_error("detection failed"); }
};

// A source whose metadata is gone.
class BareSource : public ImageSource {
public:
    using ImageSource::ImageSource;
    // The inherited constructor still takes a real record; only this accessor hides it, which
    // makes the null visible to whoever asks the source.
    ImageMetadataPtr metadata() const override { return nullptr; }
};

using vxtest::setValues;

// Gives the effect default transform settings, without a crop, so output pixel (x, y) stands for
// image pixel (x, y) before any correction. Tests that predict source positions call it before
// run().
void plainView(Effect& e) {
    e.setAdditionalSettings(std::make_shared<EffectAdditionalSettings>(
        EffectAdditionalSettings{std::make_shared<const ImageTransformSettings>(), true}));
}

// The whole picture at its own size.
ImageDataPtr run(Effect& e, const std::shared_ptr<Image>& image, float prefill = 0.0f) {
    // The prefill value marks pixels the effect did not write: with -1, any pixel the effect
    // reached would differ, since the test pictures and the grey border are not negative.
    EffectCallContext ctx;
    // The input is plain black, so when a test finds the picture's colours in the output they were
    // read through ctx.image or the base image, not from ctx.input.
    ctx.input = std::make_shared<ImageData>(image->size(), PixelRGB<float>{0, 0, 0}, ImageDataColorProfileType_KelvraRGB);
    ctx.output = std::make_shared<ImageData>(image->size(), PixelRGB<float>{prefill, prefill, prefill},
                                             ImageDataColorProfileType_KelvraRGB);
    ctx.roi = Rect(0, 0, image->width(), image->height());
    ctx.image = image;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and compiles only in
    // functions returning void.
    EXPECT_TRUE(e.processImage(ctx));
    return ctx.output;
}

// Smallest root in (0, 2) of t (1 + k r2 t^2) = 1, by bisection: where the manual model brings
// a ray point onto its target.
float rayFactor(float k, float r2) {
    // The bracket matters for negative k. With k = -0.0728 and r2 = 2 the product is about 0.85 at
    // t = 1, 1.009 at t = 1.5 and only 0.84 at t = 2, so it crosses 1 twice. The first midpoints,
    // 1 and 1.5, close in on the smaller root near 1.40; another bracket could step over the
    // narrow stretch above 1.
    float lo = 0, hi = 2;
    for (int i = 0; i < 60; ++i) {
        // Below 1 the root lies to the right, so lo moves up; otherwise hi moves down. Sixty
        // halvings of a width of 2 go past float precision.
        const float t = 0.5f * (lo + hi);
        (t * (1 + k * r2 * t * t) < 1 ? lo : hi) = t;
    }
    return 0.5f * (lo + hi);
}

}  // namespace

// Both effects must be obtainable by id and idle with their default values. The parameter count is
// pinned as well, so adding or removing a parameter of the correction effect means changing this
// test.
TEST(LensCorrectionEffect, FactoryDefaultsAndHooks) {
    for (const char* id : {"VEXALensCorrectionEffect", "VEXALensVignetteEffect"}) {
        const auto e = EffectFactory::instance().makeEffectWithID(id, nullptr);
        // ASSERT, since the next lines dereference the pointer.
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->id(), id);
        EXPECT_FALSE(e->isNeedProcessing()) << id;
    }
    LensCorrectionEffect e;
    EXPECT_EQ(e.getDefaultParameters().size(), 18u);
    EXPECT_FALSE(e.getLastProcessMask());
    // Cleared first, so that the flag found set below can only come from setBaseImage().
    e.setNeedRecompute(false);
    e.setBaseImage(picture(4, 4, ramp));
    EXPECT_TRUE(e.isNeedRecompute());
    EXPECT_TRUE(e.getBaseImage());
    setValues(e, {{"Fisheye", 10}});
    EXPECT_TRUE(e.isNeedProcessing());
}

// Only red may move. Red depends on x alone, so its value gives the horizontal source position,
// while green and blue must come out as they went in.
TEST(LensCorrectionEffect, ManualRedAberrationAloneScalesTheRedPosition) {
    const int W = 60, H = 40;
    const auto image = imageOf(picture(W, H, ramp));
    LensCorrectionEffect e;
    plainView(e);
    setValues(e, {{"ChromaticAberrationR", 50}});
    const auto out = run(e, image);
    EXPECT_FALSE(e.getLastProcessMask()) << "every pixel is covered";
    // Here 1 + 50 / 600, about 1.083.
    const float scale = 1 + 50.0f / (10 * W);
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 5}, {30, 20}, {59, 39}}) {
        // Column 10 reads 30 - 20 * 1.083 = 8.33, a red of 0.183. Column 0 would read -2.5 and
        // column 59 about 61.4; both are held at the frame's edge instead of turning grey, which
        // is why no mask is expected above.
        const float rx = std::clamp(30 + (float(x) - 30) * scale, 0.0f, float(W - 1));
        EXPECT_NEAR(out->at(x, y).r, 0.1f + 0.01f * rx, 1e-5) << x << "," << y;
        EXPECT_NEAR(out->at(x, y).g, ramp(x, y).g, 1e-6);
        EXPECT_NEAR(out->at(x, y).b, 0.5f, 1e-6);
    }
}

// At either end of the range the correction must zoom until no empty border shows. The expected
// source position is computed independently with rayFactor() and compared with what the effect
// sampled.
TEST(LensCorrectionEffect, FullDistortionZoomsToFillTheFrame) {
    const int W = 60, H = 40;
    const float L = float(std::min(W, H));
    const auto image = imageOf(picture(W, H, ramp));
    // The two ends are not symmetric: +100 corresponds to k = -0.0728 and -100 to k = 0.17.
    for (const auto& [value, k] : {std::pair{100.0f, -0.0728f}, {-100.0f, 0.17f}}) {
        LensCorrectionEffect e;
        plainView(e);
        setValues(e, {{"Distortion", value}});
        const auto out = run(e, image);
        EXPECT_FALSE(e.getLastProcessMask()) << value;
        // Blue is 0.5 in the whole picture and the border grey is 0.2, so any share of border in a
        // pixel pulls its blue below 0.5.
        for (int64_t i = 0; i < out->area(); ++i)
            ASSERT_GE(out->data()[i].b, 0.5f - 1e-4f) << value << ": no pixel blends toward grey";
        // The zoom: the smallest ray factor of the edge middles (r2 = 1) and the corner (r2 = 2).
        const float z = std::min(rayFactor(k, 1), rayFactor(k, 2)) * (L - 1) / L;
        // For k = -0.0728 the edge middles limit the zoom (1.096 against 1.40 at the corner); for
        // k = 0.17 the corner does (0.816 against 0.883). Taking only one of the two points would
        // give a wrong zoom for one sign.
        EXPECT_NEAR(std::min(rayFactor(k, 1), rayFactor(k, 2)), value > 0 ? 1.10f : 0.82f, 0.01f);
        const float d = -z;  // the left end of the centre row
        // For +100, z is about 1.068 after the 39/40 factor, and d * (1 + k d^2) is about -0.980,
        // so column 0 reads x = 0.61, just inside the frame. For -100 it reads about x = 3.58, as
        // the corner has already stopped the zoom.
        const float sx = 30 + d * (1 + k * d * d) * 30;
        EXPECT_NEAR(out->at(0, 20).r, 0.1f + 0.01f * sx, 3e-3) << value;
    }
}

// Checks what happens where the corrected picture does not reach the output: fully outside, fully
// inside, and partly covered.
TEST(LensCorrectionEffect, CoverageGreyBorderAndHalfPixel) {
    const int W = 50, H = 40;
    const auto image = imageOf(picture(W, H, ramp));
    LensCorrectionEffect shrink;
    plainView(shrink);
    setValues(shrink, {{"Scale", -100}});
    auto out = run(shrink, image);
    // The mask holds coverage: 0 where no source pixel lands, 1 where the picture fills the pixel.
    // It exists only when it is needed, so it is tested for null before use.
    const auto mask = shrink.getLastProcessMask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), (Size{W, H}));
    EXPECT_EQ(mask->at(0, 0), 0.0f);
    EXPECT_EQ(mask->at(W / 2, H / 2), 1.0f);
    // The border colour is exactly 0.2 in all channels. The picture's own corner is (0.1, 0.1,
    // 0.5), so neither the source nor the black input could pass for it.
    EXPECT_EQ(out->at(0, 0).r, 0.2f);
    EXPECT_EQ(out->at(0, 0).g, 0.2f);
    EXPECT_EQ(out->at(0, 0).b, 0.2f);

    // OffsetX 10 shifts by W * 0.01 = half a pixel: the last column is half covered.
    LensCorrectionEffect shift;
    plainView(shift);
    setValues(shift, {{"OffsetX", 10}});
    out = run(shift, image);
    EXPECT_FALSE(shift.getLastProcessMask()) << "half coverage alone keeps no mask";
    // v is 0.59, so an even mix with the grey gives 0.2 + 0.5 * 0.39 = 0.395.
    const float v = ramp(W - 1, 5).r;
    EXPECT_NEAR(out->at(W - 1, 5).r, 0.2f + 0.5f * (v - 0.2f), 1e-4);
    // Away from the edge the half pixel shows as interpolation: column 10 lies between source
    // columns 10 and 11 and reads 0.205.
    EXPECT_NEAR(out->at(10, 5).r, 0.1f + 0.01f * 10.5f, 1e-5);
}

// The gain runs from 1 at the centre to 1 + 50 / 100 = 1.5 at the corner. Blue is constant, so the
// two bounds on the top middle (0.5 and 0.75) say that its gain lies strictly between those ends.
TEST(LensCorrectionEffect, ManualVignetteBrightensTheCorners) {
    const int W = 60, H = 40;
    const auto image = imageOf(picture(W, H, ramp));
    LensCorrectionEffect e;
    plainView(e);
    setValues(e, {{"Vignette", 50}});
    const auto out = run(e, image);
    EXPECT_NEAR(out->at(0, 0).r, ramp(0, 0).r * 1.5f, 1e-4);
    EXPECT_NEAR(out->at(0, 0).b, 0.5f * 1.5f, 1e-4);
    EXPECT_NEAR(out->at(W / 2, H / 2).g, ramp(W / 2, H / 2).g, 1e-6);
    EXPECT_GT(out->at(W / 2, 0).b, 0.5f);
    EXPECT_LT(out->at(W / 2, 0).b, 0.75f);
}

// With a base image set, pixels come from that smaller picture and are not clamped, although
// DefringeOn stays at 100. Red 1.5 makes the difference visible: it becomes 1 with the defringe
// pass and stays 1.5 without it.
TEST(LensCorrectionEffect, BaseImageIsSampledAtItsScaleAndTurnsDefringeOff) {
    const int W = 60, H = 40;
    const auto bright = [](int, int) { return PixelRGB<float>{1.5f, 0.6f, 0.5f}; };
    const auto image = imageOf(picture(W, H, bright));
    LensCorrectionEffect e;
    plainView(e);
    setValues(e, {{"DefringeOn", 100}});
    auto out = run(e, image);
    EXPECT_EQ(out->at(10, 10).r, 1.0f) << "defringe clamps the full-resolution result";

    // The base has its own ramp at half size, so its colours give positions in base pixels.
    // Reading the full picture by mistake would give the constant 1.5.
    e.setBaseImage(picture(W / 2, H / 2, [](int x, int y) { return ramp(x, y); }));
    out = run(e, image);
    // Output (x, y) reads the base at (x / 2, y / 2), unclamped.
    EXPECT_NEAR(out->at(10, 6).r, ramp(5, 3).r, 1e-5);
    // Column 11 maps to 5.5 in the base, halfway between 0.15 and 0.16, so red is 0.155.
    EXPECT_NEAR(out->at(11, 6).r, 0.5f * (ramp(5, 3).r + ramp(6, 3).r), 1e-5);
    // Back to the bright fill, this time as base: an exact 1.5 shows that the clamp seen at the
    // start no longer happens.
    e.setBaseImage(picture(W / 2, H / 2, bright));
    out = run(e, image);
    EXPECT_EQ(out->at(10, 10).r, 1.5f);
}

// The flag is already set when processing starts, so not one pixel may be written, neither picture
// nor grey border. run() still expects processImage() to return true: being stopped is not
// reported as a failure.
TEST(LensCorrectionEffect, StopFlagLeavesTheRestUnwritten) {
    const auto image = imageOf(picture(40, 30, ramp));
    LensCorrectionEffect e;
    plainView(e);
    setValues(e, {{"Scale", -50}});
    auto context = std::make_shared<EffectContext>();
    context->stopProcessing = std::make_shared<const std::atomic<bool>>(true);
    e.setEffectContext(context);
    const auto out = run(e, image, -1.0f);
    for (int64_t i = 0; i < out->area(); ++i) ASSERT_EQ(out->data()[i].r, -1.0f);
}

// Unusable lens data must not change the picture or abort the run. Each broken source is compared,
// value for value, with a reference whose metadata is merely empty.
TEST(LensCorrectionEffect, MissingMetadataShortCurvesAndNoViewCountAsNoLensData) {
    const int W = 40, H = 30;
    const auto pixels = picture(W, H, ramp);
    // The first two switches ask for corrections that need lens data; the manual vignette and
    // distortion need none, and must still be applied when the data is missing.
    const std::map<std::string, float> values = {
        {"AutoLensCorrectionOn", 100}, {"ChromaticAberrationOn", 100}, {"Vignette", 80}, {"Distortion", 30}};
    LensCorrectionEffect reference;
    plainView(reference);
    setValues(reference, values);
    const auto expected = run(reference, imageOf(pixels));

    auto shortCurves = std::make_shared<ImageMetadata>();
    auto curves = std::make_shared<LensCorrectionData::EmbeddedLensProfile>();
    // A single sample leaves no second point to interpolate towards, and the profile must count as
    // absent.
    curves->distortion.samples = {0.3f};
    shortCurves->exif.lensCorrection.embeddedProfile = curves;
    auto failed = std::make_shared<ImageMetadata>();
    failed->exif.lensCorrection.autoDistortion = std::make_shared<FailedDistortion>();
    // The order matters: the stderr check below expects the failed detection at index 2.
    const std::shared_ptr<Image> images[] = {
        std::make_shared<Image>(std::make_shared<const BareSource>(pixels, std::make_shared<ImageMetadata>())),
        imageOf(pixels, shortCurves), imageOf(pixels, failed)};
    for (const auto& image : images) {
        LensCorrectionEffect e;  // no view transform
        setValues(e, values);
        // Each capture has to be closed by GetCapturedStderr() before the next one starts, as
        // gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        const auto out = run(e, image);
        const std::string err = testing::internal::GetCapturedStderr();
        // Compares two booleans, so it checks both directions: the exception's text must be
        // printed for the failed detection and must not appear for the other two sources.
        EXPECT_EQ(err.find("detection failed") != std::string::npos, image == images[2]) << err;
        for (int64_t i = 0; i < out->area(); ++i) {
            ASSERT_EQ(out->data()[i].r, expected->data()[i].r) << i;
            ASSERT_EQ(out->data()[i].b, expected->data()[i].b) << i;
        }
    }
}

// A camera raw opened the usual, fast way: the switch corrects its colour fringes with the estimate
// its full render made (it once reached a record the source no longer served, and the switch
// changed nothing).
TEST(LensCorrectionEffect, TheAberrationSwitchCorrectsARealRawOpenedTheFastWay) {
    for (const char* file : {"raw-real/nikon-d1.nef", "raw-real/canon-eos-d30.crw"}) {
        VX_REQUIRE_TESTDATA(path, file);
        const ImageReaderResult r = ImageReader::instance()->open(
            path, Size(), ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview, nullptr);
        ASSERT_EQ(r.error, NoError) << file;
        // The aberration estimate is made by the full render, so both the metadata check and the
        // runs below have to wait for it.
        r.image->waitForFullRaw();
        ASSERT_TRUE(r.image->imageSource()->metadata()->exif.lensCorrection.autoCA) << file;
        // A new effect for each call, so the second run cannot reuse anything the first one
        // computed.
        const auto with = [&](float on) {
            LensCorrectionEffect e;
            plainView(e);
            setValues(e, {{"ChromaticAberrationOn", on}});
            return run(e, r.image);
        };
        const auto off = with(0), on = with(100);
        int64_t moved = 0;
        // Adds 1 for a pixel whose red or blue differs. More than half must differ, so a handful
        // of changed pixels would not be enough to pass.
        for (int64_t i = 0; i < off->area(); ++i)
            moved += off->data()[i].r != on->data()[i].r || off->data()[i].b != on->data()[i].b;
        EXPECT_GT(moved, off->area() / 2) << file;
        // Lets the reader's outstanding work finish before the next file is opened.
        ImageReader::instance()->waitForAllTasks();
    }
}

// The effect sits in an adjustment layer, yet its coverage mask must turn up on the image layer,
// and the processor must supply the base image itself. The small picture is handed over at full
// size, the large one at half size.
TEST(LensCorrectionEffect, ThroughTheProcessorTheImageLayerGetsTheMaskAndAReducedBase) {
    struct Case {
        int w, h;
        Size base;
    };
    for (const Case c : {Case{40, 30, {40, 30}}, Case{2000, 1000, {1000, 500}}}) {
        ImageProcessor p;
        auto image = std::make_shared<ImageLayer>(imageOf(picture(c.w, c.h, [](int, int) {
            return PixelRGB<float>{0.6f, 0.6f, 0.6f};
        })));
        p.addLayer(image, 0);
        auto lensLayer = std::make_shared<AdjustmentLayer>(0);
        auto effect = std::make_shared<LensCorrectionEffect>();
        setValues(*effect, {{"Scale", -100}});
        lensLayer->pushBackEffect(effect);
        p.addLayer(lensLayer, size_t(-1));
        ImageProcessorSettings s;
        s.lensCorrectionPreview = true;
        // The large case is processed at 200 x 100 while its base is expected at 1000 x 500, so
        // the base size is not simply the processing size.
        s.processingSize = c.w > 100 ? Size{c.w / 10, c.h / 10} : Size{c.w, c.h};
        p.startProcessing(s);
        // Checked before the next line reads its size.
        ASSERT_TRUE(effect->getBaseImage()) << c.w;
        EXPECT_EQ(effect->getBaseImage()->size(), c.base);
        const auto mask = image->processWorkingMask();
        ASSERT_TRUE(mask) << c.w;
        EXPECT_EQ(mask->at(0, 0), 0.0f);
        EXPECT_EQ(mask->at(mask->width() / 2, mask->height() / 2), 1.0f);
        const auto result = p.getLastResult();
        ASSERT_TRUE(result);
        // A flat picture keeps its value through any resampling, so the centre can be compared
        // closely at either size.
        EXPECT_NEAR(result->at(result->width() / 2, result->height() / 2).g, 0.6f, 1e-4);
    }
}

// ---- defringe ----

TEST(LensDefringe, FlatImagesAreOnlyClamped) {
    // Without edges there is no fringe to repair, so the only effect left is the clamp to 0..1:
    // -0.5 becomes 0 and 1.7 becomes 1. The image is changed in place.
    auto img = picture(12, 9, [](int, int) { return PixelRGB<float>{-0.5f, 0.4f, 1.7f}; });
    defringe(img, 1.0f, nullptr);
    for (int64_t i = 0; i < img->area(); ++i) {
        ASSERT_EQ(img->data()[i].r, 0.0f);
        ASSERT_NEAR(img->data()[i].g, 0.4f, 1e-5);
        ASSERT_EQ(img->data()[i].b, 1.0f);
    }
}

// Pins the kernel's scale and its border rule. The local array named ramp hides the fill function
// of that name within this test.
TEST(LensDefringe, EdgeKernelStepAndBorderRows) {
    const int w = 8, h = 6;
    std::vector<float> step(size_t(w * h)), ramp(size_t(w * h)), out(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            step[size_t(y * w + x)] = x >= 4 ? 1.0f : 0.0f;
            ramp[size_t(y * w + x)] = float(y);
        }
    // At columns 3 and 4 the left and right neighbours differ by 1, which gives 16 * 0.35 / 9 =
    // 0.622. Column 1 sees only zeros and must give exactly 0.
    edgeKernelMagnitude(out.data(), step.data(), w, h, 0.35f, 1.0f / 9);
    EXPECT_NEAR(out[size_t(2 * w + 3)], 16 * 0.35f / 9, 1e-5);  // ~0.62 on either side of the step
    EXPECT_NEAR(out[size_t(2 * w + 4)], 16 * 0.35f / 9, 1e-5);
    EXPECT_EQ(out[size_t(2 * w + 1)], 0.0f);
    // At the top and bottom the centre row stands in for the missing one: half the slope.
    edgeKernelMagnitude(out.data(), ramp.data(), w, h, 0.35f, 1.0f / 9);
    // Inside the ramp the rows above and below differ by 2, hence twice the step's result. In the
    // first and last row they differ by only 1, so the result drops back to 0.622.
    EXPECT_NEAR(out[size_t(2 * w + 3)], 2 * 16 * 0.35f / 9, 1e-5);
    EXPECT_NEAR(out[3], 16 * 0.35f / 9, 1e-5);
    EXPECT_NEAR(out[size_t((h - 1) * w + 3)], 16 * 0.35f / 9, 1e-5);
}

// A seam pixel should lose its colour but not its brightness. The second half checks that a raw
// record changes the space in which the pass, and so its clamp, works.
TEST(LensDefringe, FringeTakesTheFlatHueAndRawRecordsAreWrapped) {
    // Dark left, bright right, a purple seam on the edge.
    const int w = 40, h = 20;
    // The seam's saturation starts at (0.7 - 0.3) / 0.7 = 0.57, far above the 0.1 allowed
    // afterwards, and its value, the largest channel, is 0.7.
    auto img = picture(w, h, [](int x, int) {
        if (x == 19 || x == 20) return PixelRGB<float>{0.6f, 0.3f, 0.7f};
        return x < 20 ? PixelRGB<float>{0.1f, 0.1f, 0.1f} : PixelRGB<float>{0.9f, 0.9f, 0.9f};
    });
    defringe(img, 1.0f, nullptr);
    const PixelRGB<float> seam = img->at(20, 10);
    float hue, sat, val;
    Rgb2Hsv(&hue, &sat, &val, seam.r, seam.g, seam.b);
    EXPECT_LT(sat, 0.1f) << "the grey flat area's saturation";
    EXPECT_NEAR(val, 0.7f, 0.02f) << "the seam keeps its own value";
    EXPECT_NEAR(img->at(2, 10).r, 0.1f, 1e-5);

    // A raw record: white balance and gamma around the pass, undone after it.
    auto record = std::make_shared<ImageMetadata>();
    record->exif.isRaw = true;
    record->exif.wbMultipliers[0] = 2.0f;
    record->exif.wbMultipliers[1] = 1.0f;
    record->exif.wbMultipliers[2] = 1.5f;
    auto flat = picture(10, 8, [](int, int) { return PixelRGB<float>{0.8f, 0.3f, 0.2f}; });
    // Balanced red is 0.8 * 2 = 1.6 and is clipped, so it cannot return to 0.8. Green stays at 0.3
    // and blue becomes 0.2 * 1.5 = 0.3; both are below 1 and survive the round trip.
    defringe(flat, 1.0f, record.get());
    EXPECT_NEAR(flat->at(3, 3).r, apply_inv_gamma(1.0f) / 2.0f, 1e-4) << "clipped in the balanced space";
    EXPECT_NEAR(flat->at(3, 3).g, 0.3f, 2e-3);
    EXPECT_NEAR(flat->at(3, 3).b, 0.2f, 2e-3);
    // The same multipliers stay in the record, but without isRaw they must be ignored: red 0.8 is
    // below 1 and comes back unchanged.
    record->exif.isRaw = false;
    flat = picture(10, 8, [](int, int) { return PixelRGB<float>{0.8f, 0.3f, 0.2f}; });
    defringe(flat, 1.0f, record.get());
    EXPECT_NEAR(flat->at(3, 3).r, 0.8f, 1e-5);
}

// ---- lens vignette ----

TEST(LensVignetteEffect, CentreUnchangedCornersReachTheirRadius) {
    const int W = 60, H = 40;  // 3:2
    const auto image = imageOf(picture(W, H, [](int, int) { return PixelRGB<float>{0.4f, 0.4f, 0.4f}; }));
    LensVignetteEffect e;
    EXPECT_FALSE(e.isNeedProcessing());
    setValues(e, {{"Amount", 100}, {"Midpoint", -100}});  // weight r^2
    EffectCallContext ctx;
    ctx.input = image->imageData(SizeZero, RectZero, false);
    ctx.output = std::make_shared<ImageData>(image->size(), ImageDataColorProfileType_KelvraRGB);
    ctx.roi = Rect(0, 0, W, H);
    ctx.image = image;
    ASSERT_TRUE(e.processImage(ctx));
    EXPECT_EQ(ctx.output->at(30, 20).r, 0.4f);
    // The change at weight 1. Dividing by it leaves only the weight, whatever the exposure curve
    // looks like.
    const float full = apply_exposure(0.4f, 1.3f, 0.9f, 0.5f) - 0.4f;
    ASSERT_GT(full, 0.0f);
    // Comes to 1300 / 1500 = 0.867, so this picture's corner lies at a radius of 0.93 and not at
    // 1.
    const float r2 = (30.0f * 30 + 20.0f * 20) / (30.0f * 50);
    EXPECT_NEAR(std::sqrt(r2), 0.93f, 0.005f);
    EXPECT_NEAR((ctx.output->at(0, 0).r - 0.4f) / full, r2, 1e-3);

    // One pixel wide: no distance to a corner, and no NaN.
    const auto thin = imageOf(picture(1, 5, [](int, int) { return PixelRGB<float>{0.4f, 0.4f, 0.4f}; }));
    EffectCallContext one;
    one.input = thin->imageData(SizeZero, RectZero, false);
    one.output = std::make_shared<ImageData>(thin->size(), ImageDataColorProfileType_KelvraRGB);
    one.image = thin;
    ASSERT_TRUE(e.processImage(one));
    // A NaN compares unequal to everything, so this exact comparison would catch it too.
    for (int y = 0; y < 5; ++y) EXPECT_EQ(one.output->at(0, y).r, 0.4f) << y;

    // Amount 0 changes nothing, whatever the midpoint.
    setValues(e, {{"Amount", 0}, {"Midpoint", 60}});
    // The output still holds the brightened corner of the first run, so a value near 0.4 also
    // shows that the pixel was written again.
    ASSERT_TRUE(e.processImage(ctx));
    EXPECT_NEAR(ctx.output->at(0, 0).r, 0.4f, 1e-3);
}

// With a crop the output covers only part of the image, so positions have to be offset by the
// crop's origin before sampling. An uncropped view could not reveal a missing offset.
TEST(LensCorrectionEffect, ViewTransformPlacesTheCroppedRegion) {
    const auto image = imageOf(picture(60, 40, ramp));
    LensCorrectionEffect e;
    auto view = std::make_shared<ImageTransformSettings>();
    view->crop.rect = Rect(10, 5, 20, 10);
    e.setAdditionalSettings(
        std::make_shared<EffectAdditionalSettings>(EffectAdditionalSettings{view, true}));
    EXPECT_EQ(e.transformImageViewRect(Rect(0, 0, 20, 10)), Rect(10, 5, 20, 10));
    setValues(e, {{"Fisheye", 10}});  // processed, but geometry-neutral
    EffectCallContext ctx;
    // Buffers and roi have the size of the crop, not of the 60 x 40 image.
    ctx.input = std::make_shared<ImageData>(Size{20, 10}, ImageDataColorProfileType_KelvraRGB);
    ctx.output = std::make_shared<ImageData>(Size{20, 10}, ImageDataColorProfileType_KelvraRGB);
    ctx.roi = Rect(0, 0, 20, 10);
    ctx.image = image;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(e.processImage(ctx));
    // Nothing may be printed on the way, so a complaint on stderr fails the test even if the
    // pixels are right.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const auto& [x, y] : {std::pair{0, 0}, {7, 3}, {19, 9}}) {
        // Output (19, 9) must read image pixel (29, 14), with red 0.39 and green 0.24; comparing
        // both channels checks both axes.
        EXPECT_NEAR(ctx.output->at(x, y).r, ramp(x + 10, y + 5).r, 1e-5) << x << "," << y;
        EXPECT_NEAR(ctx.output->at(x, y).g, ramp(x + 10, y + 5).g, 1e-5) << x << "," << y;
    }
}
