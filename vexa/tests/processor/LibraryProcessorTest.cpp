/*
 * Runs the library's own ImageProcessor on small computed pictures and checks pixels, sizes, error
 * output and cache state. imageLayer and gainLayer build the stack from the bottom up, with
 * size_t(-1) meaning on top; startProcessing renders it, and getLastResult and
 * getLastResultThumbnail hand back the outcome. Expected values come from arithmetic on the
 * picture's ramps or from a second, simpler render. Some tests render one processor several times,
 * and there the changes made between the renders are what is being checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/processor/ImageProcessor.h>
#include <vexa/effects/RenderEffectHooks.h>
#include <vexa/utils/Settings/Settings.h>

#include "FakeLayers.h"

using vexa::Size;

namespace {

std::shared_ptr<vexa::ImageLayer> imageLayer(int w, int h, float base) {
    return std::make_shared<vexa::ImageLayer>(vxfake::makeImage(vxfake::makePicture(w, h, base)));
}

// The optional out pointer gives the test the effect itself, so that it can read the run count
// after a render. Level 0 stands on its own in the stack, while level 1 belongs to the group of
// the layer below.
std::shared_ptr<vexa::AdjustmentLayer> gainLayer(float amount, size_t level, std::shared_ptr<vxfake::GainEffect>* out = nullptr) {
    auto layer = std::make_shared<vexa::AdjustmentLayer>(level);
    auto effect = std::make_shared<vxfake::GainEffect>();
    effect->set(amount);
    layer->pushBackEffect(effect);
    if (out) *out = effect;
    return layer;
}

TEST(LibraryProcessor, RendersAndReplaysAfterAnOpacityChange) {
    vexa::ImageProcessor p;
    p.addLayer(imageLayer(32, 24, 0.1f), 0);
    std::shared_ptr<vxfake::GainEffect> low, high;
    auto blended = gainLayer(60, 0, &low);
    p.addLayer(blended, size_t(-1));
    p.addLayer(gainLayer(-20, 0, &high), size_t(-1));
    // Set before the first render, so that render already has a blend step whose inputs can be
    // kept for the replay.
    blended->setOpacity(0.5f);

    vexa::ImageProcessorSettings s;
    s.useCache = true;
    s.previewQuality = true;
    p.startProcessing(s);
    const auto first = p.getLastResult();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (Size{32, 24}));
    // 0.5 * (1.6 x) + 0.5 x, then 0.8 of that.
    EXPECT_NEAR(first->at(5, 0).r, 0.8f * 1.3f * (0.1f + 0.05f), 1e-5f);
    ASSERT_TRUE(p.getLastResultThumbnail());
    EXPECT_EQ(p.getLastResultThumbnail()->size(), (Size{8, 6}));

    blended->setOpacity(0.25f);
    p.startProcessing(s);
    // Each render with a thumbnail runs an effect twice, once for the picture and once for the
    // thumbnail. The changed opacity only alters how low's output is mixed in, so low stays at 2,
    // while high sits above the mix and goes from 2 to 4.
    EXPECT_EQ(low->runs, 2) << "the blended layer's effect is replayed";
    EXPECT_EQ(high->runs, 4);
    const auto second = p.getLastResult();
    ASSERT_TRUE(second);
    // The new mix is 0.25 * 1.6 + 0.75 = 1.15, so red 0.15 becomes 0.15 * 1.15 * 0.8 = 0.138.
    EXPECT_NEAR(second->at(5, 0).r, 0.8f * 1.15f * 0.15f, 1e-5f);
}

// A render of a picture at its own size, an export's as a view's, reads the source's pixels
// where they are: the layer makes no working copy of them, and both give the same pixels.
TEST(LibraryProcessor, ARenderAtTheSourcesSizeReadsItWithoutAWorkingCopy) {
    for (const bool withEffect : {false, true}) {
        SCOPED_TRACE(withEffect ? "with an effect" : "the picture alone");
        std::shared_ptr<vexa::ImageData> rendered[2];
        for (const bool exportMode : {false, true}) {
            // A fresh processor and layer for each mode, so nothing kept from the first render can
            // make the second one match.
            vexa::ImageProcessor p;
            const auto picture = imageLayer(32, 24, 0.1f);
            p.addLayer(picture, 0);
            if (withEffect) p.addLayer(gainLayer(60, 0), size_t(-1));
            vexa::ImageProcessorSettings s;
            s.exportMode = exportMode;
            p.startProcessing(s);
            ASSERT_TRUE(p.getLastResult());
            // The bool serves as the index: slot 0 holds the view's render and slot 1 the
            // export's.
            rendered[exportMode] = p.getLastResult();
            EXPECT_FALSE(picture->unit()->hasWorkingImage());
        }
        // Has to be an ASSERT, because the memcmp below reads as many bytes from both buffers as
        // the first one holds.
        ASSERT_EQ(rendered[0]->size(), rendered[1]->size());
        EXPECT_EQ(std::memcmp(rendered[0]->data(), rendered[1]->data(), size_t(rendered[0]->sizeInBytes())), 0);
        EXPECT_NEAR(rendered[1]->at(5, 0).r, (withEffect ? 1.6f : 1.0f) * (0.1f + 0.05f), 1e-5f);
    }
}

// With the clipping overlay on, the render hands back the overlay: channels under 0.01 black
// and the rest white, or in white mode channels over 0.99 white and the rest black.
TEST(LibraryProcessor, ClippingOverlayReplacesTheResult) {
    for (const bool white : {false, true}) {
        vexa::ImageProcessor p;
        p.addLayer(imageLayer(16, 8, 0.005f), 0);
        p.setOverlayPixelsType(white ? vexa::OverlayPixelsWhite : vexa::OverlayPixelsBlack);
        p.startProcessing({});
        const auto result = p.getLastResult();
        ASSERT_TRUE(result);
        for (int64_t i = 0; i < result->area(); ++i)
            for (const float v : {result->data()[i].r, result->data()[i].g, result->data()[i].b})
                ASSERT_TRUE(v == 0.0f || v == 1.0f) << white << " at " << i;
        // The same picture rendered without the overlay supplies the value to classify, so
        // anything the render does to the pixels is part of the expectation. The first pixel is
        // about 0.005, which gives 0 in both modes: it is under 0.01 and not over 0.99.
        vexa::ImageProcessor plain;
        plain.addLayer(imageLayer(16, 8, 0.005f), 0);
        plain.startProcessing({});
        const float v = plain.getLastResult()->data()[0].r;
        EXPECT_EQ(result->data()[0].r, white ? (v > 0.99f ? 1.0f : 0.0f) : (v < 0.01f ? 0.0f : 1.0f));
    }
}

TEST(LibraryProcessor, BadRequestsAreReported) {
    vexa::ImageProcessor empty;
    testing::internal::CaptureStderr();
    empty.startProcessing({});
    // Called while stderr is still captured, because this call prints the last of the three
    // expected lines. The first two come from startProcessing, and the search string fixes their
    // order.
    EXPECT_FALSE(empty.getLastResult());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bool vexa::ImageProcessor::prepareProcessing(vexa::ImageProcessorSettings &) There aren't any "
                       "layers!\nvoid vexa::ImageProcessor::startProcessing(vexa::ImageProcessorSettings) Start "
                       "condition aren't correct!\nVery bad vexa using#3!\n"),
              std::string::npos)
        << err;

    vexa::ImageProcessor p;
    p.addLayer(imageLayer(16, 12, 0.2f), 0);
    vexa::ImageProcessorSettings s;
    // One column wider than the 16 by 12 picture.
    s.processingROI = {0, 0, 17, 12};
    testing::internal::CaptureStderr();
    p.startProcessing(s);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Incorrect processingROI rect!"), std::string::npos);
    // Before any render the original stands in for the result.
    testing::internal::CaptureStderr();
    const auto fallback = p.getLastResult();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Very bad vexa using#3!\n");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->size(), (Size{16, 12}));

    vexa::ImageProcessor adjustmentFirst;
    adjustmentFirst.addLayer(gainLayer(10, 0), 0);
    testing::internal::CaptureStderr();
    adjustmentFirst.startProcessing({});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("orig image is broken!"), std::string::npos);
}

TEST(LibraryProcessor, ThumbnailSizes) {
    struct Case {
        Size canvas;
        vexa::Rect crop;
        bool applyCrop;
        Size expected;
    };
    // The sizes fit a quarter of the canvas, or of the crop when it applies, rounded down and with
    // the longer side held to 120. 10 gives 2, 3 gives 0, 1000 would give 250 and is held to 120,
    // and the 400 by 100 crop gives 100 by 25.
    const Case cases[] = {{{1000, 500}, {}, true, {120, 60}},      {{10, 10}, {}, true, {2, 2}},
                          {{3, 3}, {}, true, {0, 0}},              {{4000, 3000}, {0, 0, 400, 100}, true, {100, 25}},
                          {{4000, 3000}, {0, 0, 400, 100}, false, {120, 90}}};
    for (const Case& c : cases) {
        vexa::ImageProcessor p;
        p.setCanvasSize(c.canvas);
        p.setCropDescription({0.0f, c.crop});
        EXPECT_EQ(p.thumbSize(c.applyCrop), c.expected) << c.canvas.width << "x" << c.canvas.height;
    }
}

TEST(LibraryProcessor, OriginalsAndLowResolution) {
    vexa::ImageProcessor p;
    auto layer = imageLayer(400, 300, 0.3f);
    p.addLayer(layer, 0);
    // The low-resolution request needs another size than the layer's own, so the settings are
    // compared afterwards to show that the layer is left as it was.
    const auto before = layer->transformSettings();
    const auto low = p.getOriginalImageWithRawDevelop(false, true);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->size(), (Size{120, 90}));
    EXPECT_EQ(layer->transformSettings(), before);
    const auto full = p.getOriginalImageWithRawDevelop(true, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), (Size{400, 300}));

    const auto thumb = p.getOriginalThumbnail();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), (Size{100, 75}));
    // Pointer equality shows that the second call returns the kept thumbnail. The test still holds
    // thumb when the cache is cleared, so its address can't be reused and the inequality below
    // really means a new object.
    EXPECT_EQ(p.getOriginalThumbnail(), thumb);
    p.clearCache();
    EXPECT_NE(p.getOriginalThumbnail(), thumb);
    EXPECT_EQ(p.getOriginalImage(), layer->getSourceImage());

    testing::internal::CaptureStderr();
    const auto resultThumb = p.getLastResultThumbnail();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Very bad vexa using#3!\n");
    ASSERT_TRUE(resultThumb);
    EXPECT_EQ(resultThumb->size(), (Size{100, 75}));

    vexa::ImageProcessor adjustmentFirst;
    adjustmentFirst.addLayer(gainLayer(10, 0), 0);
    EXPECT_FALSE(adjustmentFirst.getOriginalImage());
    EXPECT_FALSE(adjustmentFirst.getOriginalImageWithRawDevelop(false, false));
}

TEST(LibraryProcessor, LowResolutionFactorsFromSettings) {
    const auto f = vexa::ImageProcessor().lowResScaleFactor();
    EXPECT_FLOAT_EQ(f.retina, 0.6f);
    EXPECT_FLOAT_EQ(f.nonRetina, 0.85f);
    // This is 2^64 - 1, the largest 64-bit unsigned value.
    EXPECT_EQ(f.minimalSideLength, 18446744073709551615ull);
    auto* settings = vexa::vexasettings();
    for (const char* key : {"LowResScaleFactor.retina", "LowResScaleFactor.nonreting", "LowResScaleFactor.minimalSideLength"})
        EXPECT_TRUE(settings->isPathPresent(key)) << key;
}

TEST(LibraryProcessor, PreviewAndBackgroundSplit) {
    vexa::ImageProcessor p;
    auto a = imageLayer(16, 12, 0.1f), b = imageLayer(16, 12, 0.5f);
    auto a1 = gainLayer(10, 1), b1 = gainLayer(20, 1), c = gainLayer(30, 0);
    p.addLayer(a, 0);
    // From the bottom the stack is a, a1, b, b1, c. Splitting at b puts copies of b and b1 in the
    // preview and of a and a1 in the background; c, a level 0 layer above the group, goes into
    // neither.
    for (const vexa::BaseLayerPtr& l : std::initializer_list<vexa::BaseLayerPtr>{a1, b, b1, c}) p.addLayer(l, size_t(-1));
    // Switched on here so that the check on the preview's copy shows the split turning it off.
    b->setUseMask(true);

    const auto [preview, background] = p.getImageLayerPreviewAndBackgroundProcessors(b);
    ASSERT_TRUE(preview && background);
    ASSERT_EQ(preview->getLayersCount(), 2u);
    EXPECT_EQ(preview->layerAtIndex(0)->type(), vexa::LayerType_Image);
    EXPECT_NE(preview->layerAtIndex(0), b) << "copies, not shared layers";
    EXPECT_FALSE(preview->layerAtIndex(0)->isUseMask());
    EXPECT_EQ(preview->layerAtIndex(1)->level(), 1u);
    ASSERT_EQ(background->getLayersCount(), 2u);
    EXPECT_EQ(background->layerAtIndex(0)->type(), vexa::LayerType_Image);
    EXPECT_EQ(background->layerAtIndex(1)->level(), 1u);
    EXPECT_EQ(background->canvasSize(), p.canvasSize());
    EXPECT_EQ(preview->canvasSize(), (Size{16, 12}));

    // A layer that isn't in the stack gives two empty processors, not null pointers.
    const auto [none1, none2] = p.getImageLayerPreviewAndBackgroundProcessors(imageLayer(4, 4, 0.0f));
    EXPECT_EQ(none1->getLayersCount(), 0u);
    EXPECT_EQ(none2->getLayersCount(), 0u);
}

TEST(LibraryProcessor, StoppedRenderKeepsTheLastResult) {
    vexa::ImageProcessor p;
    auto img = imageLayer(16, 12, 0.2f);
    p.addLayer(img, 0);
    p.addLayer(gainLayer(10, 0), size_t(-1));
    vexa::ImageProcessorSettings s;
    s.useCache = true;
    p.startProcessing(s);
    const auto previous = p.getLastResult();
    ASSERT_TRUE(previous);
    // The flag is already raised when the render starts, so the outcome doesn't depend on timing.
    s.stopProcessing = std::make_shared<std::atomic<bool>>(true);
    p.startProcessing(s);
    EXPECT_EQ(p.getLastResult(), previous);
    // The layer still asks for processing and the cache is empty, so a later render has to start
    // over instead of building on half-finished data.
    EXPECT_TRUE(img->isNeedProcessing());
    EXPECT_TRUE(p.computeUnit->cache.empty());
}

// Keeps the base image it is handed, so a test can examine what the effect was given. The id
// passed to GainEffect is the one that marks a lens correction.
class LensProbe : public vxfake::GainEffect, public vexa::LensBaseImageEffect {
public:
    LensProbe() : GainEffect("VEXALensCorrectionEffect") {}
    void setBaseImage(vexa::ImageDataPtrConst image) override { base = std::move(image); }
    vexa::ImageDataPtrConst getBaseImage() const override { return base; }
    vexa::ImageDataPtrConst base;
};

TEST(LibraryProcessor, LensCorrectionPreviewRendersTheBaseAtMostAThousandWide) {
    struct Case {
        int w, h;
        Size expected;
    };
    for (const Case c : {Case{2000, 1000, {1000, 500}}, Case{600, 400, {600, 400}}}) {
        vexa::ImageProcessor p;
        p.addLayer(imageLayer(c.w, c.h, 0.2f), 0);
        p.addLayer(gainLayer(30, 1), size_t(-1));
        auto lens = std::make_shared<vexa::AdjustmentLayer>(0);
        auto effect = std::make_shared<LensProbe>();
        effect->set(10);
        lens->pushBackEffect(effect);
        p.addLayer(lens, size_t(-1));
        vexa::ImageProcessorSettings s;
        s.lensCorrectionPreview = true;
        // A tenth of the picture's size, so the result's size can't be mistaken for that of the
        // base image checked below.
        s.processingSize = {c.w / 10, c.h / 10};
        p.startProcessing(s);
        ASSERT_TRUE(effect->base) << c.w;
        EXPECT_EQ(effect->base->size(), c.expected);
        // Blue is the same across the whole picture, so scaling doesn't change it and only the
        // gain shows: 0.2 * 1.3 = 0.26.
        EXPECT_NEAR(effect->base->at(0, 0).b, 0.2f * 1.3f, 1e-5f) << "the image layer's group is in the preview";
        // Image, level 1 gain and lens make three layers; two remain once the gain has been
        // rendered into the base image.
        EXPECT_EQ(p.enabledLayers.size(), 2u) << "the group went into the preview";
        ASSERT_TRUE(p.getLastResult());
        EXPECT_EQ(p.getLastResult()->size(), (Size{c.w / 10, c.h / 10}));
    }
}

TEST(LibraryProcessor, FullQualityClipsUnlessAskedToKeepHighValues) {
    vexa::ImageProcessor p;
    p.addLayer(imageLayer(16, 8, 0.6f), 0);
    p.addLayer(gainLayer(100, 0), size_t(-1));  // doubles: the bright end goes above 1
    // Only full quality without keepHighValues clips. The highest red is 0.6 + 0.15 = 0.75,
    // doubled to 1.5, so an unclipped render lies well above the 1.1 asked for below.
    struct Case { bool preview, keep; bool clipped; } cases[] = {
        {false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        vexa::ImageProcessorSettings s;
        s.previewQuality = c.preview;
        s.keepHighValues = c.keep;
        p.startProcessing(s);
        const auto result = p.getLastResult();
        ASSERT_TRUE(result);
        float top = 0.0f;
        for (int64_t i = 0; i < result->area(); ++i) top = std::max(top, result->data()[i].r);
        if (c.clipped)
            EXPECT_LE(top, 1.0f) << c.preview << c.keep;
        else
            EXPECT_GT(top, 1.1f) << c.preview << c.keep;
    }
}

// A lens correction the image layer applies itself: brightens and masks the whole picture.
class LensStandIn : public vxfake::GainEffect, public vexa::ProcessMaskEffect {
public:
    LensStandIn() : GainEffect("VEXALensCorrectionEffect") {}
    bool processImage(vexa::EffectCallContext& ctx) override {
        // The gain has to run first, because the mask takes its size from the output and is full
        // strength everywhere.
        GainEffect::processImage(ctx);
        mask = std::make_shared<vexa::MaskImage>(ctx.output->size(), 1.0f);
        return true;
    }
    vexa::MaskImagePtr getLastProcessMask() const override { return mask; }
    vexa::MaskImagePtr mask;
};

TEST(LibraryProcessor, RemovingALensLayerDropsItsCorrectionFromTheNextRender) {
    // With the cache on, a correction could also survive in kept intermediate pictures, so both
    // settings are tried.
    for (const bool cache : {false, true}) {
        vexa::ImageProcessor plain;
        plain.addLayer(imageLayer(32, 24, 0.2f), 0);
        plain.addLayer(gainLayer(-10, 0), size_t(-1));
        vexa::ImageProcessorSettings s;
        s.useCache = cache;
        s.previewQuality = true;
        plain.startProcessing(s);
        const auto expected = plain.getLastResult();
        ASSERT_TRUE(expected);

        vexa::ImageProcessor p;
        p.addLayer(imageLayer(32, 24, 0.2f), 0);
        auto lens = std::make_shared<vexa::AdjustmentLayer>(0);
        auto effect = std::make_shared<LensStandIn>();
        effect->set(50);
        lens->pushBackEffect(effect);
        p.addLayer(lens, size_t(-1));
        p.addLayer(gainLayer(-10, 0), size_t(-1));
        p.startProcessing(s);
        ASSERT_TRUE(p.getLastResult());
        // Guards against an empty test: if the lens changed nothing, the comparison after its
        // removal would pass for no reason. Red at (3, 3) is 0.23 * 0.9 = 0.207 without the lens
        // and 0.23 * 1.5 * 0.9 = 0.3105 with it.
        ASSERT_GT(std::fabs(p.getLastResult()->at(3, 3).r - expected->at(3, 3).r), 0.01f) << "the correction shows";

        p.removeLayer(lens);
        p.startProcessing(s);
        const auto after = p.getLastResult();
        ASSERT_TRUE(after);
        ASSERT_EQ(after->size(), expected->size());
        // Compared exactly, since both processors now hold the same layers and should do the same
        // arithmetic.
        for (int64_t i = 0; i < after->area(); ++i) ASSERT_EQ(after->data()[i], expected->data()[i]) << cache << " at " << i;
    }
}

TEST(LibraryProcessor, HotPixelDisplayMarksClippedWhites) {
    vexa::ImageProcessor p;
    p.addLayer(imageLayer(32, 24, 0.7f), 0);  // bright towards the bottom right corner
    p.setShowHotPixels(true);
    testing::internal::CaptureStderr();
    p.startProcessing({});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Effect isn't supported"), std::string::npos) << err;
    const auto result = p.getLastResult();
    ASSERT_TRUE(result);
    // In the picture, (31, 23) has red 0.7 + 0.31 = 1.01 and green 0.7 + 0.46 = 1.16 with blue
    // still 0.7, so two channels past 1 are enough to be marked. (0, 0) is 0.7 throughout and
    // keeps its colour.
    const auto hot = result->at(31, 23), plain = result->at(0, 0);
    EXPECT_EQ(hot.r, 1.0f);
    EXPECT_EQ(hot.g, 0.0f);
    EXPECT_EQ(hot.b, 0.0f);
    EXPECT_NEAR(plain.r, 0.7f, 1e-3f);
    EXPECT_NEAR(plain.g, 0.7f, 1e-3f);
}

}  // namespace
