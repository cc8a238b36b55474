/*
 * Follows an image layer from its working image through lens correction and raw development, and
 * checks when each step runs, passes the picture through or is repeated. The fixture supplies a
 * layer with a transform, and the lens correction comes from a separate adjustment layer linked to
 * it. Pointer comparisons tell a cached or passed-through image from a newly computed one, and the
 * fake effect's run counter confirms it. The need flags are cleared before a step whose effect on
 * them is checked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>

#include "LayerTestSupport.h"

using namespace vexa;
using namespace layertest;

namespace {

constexpr Size kSize{16, 8};

// The load state is set on the pixels before they are wrapped in an image, and the transform comes
// last, so each test starts with a layer ready to render.
struct Fixture {
    explicit Fixture(bool raw = false, ImageLoadState state = FULL_LOADED) {
        auto pixels = ramp(kSize);
        pixels->setLoadState(state);
        layer = std::make_shared<ImageLayer>(imageOf(pixels, raw));
        layer->setTransform(wholeView(kSize));
    }
    // Links a lens-correction layer holding `effect` (or nothing).
    std::shared_ptr<AdjustmentLayer> linkLens(std::shared_ptr<Effect> effect) {
        // The base image layer is set before the effect is pushed, because a lens effect pushed
        // without one is reported. Tests hold on to the returned layer while they use the link.
        auto lens = std::make_shared<AdjustmentLayer>(0);
        lens->setBaseImageLayer(layer);
        if (effect) lens->pushBackEffect(std::move(effect));
        layer->setLensCorrectionLayer(lens);
        return lens;
    }
    std::shared_ptr<ImageLayer> layer;
};

TEST(ImageLayer, WithoutLensCorrectionTheWorkingImagePassesThrough) {
    struct Case {
        const char* name;
        int lens;  // 0 none linked, 1 linked without effect, 2 effect with nothing to do, 3 another effect first
    } cases[] = {{"none", 0}, {"empty layer", 1}, {"idle effect", 2}, {"not a lens effect", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::shared_ptr<AdjustmentLayer> keep;
        if (c.lens == 1) keep = f.linkLens(nullptr);
        if (c.lens == 2) {
            auto idle = std::make_shared<FakeLensEffect>();
            idle->needed = false;
            keep = f.linkLens(idle);
        }
        // This effect is built with the lens correction id but is not a lens effect, so the id
        // alone must not start a correction.
        if (c.lens == 3) keep = f.linkLens(std::make_shared<AddEffect>(kLensCorrectionEffectId));
        const auto working = f.layer->getWorkingImage();
        // Compares pointers: without a correction the same image comes back, not an equal copy.
        EXPECT_EQ(f.layer->getWorkingImageWithLensCorrection(), working);
        EXPECT_FALSE(f.layer->processWorkingMask());
        EXPECT_FALSE(f.layer->isNeedBlend());
        // Not a camera raw: development hands back the very same picture.
        EXPECT_EQ(f.layer->getWorkingImageWithRawDevelop(), working);
        EXPECT_EQ(f.layer->getWorkingImageForCompare(), working);
    }
}

TEST(ImageLayer, LensCorrectionRunsOnceAndLimitsTheBlend) {
    Fixture f;
    auto effect = std::make_shared<FakeLensEffect>();
    auto params = effect->getCurrentParameters();
    // An amount of 50 shows up below as an offset of 0.5 on the channel.
    params[0].value = 50;
    effect->setParameters(params);
    const auto lens = f.linkLens(effect);

    const auto corrected = f.layer->getWorkingImageWithLensCorrection();
    ASSERT_TRUE(corrected);
    EXPECT_NEAR(corrected->at(3, 2).r, f.layer->getWorkingImage()->at(3, 2).r + 0.5f, 1e-6f);
    // The mask is available only after the correction has run, so it is read after the corrected
    // image was requested.
    EXPECT_EQ(f.layer->processWorkingMask(), effect->mask);
    EXPECT_TRUE(f.layer->isNeedBlend());
    EXPECT_EQ(f.layer->getWorkingImageWithLensCorrection(), corrected);
    EXPECT_EQ(effect->runs, 1);

    // The thumbnail is corrected separately from the full image, which makes the second run, and
    // gets a mask of its own size.
    const auto thumbnail = f.layer->getWorkingThumbnailWithLensCorrection();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(f.layer->processMaskThumbnail()->size(), thumbnail->size());
    EXPECT_EQ(effect->runs, 2);

    // Drops the corrected image and its mask together; the next request computes both again, hence
    // the third run.
    f.layer->resetCachedImages();
    EXPECT_FALSE(f.layer->processWorkingMask());
    EXPECT_NE(f.layer->getWorkingImageWithLensCorrection(), corrected);
    EXPECT_EQ(effect->runs, 3);
}

TEST(ImageLayer, RawDevelopmentWaitsForTheDecodedRaw) {
    struct Case {
        ImageLoadState state;
        bool asksForDevelopment;
    } cases[] = {{THUMBNAIL, false}, {QUARTER_LOADED, true}, {FULL_LOADED, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Fixture f(true, c.state);
        const auto corrected = f.layer->getWorkingImageWithLensCorrection();
        ImageDataPtr developed;
        const std::string err = stderrOf([&] { developed = f.layer->getWorkingImageWithRawDevelop(); });
        // The embedded preview stays as it is; a decoded raw goes through the raw developer,
        // which passes a picture without a camera profile through unchanged.
        EXPECT_FALSE(mentions(err, "Effect isn't supported!")) << err;
        ASSERT_TRUE(developed);
        // A different pointer shows that the developer produced an image; the bytes are equal in
        // all three cases.
        EXPECT_EQ(developed != corrected, c.asksForDevelopment);
        EXPECT_EQ(std::memcmp(developed->data(), corrected->data(), size_t(developed->sizeInBytes())), 0);
    }
}

TEST(ImageLayer, TransformChangesDropTheCaches) {
    Fixture f;
    const auto corrected = f.layer->getWorkingImageWithLensCorrection();
    const auto thumbnail = f.layer->getWorkingThumbnailWithLensCorrection();

    // Cleared first, so that the flag can only be set by the transform call that follows. Setting
    // equal settings must neither raise it nor drop the caches.
    f.layer->setNeedProcessing(false);
    f.layer->setTransform(wholeView(kSize));
    EXPECT_FALSE(f.layer->isNeedProcessing());
    EXPECT_EQ(f.layer->getWorkingImageWithLensCorrection(), corrected);

    f.layer->clearCache();  // only the unit's images
    EXPECT_EQ(f.layer->getWorkingImageWithLensCorrection(), corrected);
    EXPECT_EQ(f.layer->getWorkingThumbnailWithLensCorrection(), thumbnail);

    auto half = wholeView(kSize);
    // Only the output size changes, which is enough to drop the cached image; the next one has the
    // new 8 × 4 size.
    half.finalSize = {8, 4};
    f.layer->setTransform(half);
    EXPECT_TRUE(f.layer->isNeedProcessing());
    const auto smaller = f.layer->getWorkingImageWithLensCorrection();
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->size(), (Size{8, 4}));
}

TEST(ImageLayer, PendingLensCorrectionOnATransformChangeAsksForProcessing) {
    Fixture f;
    const auto lens = f.linkLens(std::make_shared<FakeLensEffect>());
    // Runs the correction once, so the moved region below makes an existing result out of date.
    // The new correction changes what gets blended, so both flags must rise.
    f.layer->getWorkingImageWithLensCorrection();
    f.layer->setNeedProcessing(false);
    f.layer->setNeedReblend(false);
    auto moved = wholeView(kSize);
    moved.roi.x = 1;
    f.layer->setTransform(moved);
    EXPECT_TRUE(f.layer->isNeedReblend());
    EXPECT_TRUE(f.layer->isNeedProcessing());
}

// A copy shares the source image and keeps settings such as opacity, but takes neither the lens
// link nor the mask nor cached results. The caller has to link a correction again.
TEST(ImageLayer, CopyHasNoLinkAndRecomputes) {
    Fixture f;
    const auto lens = f.linkLens(std::make_shared<FakeLensEffect>());
    f.layer->setOpacity(0.6f);
    const auto corrected = f.layer->getWorkingImageWithLensCorrection();
    const auto copy = std::static_pointer_cast<ImageLayer>(f.layer->copy());
    EXPECT_EQ(copy->type(), LayerType_Image);
    EXPECT_FALSE(copy->getLensCorrectionLayer());
    EXPECT_FALSE(copy->processWorkingMask());
    EXPECT_EQ(copy->getSourceImage(), f.layer->getSourceImage());
    EXPECT_EQ(copy->opacity(), 0.6f);
    const auto again = copy->getWorkingImageWithLensCorrection();
    ASSERT_TRUE(again);
    EXPECT_NE(again, corrected);

    // This constructor takes the settings of a layer but a different image.
    ImageLayer other(*f.layer, imageOf(ramp({4, 4})));
    EXPECT_EQ(other.getSourceImage()->size(), (Size{4, 4}));
    EXPECT_EQ(other.opacity(), 0.6f);
}

// A null image is a valid state: requests return null instead of failing, and the load state
// reports the error.
TEST(ImageLayer, WithoutAnImageEverythingIsEmpty) {
    ImageLayer layer(nullptr);
    layer.setTransform(wholeView(kSize));
    EXPECT_FALSE(layer.getWorkingImage());
    EXPECT_FALSE(layer.getWorkingImageWithRawDevelop());
    EXPECT_FALSE(layer.getWorkingThumbnailWithRawDevelop());
    EXPECT_FALSE(layer.processWorkingMask());
    EXPECT_EQ(layer.getLoadState(), LOAD_ERROR);
}

}  // namespace
