/*
 * Tests the export service against a fake engine whose work finishes only when the test calls
 * completeAll. An export usually takes two such rounds: the document's processor hands out a copy,
 * then that copy renders the picture. The service keeps the last picture and answers later
 * requests from it when size, sharpening, colour space and depth allow. With a document window a
 * progress sheet goes up first, and the callback then waits for a later turn of the run loop.
 */
#include <QWidget>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Service/Services/VXExportService.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

// A picture of a size: its bitmap is made on demand, 8 or 16 bits as asked.
class FakeImage : public apptest::StubImage {
public:
    FakeImage(uint64_t w, uint64_t h, uint64_t depth) : StubImage({double(w), double(h)}), w_(w), h_(h), depth_(depth) {}
    imageio::ImageRef CGImage() override { return bitmap({double(w_), double(h_)}); }
    imageio::ImageRef CGImageWithColorspace(VXImageColorSpace, int) override { return CGImage(); }
    // The short form keeps the picture's own depth; the long one takes the depth it is given.
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t o) override {
        return imageByApplyingOrientation(o, VXImageColorSpaceNone, depth_);
    }
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t o, VXImageColorSpace, uint64_t depth) override {
        // Orientations 5 to 8 include a quarter turn, so the sides swap: 40 by 30 under
        // orientation 6 becomes 30 by 40.
        return o >= 5 ? std::make_shared<FakeImage>(h_, w_, depth) : std::make_shared<FakeImage>(w_, h_, depth);
    }
    imageio::ImageRef resize(ns::Size size) override { return bitmap(size); }
    uint64_t imageWidth() const override { return w_; }
    uint64_t imageHeight() const override { return h_; }
    VXImageColorSpace colorspace() const override { return VXImageColorSpaceSRGB; }
    uint64_t depth() const override { return depth_; }

private:
    // Packs three components per pixel with no row padding. At 16 bits a pixel takes 48 bits, so
    // 40 by 30 gives 240 bytes a row and 7200 in all; at 8 bits both are halved.
    imageio::ImageRef bitmap(ns::Size size) const {
        auto image = std::make_shared<imageio::Image>();
        image->width = size_t(size.width);
        image->height = size_t(size.height);
        image->bitsPerComponent = depth_;
        image->bitsPerPixel = depth_ * 3;
        image->bytesPerRow = image->width * image->bitsPerPixel / 8;
        image->pixels.assign(image->bytesPerRow * image->height, 0x80);
        return image;
    }
    uint64_t w_, h_, depth_;
};

// Counts renders and copies; renders complete when the test says so, as the engine's do later.
struct Engine {
    // Shared by the document's processor and the copies made from it, so these counts cover them
    // together.
    int renders = 0, copies = 0, freed = 0;
    std::vector<ns::Size> renderSizes;
    std::vector<int64_t> renderSpaces;
    // Finished work waits here in the order it was asked for, which lets a test look at the
    // service between the steps.
    std::vector<std::function<void()>> pending;
    bool giveCopies = true;
    bool giveImages = true;
    // Processors keep their last request, as the engine's keep it in its slot.
    bool keepLastRequest = false;
    // Weak, so that watching the copies does not keep them alive; a test can then see whether the
    // service let go of them.
    std::vector<std::weak_ptr<VXExportProcessorProtocol>> madeCopies;
    uint64_t orientation = 1;
    ns::Size imageSize{40, 30};
    // Runs only what was waiting when it was called. The queue is moved out first, so a copy's
    // completion can queue its render without disturbing the loop, and that render waits for the
    // next call.
    void completeAll() {
        auto work = std::move(pending);
        pending.clear();
        for (auto& w : work) w();
    }
};

class FakeProcessor : public VXExportProcessorProtocol {
public:
    explicit FakeProcessor(Engine& engine) : engine_(engine) {}
    ns::Size imageSize() const override { return engine_.imageSize; }
    uint64_t orientation() const override { return engine_.orientation; }
    // Notes the size and colour space as they were asked for and answers later. The picture gets
    // exactly the requested size and depth, or is null when giveImages is off.
    void processFullSizeImage(int64_t colorSpace, ns::Size size, int64_t depth,
                              std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override {
        ++engine_.renders;
        engine_.renderSizes.push_back(size);
        engine_.renderSpaces.push_back(colorSpace);
        // The stored completion lives as long as this processor. If it also owned the processor,
        // the two would keep each other alive.
        if (engine_.keepLastRequest) lastRequest_ = completion;
        // The queued work captures the engine and not this, so it can still run after the
        // processor has been released.
        Engine& e = engine_;
        e.pending.push_back([&e, size, depth, completion] {
            completion(e.giveImages ? std::make_shared<FakeImage>(uint64_t(size.width), uint64_t(size.height), uint64_t(depth))
                                    : nullptr);
        });
    }
    // The copy shares the same engine, so its renders and its freeMemory call show up in the same
    // counts. With giveCopies off the completion gets null.
    void obtainSyncronizedCopyForExport(std::function<void(std::shared_ptr<VXExportProcessorProtocol>)> completion) override {
        ++engine_.copies;
        Engine& e = engine_;
        e.pending.push_back([&e, completion] {
            auto copy = e.giveCopies ? std::make_shared<FakeProcessor>(e) : nullptr;
            if (copy) e.madeCopies.push_back(copy);
            completion(copy);
        });
    }
    void freeMemory() override { ++engine_.freed; }
    // Its own address serves as the sender, so a copy's notifications would differ from those of
    // the document's processor.
    const void* notificationSender() const override { return this; }

private:
    Engine& engine_;
    std::function<void(std::shared_ptr<VXImageProtocol>)> lastRequest_;
};

class FakeDocument : public VXMainModelProtocol, public VXExportMainModelProtocol {
public:
    std::shared_ptr<VXExportProcessorProtocol> processor;
    // Null unless a test sets it; the sheet tests do so before asking for an export.
    QWidget* window = nullptr;
    std::shared_ptr<VXExportProcessorProtocol> exportImageProcessor() override { return processor; }
    QWidget* exportWindow() override { return window; }
};

struct Fixture : ::testing::Test {
    // Declared first and so destroyed last: the processors held by the members below refer to it.
    Engine engine;
    std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();
    std::shared_ptr<VXExportService> service;
    std::vector<imageio::ImageRef> results;
    int calls = 0;

    void SetUp() override {
        document->processor = std::make_shared<FakeProcessor>(engine);
        service = VXExportService::initWithMainModel(document);
    }
    // Keeps each answer in order, nulls included, so results[n - 1] belongs to call n. The
    // callback captures the fixture, which has to outlive the service's use of it.
    VXExportService::Callback record() {
        return [this](imageio::ImageRef image) {
            ++calls;
            results.push_back(std::move(image));
        };
    }
    // Acts as an edit of the document by posting with its processor as the sender. The processor
    // must not be null here.
    void postStateChange() {
        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorStateDidChange,
                                                     document->processor->notificationSender());
    }
};

using ExportService = Fixture;

}  // namespace

TEST_F(ExportService, CacheAnswersRepeatsRedrawsForALowerDepthAndRendersAfterChangesForMoreBitsOrAnotherSpace) {
    service->generateImageForExport(record(), {40, 30}, 1, 16, true);
    EXPECT_EQ(calls, 0);
    engine.completeAll();  // the copy
    engine.completeAll();  // the render
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(engine.renders, 1);
    EXPECT_EQ(engine.freed, 1);
    // Once the picture is there, the working copy has been told to free its memory and is dropped.
    EXPECT_FALSE(service->exportProcessor());
    EXPECT_EQ(results[0]->bitsPerComponent, 16u);

    // Same size and sharpening: answered at once from the cache, nothing rendered.
    service->generateImageForExport(record(), {40, 30}, 1, 16, true);
    ASSERT_EQ(calls, 2);
    // The same bitmap object is handed out again, not an equal one.
    EXPECT_EQ(results[1], results[0]);
    EXPECT_TRUE(engine.pending.empty());

    // Only the depth differs: the cached bitmap is redrawn.
    service->generateImageForExport(record(), {40, 30}, 1, 8, true);
    // No completeAll was needed: redrawing from the kept picture happens within the request
    // itself.
    ASSERT_EQ(calls, 3);
    ASSERT_TRUE(results[2]);
    EXPECT_EQ(results[2]->bitsPerComponent, 8u);
    EXPECT_EQ(results[2]->width, 40u);
    EXPECT_EQ(engine.renders, 1);
    // The kept picture now counts as 8 bits, although it began as 16, so a later request for 16
    // bits cannot be met from it.
    EXPECT_EQ(service->depth(), 8u);

    // An edit of the document drops the cache; so does another size or sharpening.
    postStateChange();
    EXPECT_FALSE(service->exportImage());
    service->generateImageForExport(record(), {40, 30}, 1, 8, true);
    engine.completeAll();
    engine.completeAll();
    EXPECT_EQ(engine.renders, 2);
    service->setNewSize({40, 30});
    EXPECT_TRUE(service->exportImage());  // an equal value keeps it
    service->generateImageForExport(record(), {20, 15}, 1, 8, true);
    engine.completeAll();
    engine.completeAll();
    EXPECT_EQ(engine.renders, 3);
    // Only the sharpening differs from the request before, yet that is enough for a new render.
    // The null processor means that the document is asked for a copy as usual.
    service->generateImageForExport(record(), {20, 15}, 1, 8, 2, true, nullptr);
    engine.completeAll();
    engine.completeAll();
    EXPECT_EQ(engine.renders, 4);
    EXPECT_EQ(calls, 6);
    // One copy for each of the four renders; the two answers taken from the kept picture needed
    // none.
    EXPECT_EQ(engine.copies, 4);

    // More bits than the kept 8-bit image holds: rendered again at that depth, not spread from it.
    service->generateImageForExport(record(), {20, 15}, 1, 16, 2, true, nullptr);
    engine.completeAll();
    engine.completeAll();
    EXPECT_EQ(engine.renders, 5);
    ASSERT_EQ(calls, 7);
    ASSERT_TRUE(results[6]);
    EXPECT_EQ(results[6]->bitsPerComponent, 16u);
    EXPECT_EQ(service->depth(), 16u);

    // Another colour space, at the same depth or a lower one: rendered in that space, not
    // converted from the kept sRGB picture.
    service->generateImageForExport(record(), {20, 15}, VXImageColorSpaceProPhotoRGB, 16, 2, true, nullptr);
    engine.completeAll();
    engine.completeAll();
    EXPECT_EQ(engine.renders, 6);
    // A lower depth alone would be met by redrawing, as above. The new colour space rules that
    // out, so this request renders too.
    service->generateImageForExport(record(), {20, 15}, VXImageColorSpaceAdobeRGB, 8, 2, true, nullptr);
    engine.completeAll();
    engine.completeAll();
    EXPECT_EQ(engine.renders, 7);
    ASSERT_EQ(calls, 9);
    ASSERT_TRUE(results[8]);
    EXPECT_EQ(results[8]->bitsPerComponent, 8u);
    EXPECT_EQ(engine.renderSpaces.back(), VXImageColorSpaceAdobeRGB);
    EXPECT_EQ(service->colorSpace(), VXImageColorSpaceAdobeRGB);
}

TEST_F(ExportService, TheCopyIsLetGoOnceItsPictureIsThereEvenWhenItKeepsItsRequest) {
    // The copy now holds on to the completion it was given. It is freed only if that completion
    // does not own the copy in turn.
    engine.keepLastRequest = true;
    engine.orientation = 6;
    service->generateImageForExport(record(), {40, 30}, 1, 16, true);
    engine.completeAll();
    engine.completeAll();
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->width, 30u);  // still turned as the copy was
    ASSERT_EQ(engine.madeCopies.size(), 1u);
    // The last owner is gone once the answer is delivered, even though the copy had kept its
    // request.
    EXPECT_TRUE(engine.madeCopies[0].expired());
    EXPECT_EQ(engine.freed, 1);
}

TEST_F(ExportService, LargerThanTheImageIsEnlargedAndTurnedAsTheProcessorIs) {
    engine.orientation = 6;
    service->generateImageForExport(record(), {80, 60}, 0, 8, true);
    engine.completeAll();
    engine.completeAll();
    ASSERT_EQ(engine.renderSizes.size(), 1u);
    // Asking for 80 by 60 from a 40 by 30 picture renders at 40 by 30 and enlarges afterwards. The
    // result has the requested sides as they stand, unlike the unscaled export below, whose sides
    // come back swapped.
    EXPECT_EQ(engine.renderSizes[0], (ns::Size{40, 30}));  // the processor's size
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->width, 80u);
    EXPECT_EQ(results[0]->height, 60u);

    // A given processor is used as it is, without asking for a copy.
    engine.orientation = 6;
    auto given = std::make_shared<FakeProcessor>(engine);
    service->generateImageForExport(record(), {40, 30}, 0, 8, 1, true, given);
    EXPECT_EQ(service->exportProcessor(), given);
    // One round is enough, as there is no copy to wait for; the copy counted below is from the
    // first export.
    engine.completeAll();
    EXPECT_EQ(engine.copies, 1);
    ASSERT_EQ(calls, 2);
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(results[1]->width, 30u);  // turned by orientation 6
    EXPECT_EQ(results[1]->height, 40u);
}

TEST_F(ExportService, CallbackAfterTheSheetHasClosed) {
    QWidget window;
    document->window = &window;
    bool sheetUpAtCallback = true;
    service->generateImageForExport(
        [&](imageio::ImageRef image) {
            ++calls;
            results.push_back(image);
            sheetUpAtCallback = VXProgress::isProgressActive(&window);
            // The caller may put up its own sheet at once.
            VXProgress::beginProgressForWindow(&window, "Saving...");
        },
        {40, 30}, 1, 16);
    // The sheet is up as soon as the request returns, before the copy is ready.
    EXPECT_TRUE(VXProgress::isProgressActive(&window));
    engine.completeAll();
    engine.completeAll();
    EXPECT_EQ(engine.renders, 1);
    EXPECT_EQ(calls, 0);
    // After the render the sheet is already down, but the callback still waits for the run loop,
    // so calls is 0 at this point.
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sheetUpAtCallback);
    EXPECT_TRUE(results[0]);
    // The service has let go of the callback, so it cannot be called a second time by a later
    // step.
    EXPECT_FALSE(service->processCallback());
    // This is the sheet the callback put up. Closing the service's own sheet after the callback
    // would have taken it down.
    EXPECT_TRUE(VXProgress::isProgressActive(&window));
    VXProgress::endProgressForWindow(&window);
    // Gives late work a chance to run, so that a second callback would be counted.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
}

// An edit's state change comes late, through the coalescing notification queue: when it lands in
// the turn between the render's end and the sheet's, the render (which shows the edit) is still
// the answer; only the kept copy goes.
TEST_F(ExportService, AStateChangeWhileTheSheetClosesKeepsTheAnswer) {
    QWidget window;
    document->window = &window;
    service->generateImageForExport(record(), {40, 30}, 1, 8);
    engine.completeAll();
    engine.completeAll();
    ASSERT_EQ(calls, 0);
    // Lands in the gap where the picture is ready but the callback has not run.
    postStateChange();
    EXPECT_FALSE(service->exportImage());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return calls > 0; }));
    // The waiting answer is held apart from the kept picture, so dropping the one leaves the other
    // whole.
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->width, 40u);
    // The next request renders anew.
    service->generateImageForExport(record(), {40, 30}, 1, 8, true);
    engine.completeAll();
    engine.completeAll();
    // A count of 2 shows that the dropped picture was not used for this request.
    EXPECT_EQ(engine.renders, 2);
    ASSERT_EQ(calls, 2);
    EXPECT_TRUE(results[1]);
}

// Fails the export at three points: no copy, no picture, no processor. Each time the caller still
// gets exactly one callback, with a null image, and the sheet does not stay up.
TEST_F(ExportService, NoCopyNoProcessorOrNoPictureEndsWithoutAnImage) {
    QWidget window;
    document->window = &window;
    engine.giveCopies = false;
    service->generateImageForExport(record(), {40, 30}, 1, 16);
    // One round ends it: without a copy no render is queued.
    engine.completeAll();
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return calls == 1; }));
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(engine.renders, 0);

    engine.giveCopies = true;
    engine.giveImages = false;
    // The true as last argument brings the answer straight from the render even though a window is
    // set, so no run loop turn is needed before the count is checked.
    service->generateImageForExport(record(), {40, 30}, 1, 16, true);
    engine.completeAll();
    engine.completeAll();
    ASSERT_EQ(calls, 2);
    EXPECT_FALSE(results[1]);
    // A failed render leaves nothing behind that a later request could be answered from.
    EXPECT_FALSE(service->exportImage());

    document->processor.reset();
    // With no processor nothing is queued in the engine, so there is no completeAll here. The null
    // answer still comes through the run loop and not from within the call.
    service->generateImageForExport(record(), {40, 30}, 1, 16);
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return calls == 3; }));
    EXPECT_FALSE(results[2]);
}
