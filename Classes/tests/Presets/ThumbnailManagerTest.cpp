// The presets bar's thumbnail maker: render size and crop, the cache by key, the refresh timer,
// the left-out effects, and a real render on a copy of the document's processor.
#include <QImage>
#include <chrono>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailGeneratingOperation.h"
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailManager.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/VXImageCache.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"

namespace {

// A raster of the size, its left half one grey and its right half another (RGB, 8 bits).
imageio::NSImage halves(int w, int h, uint8_t left, uint8_t right) {
    auto raster = std::make_shared<imageio::Image>();
    raster->width = w;
    raster->height = h;
    raster->bytesPerRow = w * 3;
    raster->pixels.resize(size_t(w) * h * 3);
    // Rows are packed without padding, so a pixel starts at y * w * 3 + x * 3. The split is w / 2
    // rounded down: at a width of 255, columns 0 to 126 are left and 127 to 254 are right.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) raster->pixels[size_t(y) * w * 3 + x * 3 + c] = x < w / 2 ? left : right;
    return imageio::NSImage::withCGImage(raster);
}

// Dereferences the bitmap, so callers assert cgImage first. The test pictures are grey, and red
// can stand for the other channels.
int redAt(const imageio::NSImage& image, int x, int y) {
    return qRed(VXCanvasImage::rasterFromBitmap(*image.cgImage).pixel(x, y));
}

// Plays the manager's owner: it lends the processor to copy, counts how refreshes begin and end,
// and can refuse one through allow. Tests without a document leave processor null.
struct CountingDelegate : VXThumbnailManagerDelegate {
    std::shared_ptr<VXImageProcessorProtocol> processor;
    int willBegin = 0, didUpdate = 0;
    bool allow = true;
    void thumbnailManagerWillBeginUpdate(VXThumbnailManager&) override { ++willBegin; }
    bool thumbnailManagerShouldBeginUpdate(VXThumbnailManager&) override { return allow; }
    std::shared_ptr<VXImageProcessorProtocol> thumbnailManagerWantsImageProcessor(VXThumbnailManager&) override {
        return processor;
    }
    void thumbnailManagerDidUpdate(VXThumbnailManager&) override { ++didUpdate; }
};

TEST(ThumbnailGeometry, ShorterSideRendersAtHalfTheLongerRequestedSideThenTheCentreFillsTheCell) {
    // Half of the longer requested side is 340 / 2 = 170, which becomes the shorter side of the
    // render. The longer side follows the picture's shape: 170 * 6000 / 4000 = 255.
    const ns::Size render = VXThumbnailGeneratingOperation::renderSize({6000, 4000}, {340, 230});
    EXPECT_NEAR(render.width, 255, 1e-9);
    EXPECT_NEAR(render.height, 170, 1e-9);
    EXPECT_EQ(VXThumbnailGeneratingOperation::renderSize({0, 4000}, {340, 230}).width, 0) << "no area renders nothing";

    // Dark left half, bright right half: orientation 1 keeps it, 3 (half a turn) swaps the sides.
    const auto picture = halves(255, 170, 20, 230);
    // To fill the cell, 255 by 170 is scaled by the larger of 340 / 255 and 230 / 170, about
    // 1.353. That gives 345 by 230, and the 5 extra columns are cropped.
    const auto kept = VXThumbnailManager::imageByRotatingImage(picture, 1, {340, 230});
    ASSERT_TRUE(kept.cgImage);
    EXPECT_EQ(kept.cgImage->width, 340);
    EXPECT_EQ(kept.cgImage->height, 230);
    // The samples lie 10 pixels from the sides, far from the seam in the middle, and the bounds
    // are wide around 20 and 230, so smoothing while scaling can't upset them.
    EXPECT_LT(redAt(kept, 10, 115), 60);
    EXPECT_GT(redAt(kept, 330, 115), 180);
    const auto turned = VXThumbnailManager::imageByRotatingImage(picture, 3, {340, 230});
    ASSERT_TRUE(turned.cgImage);
    EXPECT_EQ(turned.cgImage->width, 340);
    EXPECT_GT(redAt(turned, 10, 115), 180);
    EXPECT_LT(redAt(turned, 330, 115), 60);
    EXPECT_FALSE(VXThumbnailManager::imageByRotatingImage({}, 1, {340, 230}).cgImage);
}

TEST(ThumbnailEffects, LeftOutEffectsGoFromVisibleSubLayersOnly) {
    auto root = VXIPLayerFactory::layer();
    auto visible = VXIPLayerFactory::layer();
    auto hidden = VXIPLayerFactory::layer();
    root->addLayer(visible);
    root->addLayer(hidden);
    hidden->setHidden(true);
    for (const auto& id : {"VEXASharpenEffect", "VEXADenoiseEffect", "VEXADenoiseLaplacianEffect", "VEXADetailsEffect",
                           "VEXAExposureEffect"}) {
        // An identifier that gives no effect is skipped here, and the ASSERT below makes sure that
        // enough of them were made. With an empty list the loop after the restriction would check
        // nothing.
        if (auto e = VXIPEffect::initWithIdentifier(id)) visible->addEffect(e);
    }
    if (auto e = VXIPEffect::initWithIdentifier("VEXASharpenEffect")) hidden->addEffect(e);
    ASSERT_TRUE(visible->effects() && visible->effects()->size() >= 2) << "the catalogue makes these effects";
    ASSERT_TRUE(hidden->effects() && hidden->effects()->size() == 1);

    VXThumbnailManager::restrictEffectsIn(root);
    for (const auto& e : *visible->effects()) EXPECT_FALSE(VXThumbnailManager::restrictedEffectsPredicate(*e)) << e->idForPreset();
    ASSERT_TRUE(hidden->effects());
    EXPECT_EQ(hidden->effects()->size(), 1u) << "a hidden sub-layer keeps its sharpening";
    // A null layer is accepted and the call simply returns.
    VXThumbnailManager::restrictEffectsIn(nullptr);
}

TEST(ThumbnailManager, WithoutAPresetProcessorNothingIsQueuedAndNoCompletionComes) {
    vxtest::ScopedUserFolders folders;
    auto delegate = std::make_shared<CountingDelegate>();
    auto manager = VXThumbnailManager::initWithDelegate(delegate);
    bool called = false;
    // A new manager has no processor until a refresh gives it one, so the request returns null.
    // The loop is still turned afterwards, to catch a completion that might come late.
    EXPECT_FALSE(manager->createThumbnailFromLayers({}, {340, 230}, "k", [&](const imageio::NSImage&) { called = true; }));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_EQ(manager->thumbGenerationQueue()->operationCount(), 0u);
}

TEST(ThumbnailManager, ABurstOfUpdatesWithinTheDelayMakesOneRefresh) {
    vxtest::ScopedUserFolders folders;
    // Time moves by hand from 100, so the test neither sleeps nor depends on the machine's speed.
    // The clock is in place before the manager that sets its timer by it.
    auto clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scoped(clock);
    auto delegate = std::make_shared<CountingDelegate>();
    auto manager = VXThumbnailManager::initWithDelegate(delegate);
    auto& loop = ns::RunLoop::main();
    // Four requests spread over 0.2 seconds start nothing yet, though the manager reports one as
    // coming. The further 0.3 brings the time since the last request to 0.35, and a single refresh
    // begins.
    for (int i = 0; i < 4; ++i) {
        manager->updateThumbnails(false);
        loop.runUntilIdle();
        EXPECT_TRUE(manager->isAboutToUpdate());
        clock->advance(0.05);
        loop.runUntilIdle();
    }
    EXPECT_EQ(delegate->willBegin, 0);
    clock->advance(0.3);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->willBegin, 1);
    EXPECT_FALSE(manager->isAboutToUpdate());
    // Another second shows that the burst left no second timer behind.
    clock->advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->willBegin, 1);
    // Refused refreshes make no processor.
    delegate->allow = false;
    manager->refreshThumbnails();
    EXPECT_FALSE(manager->presetProcessor());
}

// Runs the manager on the open document's processor, with real renders. Tests call refresh()
// before thumbnail(), because the copy it renders on exists only after a refresh.
class ThumbnailRender : public apptest::EngineDocument {
protected:
    void SetUp() override {
        apptest::EngineDocument::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        delegate_ = std::make_shared<CountingDelegate>();
        delegate_->processor = processor_;
        manager_ = VXThumbnailManager::initWithDelegate(delegate_);
    }
    void TearDown() override {
        // The manager goes before the document whose processor it was given.
        manager_.reset();
        apptest::EngineDocument::TearDown();
    }
    void refresh() {
        // Waits for the count to rise above its present value rather than for a fixed number, so
        // earlier refreshes don't matter.
        const int before = delegate_->didUpdate;
        manager_->refreshThumbnails();
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return delegate_->didUpdate > before; }, std::chrono::seconds(60)));
        ASSERT_TRUE(manager_->presetProcessor());
        EXPECT_NE(manager_->presetProcessor(), processor_) << "renders go to a private copy";
    }
    imageio::NSImage thumbnail(const std::string& key) {
        auto copy = std::dynamic_pointer_cast<VXVexaProcessor>(manager_->presetProcessor());
        // ASSERT can't be used in a function that returns a value, so the check is an EXPECT
        // followed by an early return.
        EXPECT_TRUE(copy);
        if (!copy) return {};
        // The layer is made by the copy's own provider and put under its active layer, so it
        // belongs to the processor that will render it and not to the document's.
        auto layer = copy->effectsProvider().makeAdjustmentLayerWithIdentifier("ExposureAdjustmentLayer", copy->activeLayer());
        bool done = false;
        imageio::NSImage got;
        // got and done are captured by reference, which is why the helper waits for the completion
        // before it returns.
        auto op = manager_->createThumbnailFromLayers(VXThumbnailGenerating::Layers{layer}, {340, 230}, key, [&](const imageio::NSImage& image) {
            got = image;
            done = true;
        });
        // An operation is expected for a cached key too: the next test asks for the same key twice
        // through this helper.
        EXPECT_TRUE(op);
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(60)));
        return got;
    }
    std::shared_ptr<CountingDelegate> delegate_;
    std::shared_ptr<VXThumbnailManager> manager_;
};

TEST_F(ThumbnailRender, ARenderIsCachedByKeyAndDiscardEmptiesTheWholeCache) {
    refresh();
    const auto first = thumbnail("preset-a");
    ASSERT_TRUE(first.cgImage);
    EXPECT_EQ(first.cgImage->width, 340);
    EXPECT_EQ(first.cgImage->height, 230);
    // Pictures are written to the cache in the background, so the key is looked up after that work
    // has ended.
    VXImageCache::globalCache().waitForPendingWork();
    EXPECT_TRUE(manager_->hasImageForCacheKey("preset-a"));
    // An entry that doesn't come from the manager, to show how far a discard reaches.
    VXImageCache::globalCache().setString("other", "unrelated");

    // Without discard the cached picture serves the next request.
    manager_->updateThumbnails(false);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return delegate_->willBegin == 1; }, std::chrono::seconds(10)));
    // didUpdate reads 2 here: one from refresh() and one from this update.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return delegate_->didUpdate == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(manager_->hasImageForCacheKey("preset-a"));
    const auto again = thumbnail("preset-a");
    ASSERT_TRUE(again.cgImage);
    EXPECT_EQ(again.cgImage->width, 340);

    manager_->updateThumbnails(true);
    EXPECT_FALSE(manager_->presetProcessor()) << "discard drops the preset processor at once";
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return delegate_->didUpdate == 3; }, std::chrono::seconds(60)));
    VXImageCache::globalCache().waitForPendingWork();
    EXPECT_FALSE(manager_->hasImageForCacheKey("preset-a"));
    EXPECT_FALSE(VXImageCache::globalCache().hasCacheForKey("unrelated")) << "the whole cache goes";
}

// A saturated sRGB red: renders come in the wider working space, whose numbers for it are
// another colour. The thumbnail shows it as the canvas does: the red it was.
class RedThumbnailRender : public ThumbnailRender {
protected:
    // One flat colour over the whole picture, so cropping and scaling can't change the pixel that
    // is read.
    ns::URL pictureFile() override { return apptest::savedPicture(dir_, "red.png", 48, 32, QImage::Format_RGB32, nullptr, QColor(230, 20, 20)); }
};

TEST_F(RedThumbnailRender, AThumbnailShowsTheCanvasColours) {
    refresh();
    const auto picture = thumbnail("grey");
    ASSERT_TRUE(picture.cgImage);
    const QImage shown = VXCanvasImage::rasterFromBitmap(*picture.cgImage);
    ASSERT_FALSE(shown.isNull());
    // The exposure layer keeps its starting value, so the render should give back the source's
    // 230, 20, 20. Two levels are allowed for rounding in the colour conversions.
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_NEAR(qRed(centre), 230, 2);
    EXPECT_NEAR(qGreen(centre), 20, 2);
    EXPECT_NEAR(qBlue(centre), 20, 2);
}

TEST_F(ThumbnailRender, AResetCancelsQueuedPicturesWithoutACompletion) {
    refresh();
    // Holds a reference of its own, so the processor outlives the reset that makes the manager
    // drop it.
    auto copy = manager_->presetProcessor();
    int calls = 0;
    std::vector<std::shared_ptr<ns::Operation>> ops;
    // The keys k0 to k2 differ, so none of the requests can be served by another's picture.
    for (int i = 0; i < 3; ++i)
        ops.push_back(manager_->createThumbnailFromLayers({}, {340, 230}, "k" + std::to_string(i),
                                                          [&](const imageio::NSImage&) { ++calls; }));
    manager_->reset();
    EXPECT_FALSE(manager_->presetProcessor());
    for (const auto& op : ops) ASSERT_TRUE(op);
    // A cancelled operation still finishes, so the last one can be waited for. The loop is then
    // turned once more, so that a completion queued on it would have run before calls is read.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return ops.back()->isFinished(); }, std::chrono::seconds(60)));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 0);
    // After a reset the manager is back where it was before its first refresh: without a processor
    // a request returns null.
    EXPECT_FALSE(manager_->createThumbnailFromLayers({}, {340, 230}, "late", [&](const imageio::NSImage&) { ++calls; }));
}

}  // namespace
