/*
 * Runs a layer's texture through its whole life against real files in a scratch folder: loading
 * from a URL, taking a picture directly, saving it under a history name, reading it back by that
 * name and deleting it. Loads finish asynchronously, so the tests start one, run the processor's
 * queue dry and then turn main-queue passes until the result shows. Processor, history manager and
 * layer share state, and the checks follow all three: the picture, the history steps and the
 * suspension counters that must come back to zero.
 */
#include <cstring>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/io/imageio/ImageReaderMac.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/layers/ImageLayer.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

namespace fs = std::filesystem;

// One value fills all three channels, so checking red alone is enough to recognise a picture after
// a round trip.
std::shared_ptr<const vexa::ImageData> pixels(int w, int h, float value) {
    return std::make_shared<const vexa::ImageData>(vexa::Size{w, h}, vexa::PixelRGB<float>{value, value, value},
                                                   vexa::ImageDataColorProfileType_sRGB);
}

std::shared_ptr<vexa::Image> picture(int w, int h, float value = 0.5f) {
    return std::make_shared<vexa::Image>(
        std::make_shared<const vexa::ImageSource>(pixels(w, h, value), std::make_shared<vexa::ImageMetadata>()));
}

// Null for a layer without a picture. Comparing two results compares pointers, which tells a
// shared picture from one decoded a second time.
std::shared_ptr<vexa::Image> sourceOf(const VXIPLayer& layer) {
    return vexa::sourceImageOf(layer.cppLayer());
}

class LayerTextureTest : public vxtest::LayerFixture {
protected:
    // Written with the library's own writer, so the file is a real picture. A failed write is
    // reported here but does not stop the test.
    ns::URL file(const std::string& name, int w, int h) {
        const fs::path path = folders_.root() / name;
        EXPECT_TRUE(vexa::ImageReaderMac::writeToFile(pixels(w, h, 0.5f), path.string()));
        return ns::URL::fileURLWithPath(path.string());
    }
    // A load ends on the main queue after its queued read.
    std::optional<std::pair<bool, uint64_t>> load(const std::shared_ptr<VXIPLayer>& layer, const ns::URL& url) {
        // Stays empty until the callback runs. After a timeout it is still empty and equals none
        // of the expected pairs, so the calling check fails.
        std::optional<std::pair<bool, uint64_t>> result;
        layer->setTextureFromURL(url, [&](bool loaded, uint64_t code) { result = {loaded, code}; });
        drain();
        // The limit turns a callback that never comes into a failed check instead of a hanging
        // test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!result && std::chrono::steady_clock::now() < deadline) endPass();
        return result;
    }
    std::string resources() { return processor_->manager->resourcesPath(); }
};

TEST_F(LayerTextureTest, FileLoadsCheckTheSizeAndGiveBackTheProcessor) {
    // A missing file gives code 0, which a successful load gives too, so only the flag tells them
    // apart. Further down, 2 stands for a picture that is too small and 1 for a file that cannot
    // be decoded.
    EXPECT_EQ(load(layer_, ns::URL::fileURLWithPath((folders_.root() / "none.tif").string())), std::make_pair(false, uint64_t(0)));
    // A fresh layer, so the URL checks below start from one that has not been given the missing
    // file.
    layer_ = VXIPLayer::initWithDefaultSettings();
    layer_->setName("Layer");
    layer_->setParent(processor_);

    // 49 × 800 is refused although 50 × 50 passes below: one short side is enough, however long
    // the other is.
    const auto thin = file("thin.tif", 49, 800);
    EXPECT_EQ(load(layer_, thin), std::make_pair(false, uint64_t(2)));
    EXPECT_FALSE(sourceOf(*layer_));
    EXPECT_TRUE(layer_->isAdjustmentLayer());  // no picture, no image layer
    // A refused load must undo its suspension as well, or the processor would stay halted.
    EXPECT_EQ(processor_->suspensions, 0);
    EXPECT_EQ(processor_->processing, 0);
    EXPECT_EQ(layer_->textureURL(), thin);  // stored for a layer without texture
    // The file itself was copied into the history's texture cache.
    EXPECT_TRUE(processor_->manager->cachedPathForTextureWithPath(thin.path()));

    // Clears what was recorded so far, so the two notifications counted below belong to this load.
    forget();
    const auto square = file("square.tif", 50, 50);
    EXPECT_EQ(load(layer_, square), std::make_pair(true, uint64_t(0)));
    ASSERT_TRUE(sourceOf(*layer_));
    EXPECT_EQ(sourceOf(*layer_)->width(), 50);
    EXPECT_EQ(layer_->textureURL(), thin);  // a layer with a texture keeps its first URL
    EXPECT_EQ(layer_->textureScaleMode(), 1u);
    ASSERT_TRUE(layer_->affineTransform());
    EXPECT_EQ(take(VXLayerDidAddTextureNotification).size(), 2u);
    EXPECT_EQ(processor_->suspensions, 0);
    EXPECT_EQ(processor_->processing, 0);
    EXPECT_EQ(steps().back().first, "Add texture square.tif");

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load reads it.
    std::ofstream(folders_.root() / "broken.tif") << "not a picture";
    EXPECT_EQ(load(layer_, ns::URL::fileURLWithPath((folders_.root() / "broken.tif").string())),
              std::make_pair(false, uint64_t(1)));
    EXPECT_EQ(processor_->suspensions, 0);
}

// Holds up the queue with a blocking operation, starts a load behind it and destroys the layer
// before the read can begin.
TEST_F(LayerTextureTest, ALayerGoneBeforeItsReadStillReleasesTheProcessor) {
    const auto square = file("square.tif", 50, 50);
    auto doomed = VXIPLayer::initWithDefaultSettings();
    doomed->setParent(processor_);
    // Atomic because the test's thread sets it while the operation polls it on the queue.
    std::atomic<bool> release{false};
    processor_->queue->addOperation(ns::BlockOperation::create([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    bool called = false;
    doomed->setTextureFromURL(square, [&](bool, uint64_t) { called = true; });
    // The suspension is taken inside the call itself, before the queued read has run.
    EXPECT_EQ(processor_->suspensions, 1);
    // The test gives up its reference here. If the waiting read owned the layer, the layer would
    // live on and the callback would run.
    doomed.reset();
    release = true;
    drain();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The counters may drop only in a later main-queue pass, so passes are turned until both reach
    // zero or the time is up.
    while ((processor_->suspensions != 0 || processor_->processing != 0) && std::chrono::steady_clock::now() < deadline)
        endPass();
    EXPECT_EQ(processor_->suspensions, 0);
    EXPECT_EQ(processor_->processing, 0);
    EXPECT_FALSE(called);
}

TEST_F(LayerTextureTest, GivenPicturesSavedByNameAndLoadedBack) {
    forget();
    // 0.25 differs from the helper's default of 0.5, so the value read back below can only come
    // from this picture.
    layer_->loadTexture(picture(64, 48, 0.25f), true);
    endPass();
    EXPECT_EQ(take(VXLayerDidAddTextureNotification).size(), 2u);
    EXPECT_FALSE(layer_->isAdjustmentLayer());

    layer_->saveImageOrTexture();
    const std::string name = layer_->historyTextureName();
    ASSERT_EQ(ns::path::pathExtension(name), "vexacompressedimagedata");
    // The picture is compressed in the background; every reader of the history's files waits for it.
    EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(resources() + "/" + name));
    ASSERT_TRUE(layer_->textureURL());
    // The picture came without a file, so saving also gives the layer a URL: that of the saved
    // file.
    EXPECT_EQ(layer_->textureURL()->path(), resources() + "/" + name);
    layer_->saveImageOrTexture();  // saved once: the name stays
    EXPECT_EQ(layer_->historyTextureName(), name);

    // Another layer of the processor with that name shares the decoded picture...
    const auto peer = VXIPLayer::initWithDefaultSettings();
    // The parent is set before the name, because the name is looked up among the processor's
    // layers and in its history's folder.
    peer->setParent(processor_);
    peer->setHistoryTextureName(name);
    EXPECT_EQ(sourceOf(*peer), sourceOf(*layer_));

    // ...and one that cannot share it reads the file.
    processor_->topLayers.clear();
    const auto reader = VXIPLayer::initWithDefaultSettings();
    reader->setParent(processor_);
    reader->setHistoryTextureName(name);
    ASSERT_TRUE(sourceOf(*reader));
    EXPECT_NE(sourceOf(*reader), sourceOf(*layer_));
    // Zero size and zero rectangle ask for the whole picture at its own size, hence the width of
    // 64.
    const auto read = sourceOf(*reader)->imageData(vexa::SizeZero, vexa::RectZero, false);
    ASSERT_EQ(read->width(), 64);
    // Compared with a tolerance after the trip through the compressed file; the uncompressed one
    // below must match exactly.
    EXPECT_NEAR(read->data()[0].r, 0.25f, 1e-3);
    EXPECT_EQ(reader->historyTextureName(), name);
    EXPECT_FALSE(reader->textureURL());

    // A whole picture in the old uncompressed layout reads back as the working space.
    std::string old(8 + 2 * 12, '\0');
    // The header is two four-byte numbers, low byte first: width 2 and height 1. Twelve bytes per
    // pixel follow, three floats each, so the file has 8 + 2 × 12 = 32 bytes.
    old[0] = 2, old[4] = 1;
    const float half = 0.5f;
    // Offset 8 is the first float after the header, the red of the first pixel.
    std::memcpy(old.data() + 8, &half, 4);
    std::ofstream(fs::path(resources()) / "whole.vexaimagedata", std::ios::binary) << old;
    const auto legacy = VXIPLayer::initWithDefaultSettings();
    legacy->setParent(processor_);
    legacy->setHistoryTextureName("whole.vexaimagedata");
    ASSERT_TRUE(sourceOf(*legacy));
    const auto legacyPixels = sourceOf(*legacy)->imageData(vexa::SizeZero, vexa::RectZero, false);
    ASSERT_EQ(legacyPixels->width(), 2);
    EXPECT_EQ(legacyPixels->data()[0].r, 0.5f);
    EXPECT_EQ(legacy->historyTextureName(), "whole.vexaimagedata");
}

TEST_F(LayerTextureTest, NamesFromStatesArePlainAndUnreadableOnesDeleteTheTexture) {
    layer_->loadTexture(picture(64, 64), true);
    endPass();
    // The file really exists where the name would lead, so the refusal below comes from the name
    // and not from a missing file.
    std::ofstream(fs::path(resources()).parent_path() / "outside.vexacompressedimagedata") << "x";
    testing::internal::CaptureStderr();
    layer_->setHistoryTextureName("../outside.vexacompressedimagedata");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("../outside"), std::string::npos);
    // Empty because this layer's picture was never saved; the refused name was not stored.
    EXPECT_EQ(layer_->historyTextureName(), "");
    EXPECT_TRUE(sourceOf(*layer_));  // the refused call changes nothing
    endPass();

    // Nothing readable under the name, no URL: the layer is an adjustment layer again.
    const auto other = VXIPLayer::initWithDefaultSettings();
    other->setName("Other");
    other->setParent(processor_);
    // The layer needs a picture first, otherwise there would be nothing to delete and no step to
    // find.
    other->loadTexture(picture(64, 64), true);
    // The extension is a valid one, so the name is accepted and it is the content that fails.
    std::ofstream(fs::path(resources()) / "bad.vexacompressedimagedata") << "not a blob";
    other->setHistoryTextureName("bad.vexacompressedimagedata");
    EXPECT_EQ(other->historyTextureName(), "");
    EXPECT_TRUE(other->isAdjustmentLayer());
    EXPECT_FALSE(sourceOf(*other));
    endPass();
    EXPECT_EQ(steps().back().first, "Other: Delete texture");

    // An old uncompressed file of no picture (0 × 0) is not read back either.
    const auto old = VXIPLayer::initWithDefaultSettings();
    old->setParent(processor_);
    // Eight zero bytes of header, then room for one pixel.
    std::ofstream(fs::path(resources()) / "old.vexaimagedata") << std::string(8 + 12, '\0');
    old->setHistoryTextureName("old.vexaimagedata");
    EXPECT_EQ(old->historyTextureName(), "");

    // Deleting on an adjustment layer does nothing, not even a step.
    const auto levels = processor_->manager->levelsOfHistory();
    old->deleteTexture();
    // A step could still be pending until the pass ends, so the levels are compared only
    // afterwards.
    endPass();
    EXPECT_EQ(processor_->manager->levelsOfHistory(), levels);
}

}  // namespace
