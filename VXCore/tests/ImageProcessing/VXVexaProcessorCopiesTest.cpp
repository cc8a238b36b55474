/*
 * Tests the processors that a source processor hands out: synchronised and export copies, a
 * rasterised copy, a preview pair and a clone tool, and its luminosity mask too. A request does
 * its work on the source's processing queue, and the answer arrives through a completion on the
 * main queue. The tests therefore wait for the answer and settle the processors before they look
 * at layers or pixels. Pictures are compared through direct library renders of a 64 by 48 canvas.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/layers/ImageLayer.h>

#include "VXCore/ImageProcessing/VXCloneAndStampProcessor.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/tests/ImageProcessing/Tarsel18Fixture.h"

using namespace vxtest;

namespace {

class ProcessorCopiesTest : public Tarsel18Fixture {
protected:
    // Waits for the copy's hand-over on the main queue.
    std::shared_ptr<VXVexaProcessor> await(const std::function<void(VXVexaProcessor::CopyCompletion)>& ask) {
        // A flag of its own is needed because an empty copy is also a possible answer, so the
        // pointer alone could not show that the completion ran.
        bool done = false;
        std::shared_ptr<VXVexaProcessor> copy;
        ask([&](std::shared_ptr<VXVexaProcessor> c) {
            copy = std::move(c);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        // Lets the new processor finish the work it started, so that callers see a stable state.
        if (copy) settle(copy);
        return copy;
    }
    // The library's render of the whole canvas with the clipping overlay as asked.
    static vexa::ImageDataPtr renderWithHotPixels(const std::shared_ptr<VXVexaProcessor>& p, bool hot) {
        vexa::ImageDataPtr out;
        // The library object is used on the processing queue, and the call waits, so the result is
        // set before it is returned.
        p->performOnImageProcessingQueue(
            [&] {
                auto& lib = *p->cppProcessor();
                // The previous setting is remembered and put back after the render, so asking for
                // a picture does not change what the processor shows.
                const bool was = lib.showHotPixels;
                lib.setShowHotPixels(hot);
                vexa::ImageProcessorSettings s;
                // Region and size are both the full 64 by 48, so one result pixel stands for one
                // canvas pixel.
                s.processingROI = vexa::RectF(0, 0, 64, 48);
                s.processingSize = {64, 48};
                s.exportMode = true;
                lib.startProcessing(s);
                // A copy separates the picture kept for comparison from the library's last result.
                // With no result the function returns null.
                out = lib.getLastResult() ? lib.getLastResult()->copy() : nullptr;
                lib.setShowHotPixels(was);
            },
            true);
        return out;
    }
};

}  // namespace

TEST_F(ProcessorCopiesTest, CopiesAreOfTheSourceClassWithItsActiveLayerAndFlags) {
    for (int i = 0; i < 3; ++i) processor_->createLayer();
    // Index 2 is neither the bottom nor the top of the four layers, so a copy that just picked a
    // default layer would be noticed.
    processor_->setActiveLayer(processor_->layers()[2]);
    settle(processor_);

    auto copy = await([&](auto c) { processor_->obtainCopyAndDisableShowMask(true, false, false, c, true); });
    ASSERT_TRUE(copy);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXTarsel18Processor>(copy));
    ASSERT_EQ(copy->layers().size(), 4u);
    EXPECT_EQ(copy->activeLayer(), copy->layers()[2]);
    // The first layer of the copy is its initial layer, which accounts for the fourth layer beside
    // the three that were created.
    EXPECT_EQ(copy->layers().front(), copy->initialLayer());
    EXPECT_FALSE(copy->isProcessorCacheEnabled());
    EXPECT_EQ(copy->canvasSize(), processor_->canvasSize());

    struct Case {
        const char* name;
        std::function<void(VXVexaProcessor::CopyCompletion)> ask;
        bool cache, background;
    };
    // The three requests differ only in the processor cache and in background work. The export
    // copy goes without the cache, while the local cache is off for all three.
    const std::vector<Case> cases = {
        {"export", [&](auto c) { processor_->obtainSyncronizedCopyForExport(c); }, false, false},
        {"plain", [&](auto c) { processor_->obtainSyncronizedCopy(c); }, true, false},
        {"background", [&](auto c) { processor_->obtainSyncronizedCopy(c, true); }, true, true},
    };
    for (const auto& k : cases) {
        auto synced = await(k.ask);
        ASSERT_TRUE(synced) << k.name;
        EXPECT_TRUE(synced->isLocalCacheDisabled()) << k.name;
        EXPECT_EQ(synced->isProcessorCacheEnabled(), k.cache) << k.name;
        EXPECT_EQ(synced->isWorkInBackground(), k.background) << k.name;
        EXPECT_EQ(synced->syncProcessor(), processor_) << k.name;
    }
}

// Selecting a lower layer to work on it cuts the canvas off above it; the file is the whole
// document, whatever layer is selected when it is written or afterwards. The layers above are
// picture layers, as a clone, erase or denoise result is, whole or limited by a painted mask.
TEST_F(ProcessorCopiesTest, AnExportCopyRendersTheLayersAboveTheSelectedOneWhereverTheSelectionGoes) {
    // Returns the largest difference in any channel of any pixel, so 0 means that two pictures are
    // identical.
    const auto worst = [](const vexa::ImageDataPtr& a, const vexa::ImageDataPtr& b) {
        float d = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const auto p = a->at(x, y), q = b->at(x, y);
                d = std::max({d, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            }
        return d;
    };
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "a patch under a painted mask" : "a whole picture layer");
        auto source = make<VXTarsel18Processor>();
        auto below = source->createLayer();
        // A 10 by 10 block, columns 40 to 49 and rows 10 to 19, gets a strong colour, so losing
        // this layer gives a large difference in the render.
        auto patched = picture(64, 48);
        for (int y = 10; y < 20; ++y)
            for (int x = 40; x < 50; ++x) patched->at(x, y) = {0.9f, 0.2f, 0.1f};
        auto patch = VXIPImageLayer::initWithImageData(patched);
        source->addLayer(patch);
        if (masked) {
            // The mask is 1 in columns 35 to 54 and rows 5 to 24. That leaves a margin of five
            // pixels around the block, so the whole patch shows through.
            std::vector<float> values(64 * 48, 0.0f);
            for (int y = 5; y < 25; ++y)
                for (int x = 35; x < 55; ++x) values[size_t(y * 64 + x)] = 1.0f;
            source->performOnImageProcessingQueue(
                [&] { patch->cppLayer()->setMask(std::make_shared<vexa::MaskImage>(values.data(), vexa::Size(64, 48))); },
                true);
        }
        // The top layer is selected for the reference render, because the canvas is only composed
        // up to the selected layer.
        source->setActiveLayer(patch);
        settle(source);
        const auto whole = renderWithHotPixels(source, false);

        source->setActiveLayer(below);
        settle(source);
        // Makes sure that selecting the lower layer really hides the patch in the source.
        // Otherwise the equality checked for the export copy would prove nothing.
        ASSERT_GT(worst(renderWithHotPixels(source, false), whole), 0.3f) << "the canvas stops at the selected layer";

        auto copy = await([&](auto c) { source->obtainSyncronizedCopyForExport(c); });
        ASSERT_TRUE(copy);
        EXPECT_TRUE(source->activeLayer() == below) << "the document keeps its selection";
        EXPECT_TRUE(copy->activeLayer() == copy->layers().back()) << "the copy renders from its top layer";
        // The difference must be exactly 0: the copy was taken while the lower layer was selected,
        // yet it renders what the source showed with its top layer active.
        EXPECT_EQ(worst(renderWithHotPixels(copy, false), whole), 0.0f) << "the export holds the patch";

        // The user goes on selecting while the export renders.
        source->setActiveLayer(source->layers().front());
        settle(source);
        // The copy is settled as well as the source, so a selection change that was passed on to
        // it would have taken effect before the checks.
        settle(copy);
        EXPECT_TRUE(copy->activeLayer() == copy->layers().back()) << "the copy renders from its top layer";
        EXPECT_EQ(worst(renderWithHotPixels(copy, false), whole), 0.0f);
        EXPECT_FALSE(copy->isInvalid());
    }
}

TEST_F(ProcessorCopiesTest, CopiesOfAnEmptyOrVanishedSourceEndAsDescribed) {
    // This processor never gets an initial layer, the case in which the completion is not called
    // at all. Callers cannot count on an answer from an empty source.
    auto empty = VXTarsel18Processor::init();
    bool called = false;
    empty->obtainCopyAndDisableShowMask(false, [&](auto) { called = true; });
    settle(empty);
    EXPECT_FALSE(called) << "no initial layer: no copy and no answer";

    // The source goes away before the hand-over: the completion gets nothing.
    auto source = make<VXTarsel18Processor>();
    bool answered = false;
    // Starts out non-null, so finding it empty at the end proves that the completion was really
    // given nothing.
    std::shared_ptr<VXVexaProcessor> got = processor_;
    // Suspending holds the request in the queue until the source has been released below.
    source->setSuspendProcessing(true);
    source->obtainSyncronizedCopy([&](auto c) {
        answered = true;
        got = c;
    });
    // The queue is kept through a pointer of its own, because it has to be resumed after the
    // source is gone.
    auto queue = source->imageProcessingQueue();
    source.reset();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_FALSE(got);
}

TEST_F(ProcessorCopiesTest, SecondLuminosityRequestSuppressesTheFirstDelivery) {
    int first = 0, second = 0;
    std::shared_ptr<VXIPMask> mask;
    processor_->obtainLuminosityMask([&](auto) { ++first; });
    // The first has run; only its delivery is still on the main queue.
    processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    // The second request comes while the first answer is still undelivered. Only the newest
    // request gets its mask, so a caller must not wait for the answer to an earlier one.
    processor_->obtainLuminosityMask([&](auto m) {
        ++second;
        mask = m;
    });
    settle(processor_);
    EXPECT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    ASSERT_TRUE(mask && mask->buffer());
    EXPECT_EQ(mask->size(), (ns::Size{64, 48}));
    ASSERT_EQ(mask->buffer()->size(), 64u * 48u);
    const auto last = processor_->lastResult();
    ASSERT_TRUE(last);
    // Row 10, column 30 of a canvas 64 wide is index 670, valid for both the mask and the last
    // result.
    const size_t k = 10 * 64 + 30;
    const auto& p = last->data()[k];
    // The mask value is a weighted sum of the rendered red, green and blue, held between 0 and 1.
    // The small tolerance allows for a different order of float operations.
    EXPECT_NEAR((*mask->buffer())[k], std::clamp(0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b, 0.0f, 1.0f), 1e-6f);
}

TEST_F(ProcessorCopiesTest, RasterisedCopyHoldsNoClippingOverlay) {
    auto source = VXTarsel18Processor::init();
    auto data = picture(64, 48);
    // The left half, columns 0 to 31, is set to 1.5, above the displayable maximum of 1, so the
    // clipping overlay has something to mark.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) data->at(x, y) = {1.5f, 1.5f, 1.5f};
    auto photo = VXIPImageLayer::initWithImageData(data);
    source->setInitialLayer(photo);
    source->performOnImageProcessingQueue([&] { source->cppProcessor()->setCanvasSize({64, 48}); }, true);
    source->setActiveLayer(photo, true);
    settle(source);
    const auto plain = renderWithHotPixels(source, false);
    const auto marked = renderWithHotPixels(source, true);
    ASSERT_TRUE(plain && marked);
    // Shows first that the overlay changes pixel (5, 5). If it did not, the later comparison would
    // pass with or without the overlay in the copy.
    ASSERT_NE(plain->at(5, 5).g, marked->at(5, 5).g) << "the overlay marks the clipped half";

    // The overlay is on in the source when the copy is requested, which is the case where it could
    // be drawn into the flattened picture.
    source->setShowHotPixels(true);
    auto rasterized = await([&](auto c) { source->obtainProcessorWithRasterizedImage(c); });
    ASSERT_TRUE(rasterized);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXTarsel18Processor>(rasterized));
    // The rasterised processor holds its flattened picture as the source image of its initial
    // layer.
    auto flat = rasterized->initialLayer() ? rasterized->initialLayer()->cppSourceImage() : nullptr;
    ASSERT_TRUE(flat);
    const auto pixels = flat->imageData(vexa::Size(), vexa::Rect(), true);
    ASSERT_TRUE(pixels);
    // The pixel lies in the clipped half and must match the render without the overlay, not the
    // marked one.
    EXPECT_FLOAT_EQ(pixels->at(5, 5).g, plain->at(5, 5).g);
    bool shown = false;
    // Read on the processing queue with waiting, so work queued earlier that switches the overlay
    // off or on has ended.
    source->performOnImageProcessingQueue([&] { shown = source->cppProcessor()->showHotPixels; }, true);
    EXPECT_TRUE(shown) << "the source shows its overlay again";
    // A count of 0 shows that the request left no processing marked as still running.
    EXPECT_EQ(source->processingCounter(), 0u);
    settle(source);
}

TEST_F(ProcessorCopiesTest, PreviewPairIsOnlyForImageLayers) {
    auto adjustment = processor_->createLayer();
    bool called = false;
    processor_->obtainImageLayerPreviewAndBackgroundProcessors(
        [&](std::shared_ptr<VXVexaProcessor>, std::shared_ptr<VXVexaProcessor>) { called = true; }, adjustment);
    // Pending work is given time to finish first, so the check means that no answer came, not that
    // it was merely late.
    settle(processor_);
    EXPECT_FALSE(called);

    std::shared_ptr<VXVexaProcessor> preview, background;
    processor_->obtainImageLayerPreviewAndBackgroundProcessors(
        [&](std::shared_ptr<VXVexaProcessor> p, std::shared_ptr<VXVexaProcessor> b) {
            // The flag is still false from the refused request above, so the same variable can
            // serve the second one.
            called = true;
            preview = p;
            background = b;
        },
        photo_);
    ASSERT_TRUE(waitFor([&] { return called; }));
    ASSERT_TRUE(preview && background);
    EXPECT_TRUE(preview->isLowResMode());
    EXPECT_TRUE(background->isLowResMode());
    EXPECT_FALSE(std::dynamic_pointer_cast<VXTarsel18Processor>(preview)) << "always the base class";
    settle(preview);
    settle(background);
}

TEST_F(ProcessorCopiesTest, CloneToolWorksInsideTheUnionOfTheProcessMasks) {
    // Asks for a clone processor and waits for the answer. It is used three times because the
    // process mask depends on the state of the layers at each request.
    auto awaitClone = [&] {
        bool answered = false;
        std::shared_ptr<VXCloneAndStampProcessor> clone;
        processor_->obtainCloneAndStampProcessor([&](std::shared_ptr<VXCloneAndStampProcessor> c) {
            clone = c;
            answered = true;
        });
        EXPECT_TRUE(waitFor([&] { return answered; }));
        return clone;
    };
    auto plain = awaitClone();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->processMask()) << "no image layer limits the clone";
    EXPECT_EQ(plain->canvasSize(), (ns::Size{64, 48}));

    auto second = VXIPImageLayer::initWithImageData(picture(64, 48));
    processor_->addLayer(second);
    processor_->setActiveLayer(second);
    settle(processor_);
    // Masks set after a render stay with the rendered working pictures.
    ASSERT_TRUE(awaitClone());
    // Builds a one-channel mask of the canvas size that is 0 except for the columns from fromX up
    // to but not including toX, over the full height.
    auto maskOf = [](int fromX, int toX) {
        auto m = std::make_shared<vexa::ImageDataF>(vexa::Size{64, 48}, 0.0f, vexa::ImageDataColorProfileType(7));
        for (int y = 0; y < 48; ++y)
            for (int x = fromX; x < toX; ++x) m->at(x, y) = 1.0f;
        return m;
    };
    // The masks go straight into the library's layers, so this happens on the processing queue and
    // is complete before the next request.
    processor_->performOnImageProcessingQueue(
        [&] {
            std::dynamic_pointer_cast<vexa::ImageLayer>(photo_->cppLayer())->setProcessWorkingMask(maskOf(0, 10));
            std::dynamic_pointer_cast<vexa::ImageLayer>(second->cppLayer())->setProcessWorkingMask(maskOf(50, 64));
        },
        true);
    auto limited = awaitClone();
    ASSERT_TRUE(limited && limited->processMask());
    const auto& mask = *limited->processMask();
    // The masks cover columns 0 to 9 and 50 to 63. Column 5 lies only in the first, 55 only in the
    // second and 30 in neither, which tells a union from an intersection or from the use of one
    // layer's mask.
    EXPECT_EQ(mask.at(5, 20), 1.0f);
    EXPECT_EQ(mask.at(55, 20), 1.0f);
    EXPECT_EQ(mask.at(30, 20), 0.0f);
    EXPECT_EQ(processor_->processingCounter(), 0u);
}

// A copy's layers ask for its queue on the queue that made it while a quit asks for every
// processor's on the main thread: asked first from many threads at once, it is one queue.
TEST_F(ProcessorCopiesTest, AQueueAskedForFirstFromManyThreadsAtOnceIsOneQueue) {
    // A race shows up only now and then, so the attempt is repeated, each time with a fresh
    // processor whose queue has not been asked for by this test.
    for (int round = 0; round < 50; ++round) {
        auto processor = VXTarsel18Processor::init();
        constexpr int kThreads = 8;
        // Each thread writes to an element of its own, so the vector needs no lock. It is read
        // only after every thread has been joined.
        std::vector<std::shared_ptr<ns::OperationQueue>> seen(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // The counter works as a starting line: the threads spin until all eight have
                // arrived and then ask for the queue as close together as possible.
                ready.fetch_add(1);
                while (ready.load() < kThreads) {
                }
                seen[size_t(t)] = processor->imageProcessingQueue();
            });
        for (auto& thread : threads) thread.join();
        // Comparing each pointer with the first shows that no thread was given a second queue. Two
        // queues would let work that must follow in order run side by side.
        for (const auto& queue : seen) ASSERT_EQ(queue, seen[0]) << "round " << round;
    }
}
