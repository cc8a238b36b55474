/*
 * Checks how the processor turns a picture request into an answer: from its caches before the call
 * returns, from a render that answers later, or as an empty result when the render is interrupted.
 * Most tests use the fixture's processor_ and initial_, collect the callback in an Answer and turn
 * the main loop until its call count reaches 1. Suspending the queue, or waiting for a gate inside
 * the render, holds the work at a known point, so that replacing and cancelling happen at a chosen
 * moment. The later tests cover picture sizes and depth, the state ID, orientation and the
 * clearing of memory.
 */
#include <algorithm>

#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXLayerStateModelProtocol.h"

using vxtest::Answer;
using vxtest::ProcessorFixture;

namespace {

class ProcessorRenderTest : public ProcessorFixture {};

// A state that cannot name its settings: no hash.
struct UnnamedState : VXLayerStateModelProtocol {
    std::string identifier() const override { return "unnamed"; }
    void updateLayer(VXIPLayer&) override {}
    void updateTextureOfLayer(VXIPLayer&) override {}
};

TEST_F(ProcessorRenderTest, EmptyRectangleAnswersAtOnceAndQueuesNothing) {
    Answer a;
    // Starts with a size that is not empty, so that the empty size checked below can only have
    // come from the handler.
    a.size = {1, 1};
    processor_->setSuspendProcessing(true);
    // Counted with the queue suspended: an operation added by the request could not run and vanish
    // before the second count.
    const auto before = processor_->imageProcessingQueue()->operationCount();
    processor_->processImageRect({0, 0, 0, 0}, {32, 24}, false, true, a.handler());
    // The count may fall if earlier work ends in between, but it must not grow.
    EXPECT_LE(processor_->imageProcessingQueue()->operationCount(), before);
    processor_->setSuspendProcessing(false);
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.preview || a.thumbnail || a.roi || a.hash);
    EXPECT_EQ(a.size, ns::Size{});
    EXPECT_EQ(a.rect, ns::Rect{});
    EXPECT_FALSE(processor_->processImageRectOperation());
}

TEST_F(ProcessorRenderTest, IdenticalRequestAfterTheFirstComesFromTheCaches) {
    std::vector<std::string> posts;
    // The name is left empty and the processor given as sender, so its posts are recorded whatever
    // they are called. The exact list compared below therefore also fails on an extra or repeated
    // notification.
    auto obs = ns::NotificationCenter::defaultCenter().addObserver({}, processor_.get(), [&](const ns::Notification& n) {
        posts.push_back(n.name);
    });
    Answer first;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, first.handler());
    EXPECT_EQ(first.calls, 0) << "a render answers later, on the main thread";
    ASSERT_TRUE(waitFor([&] { return first.calls == 1; }));
    ASSERT_TRUE(first.preview);
    ASSERT_TRUE(first.thumbnail);
    EXPECT_EQ(first.preview->width(), 32);
    EXPECT_EQ(first.hash, std::optional<std::string>("h0"));
    EXPECT_EQ(first.size, (ns::Size{32, 24}));
    // The answer can arrive before the render's last main-loop work has run; pumping lets the end
    // notification and the counter settle first.
    pump();
    EXPECT_EQ(processor_->processingCounter(), 0u);
    EXPECT_EQ(posts, (std::vector<std::string>{VXImageProcessorDidStartProcessingNotification,
                                               VXImageProcessorDidEndProcessingNotification}));

    Answer second;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, second.handler());
    EXPECT_EQ(second.calls, 1) << "served before the entry returns";
    // Compares pointers, not pixels: the second answer has to hand out the very objects of the
    // first, which an equal but new render would not.
    EXPECT_EQ(second.preview, first.preview);
    EXPECT_EQ(second.thumbnail, first.thumbnail);
    EXPECT_FALSE(processor_->processImageRectOperation());

    // A changed state names new keys: the same region renders again.
    initial_->setState(std::make_shared<vxtest::HashState>("h0b"));
    Answer third;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, third.handler());
    EXPECT_EQ(third.calls, 0);
    ASSERT_TRUE(waitFor([&] { return third.calls == 1; }));
    EXPECT_NE(third.preview, first.preview);
}

TEST_F(ProcessorRenderTest, WithAnEditedLayerEveryRequestRendersAndOnlyTheOriginalIsCached) {
    processor_->setEditedLayerValue(initial_);
    std::shared_ptr<VXImageProtocol> previous;
    for (int i = 0; i < 2; ++i) {
        Answer a;
        // The third argument is true here, unlike in the other calls of this form, and the answer
        // is expected to carry a region picture as well.
        processor_->processImageRect({0, 0, 64, 48}, {32, 24}, true, true, a.handler());
        EXPECT_EQ(a.calls, 0) << "request " << i << " renders";
        ASSERT_TRUE(waitFor([&] { return a.calls == 1; }));
        ASSERT_TRUE(a.preview && a.roi);
        // In the first round previous is null, so this only compares two renders in the second.
        // Holding the earlier picture also keeps its address from being reused by the new one.
        EXPECT_NE(a.preview, previous);
        previous = a.preview;
    }
    EXPECT_TRUE(processor_->previewsCache().cache().empty());
    EXPECT_TRUE(processor_->thumbnailsCache().cache().empty());
    // Two identical requests leave one entry, so the second round did not add its own copy of the
    // original.
    EXPECT_EQ(processor_->originalRoiCache().cache().size(), 1u);
}

TEST_F(ProcessorRenderTest, LayerWithoutANamedStateKeepsRendersOutOfTheCaches) {
    // Its changes would not show in the keys: a cached answer could be stale.
    // Layers make hashed states of themselves; this one holds a state without a hash.
    auto layer = VXIPLayer::initWithDefaultSettings();
    // Set before the push, so the processor never sees the layer with another state.
    layer->setState(std::make_shared<UnnamedState>());
    processor_->push(layer);
    for (int i = 0; i < 2; ++i) {
        Answer a;
        processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, a.handler());
        EXPECT_EQ(a.calls, 0) << "request " << i << " renders";
        ASSERT_TRUE(waitFor([&] { return a.calls == 1; }));
        EXPECT_TRUE(a.preview);
    }
    EXPECT_TRUE(processor_->previewsCache().cache().empty());
}

TEST_F(ProcessorRenderTest, RequestReplacedBeforeItStartsNeverCallsBack) {
    // While the queue is suspended the first operation cannot start, so the second request is sure
    // to find it still waiting.
    processor_->setSuspendProcessing(true);
    Answer replaced, last;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, replaced.handler());
    processor_->processImageRect({0, 0, 32, 24}, {16, 12}, false, true, last.handler());
    processor_->setSuspendProcessing(false);
    ASSERT_TRUE(waitFor([&] { return last.calls == 1; }));
    // Drained before the zero is checked, so that a late call of the replaced handler would still
    // be counted.
    vxtest::drain(*processor_);
    EXPECT_EQ(replaced.calls, 0);
    // The two requests ask for different sizes, which shows that the answer belongs to the second
    // one.
    EXPECT_EQ(last.size, (ns::Size{16, 12}));
}

TEST_F(ProcessorRenderTest, InterruptedRenderGivesTheEmptyResultEvenWithCompletionsCancelled) {
    processor_->setSuspendProcessing(true);
    Answer a;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, a.handler());
    auto op = processor_->processImageRectOperation();
    ASSERT_TRUE(op);
    // Both flags are set while the queue is suspended, so the operation finds them when it starts.
    // The interruption outweighs the cancelled completion: the handler is still called once, with
    // nothing in it. Without the interruption a cancelled completion means no call at all, as the
    // next test shows.
    op->setCancelCompletion(true);
    op->processingInterrupted()->store(true);
    processor_->setSuspendProcessing(false);
    ASSERT_TRUE(waitFor([&] { return a.calls == 1; }));
    EXPECT_FALSE(a.preview || a.thumbnail || a.hash);
    EXPECT_EQ(a.size, ns::Size{});
    EXPECT_TRUE(processor_->previewsCache().cache().empty()) << "nothing of an interrupted render is cached";
}

TEST_F(ProcessorRenderTest, CancellingCompletionsMidRenderStillFillsTheCaches) {
    addGate();
    Answer a;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, a.handler());
    // Cancelling before the render has entered the gate would test a waiting operation instead of
    // a running one.
    ASSERT_TRUE(waitFor([&] { return gate_->entered.load(); }));
    processor_->cancelProcessingOperationsAndCompletions();
    gate_->open.store(true);
    vxtest::drain(*processor_);
    // Checked only after draining: the render has run to its end by then, and its handler was
    // still not called.
    EXPECT_EQ(a.calls, 0);
    Answer again;
    // Repeats the request exactly, since any other region, size or state would name other keys and
    // miss the pictures the cancelled render stored.
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, again.handler());
    EXPECT_EQ(again.calls, 1) << "a cache hit";
    EXPECT_TRUE(again.preview);
}

TEST_F(ProcessorRenderTest, CancellingOperationsMidRenderAnswersEmptyOnceAndEmptiesTheSlot) {
    addGate();
    Answer a;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, a.handler());
    ASSERT_TRUE(waitFor([&] { return gate_->entered.load(); }));
    processor_->cancelImageProcessingOperations();
    // The gate has not been opened yet, so this shows that the slot is emptied by the cancel
    // itself and not by the end of the render.
    EXPECT_FALSE(processor_->processImageRectOperation());
    gate_->open.store(true);
    ASSERT_TRUE(waitFor([&] { return a.calls == 1; }));
    vxtest::drain(*processor_);
    // The wait above ends at the first call; checking again after draining catches a second one.
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.preview);
    EXPECT_EQ(processor_->processingCounter(), 0u);
}

TEST_F(ProcessorRenderTest, FullSizeAndLowResolutionGeometry) {
    struct Case {
        ns::Size canvas, fit;
    };
    // A width above 1700 is brought down to 1700 and the height follows in proportion: 4000 * 1700
    // / 6000 is 1133.3, which gives 1133, and 3400 x 1000 is halved. A smaller canvas is not
    // enlarged, and an empty one gives an empty size instead of a division by zero.
    for (const Case& c : {Case{{6000, 4000}, {1700, 1133}}, Case{{1000, 800}, {1000, 800}}, Case{{3400, 1000}, {1700, 500}},
                          Case{{0, 0}, {0, 0}}})
        EXPECT_EQ(VXVexaProcessor::lowResFitSize(c.canvas), c.fit) << c.canvas.width;

    Answer low;
    processor_->processLowResWithCompletionHandler(low.handler());
    ASSERT_TRUE(waitFor([&] { return low.calls == 1; }));
    ASSERT_TRUE(low.preview && low.roi);
    EXPECT_EQ(low.preview->width(), 64) << "a small picture keeps its size";
    EXPECT_EQ(low.preview->depth(), 8);

    Answer full;
    processor_->processFullSizeImageWithColorspace(1, 16, full.handler());
    ASSERT_TRUE(waitFor([&] { return full.calls == 1; }));
    ASSERT_TRUE(full.preview);
    // The full-size request names no region, so the answer's rectangle has to be the whole 64 x 48
    // canvas.
    EXPECT_EQ(full.rect, (ns::Rect{0, 0, 64, 48}));
    EXPECT_EQ(full.preview->height(), 48);
}

// Values above 1 survive a full-size render only where the picture is float: a 32-bit request
// keeps them, a 16-bit one is clipped.
TEST(ProcessorFullSizeRender, FloatDepthKeepsValuesAboveOne) {
    for (const int64_t depth : {int64_t(16), int64_t(32)}) {
        // Each depth gets its own processor, so the result read at the end cannot be left over
        // from the other depth.
        auto processor = vxtest::StackProcessor::create();
        auto bright = vxtest::picture(64, 48);
        for (int64_t i = 0; i < bright->area(); ++i) {
            auto& p = bright->data()[i];
            // Only red is raised: a red of 0.3 becomes 1.4, and anything above about 0.17 ends
            // above 1. Green and blue stay as they were.
            p = {p.r * 3.0f + 0.5f, p.g, p.b};
        }
        processor->setInitialLayer(VXIPImageLayer::initWithImageData(bright));
        processor->performOnImageProcessingQueue([p = processor] { p->cppProcessor()->setCanvasSize({64, 48}); }, true);
        ns::RunLoop::main().runUntilIdle();
        Answer full;
        processor->processFullSizeImageWithColorspace(1, depth, full.handler());
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return full.calls == 1; }));
        float top = 0.0f;
        // The library's last result is read on the processing queue. The call has to finish before
        // it returns, because top is a local captured by reference and is compared right after.
        processor->performOnImageProcessingQueue(
            [&] {
                if (auto result = processor->cppProcessor()->getLastResult())
                    for (int64_t i = 0; i < result->area(); ++i) top = std::max(top, result->data()[i].r);
            },
            true);
        if (depth == 32)
            EXPECT_GT(top, 1.2f);
        else
            EXPECT_LE(top, 1.0f);
        vxtest::drain(*processor);
    }
}

TEST_F(ProcessorRenderTest, RegionRequestOnTheQueueAnswersThereAndLeavesTheSlot) {
    // Atomic because the handler runs on the processing queue while this thread waits and then
    // reads them.
    std::atomic<bool> onQueue{false};
    std::atomic<int> calls{0};
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, [&](auto p, auto, auto, auto, ns::Size, ns::Rect) {
        onQueue = processor_->imageProcessingQueue()->isCurrent() && p;
        ++calls;
    });
    // Waiting for the queue is enough and the main loop is not turned before the checks, so an
    // answer sent by way of the main thread would fail here.
    processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onQueue.load());
    EXPECT_FALSE(processor_->processImageRectOperation());
    pump();
}

TEST(ProcessorStateID, ActiveIndexAndOverlaysFollowTheHashes) {
    for (const bool initialFirst : {true, false}) {
        auto p = vxtest::StackProcessor::create(initialFirst);
        auto initial = VXIPImageLayer::initWithImageData(vxtest::picture(8, 8));
        initial->setState(std::make_shared<vxtest::HashState>("h0"));
        p->setInitialLayer(initial);
        auto adjustment = VXIPLayer::initWithDefaultSettings();
        adjustment->setState(std::make_shared<vxtest::HashState>("h1"));
        p->push(adjustment);
        p->setActiveLayer(adjustment);
        // The ID starts with the layer hashes in stack order, followed by the index of the active
        // layer. With the initial layer first, the adjustment h1 is at index 1; with the order
        // reversed it is at index 0. Showing cold pixels changes the last field from 0 to 1, so
        // the ID changes although no layer did.
        EXPECT_EQ(p->stateIDWithCropInfo(false), initialFirst ? "h0:h1:1:0:0" : "h1:h0:0:0:0");
        p->setShowColdPixels(true);
        EXPECT_EQ(p->stateIDWithCropInfo(false), initialFirst ? "h0:h1:1:0:1" : "h1:h0:0:0:1");
        p->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    }
    ns::RunLoop::main().runUntilIdle();
}

TEST(ProcessorObject, OrientationRangeAndRotations) {
    auto p = VXVexaProcessor::init();
    EXPECT_EQ(p->orientation(), 1u);
    EXPECT_EQ(p->canvasSize(), ns::Size{});
    EXPECT_FALSE(p->isLoaded());
    EXPECT_FALSE(p->vexaData());
    // 0 and 9 lie just outside the EXIF range of 1 to 8. A refused value leaves the current
    // orientation in place.
    for (uint64_t bad : {0u, 9u}) {
        p->setOrientation(bad);
        EXPECT_EQ(p->orientation(), 1u);
    }
    // Four equal quarter turns come back to 1. A single step with 0 leads from 1 to 8, and a step
    // with 2 is undone by repeating it.
    for (int i = 0; i < 4; ++i) p->rotateFlip(1);
    EXPECT_EQ(p->orientation(), 1u);
    p->rotateFlip(0);
    EXPECT_EQ(p->orientation(), 8u);
    p->rotateFlip(2);
    p->rotateFlip(2);
    EXPECT_EQ(p->orientation(), 8u);
    // The library's own orientation is brought up to date on the queue, so it may only be compared
    // once the queue is empty.
    p->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(p->cppProcessor()->orientation, 8);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(p->imageProcessingQueue()->name().rfind("ipq_", 0), 0u);
    ns::RunLoop::main().runUntilIdle();
}

TEST(ProcessorObject, CancelWithCompletionHandlerRunsTheHandlerOnceOnTheQueue) {
    auto p = VXVexaProcessor::init();
    std::atomic<int> calls{0};
    std::atomic<bool> onQueue{false};
    p->cancelWithCompletionHandler([&](VXComputeUnitProtocol&) {
        ++calls;
        onQueue = p->imageProcessingQueue()->isCurrent();
    });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return calls.load() == 1; }));
    // Gives a wrongly repeated call the chance to happen before the count is checked again.
    p->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onQueue.load());
}

TEST_F(ProcessorRenderTest, ClearMemoryEmptiesTheCachesAndRereadsTheCanvas) {
    Answer a;
    processor_->processImageRect({0, 0, 64, 48}, {32, 24}, false, true, a.handler());
    ASSERT_TRUE(waitFor([&] { return a.calls == 1; }));
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{64, 48}));
    // Changes the canvas directly in the library object. The processor goes on answering 64 x 48
    // from its own copy until clearMemory drops it, and the next read then fetches 10 x 10.
    processor_->performOnImageProcessingQueue([p = processor_] { p->cppProcessor()->setCanvasSize({10, 10}); }, true);
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{64, 48})) << "cached";
    processor_->clearMemory();
    EXPECT_TRUE(processor_->previewsCache().cache().empty());
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{10, 10}));
}

}  // namespace
