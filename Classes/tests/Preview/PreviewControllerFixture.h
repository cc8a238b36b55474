/*
 * Supplies the preview tests with fakes for the image, the render processor and the clone
 * processor, a controller whose view geometry is plain data, and a fixture joining them. The fakes
 * finish no render by themselves: requests are stored with their completions until a test calls
 * them, so the test decides order, success and failure. Time is a manual clock, and advance()
 * moves it while running the main queue.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

// A picture that is only a size, and remembers the crops it was asked for.
struct PreviewFakeImage : apptest::StubImage {
    using StubImage::StubImage;
    // The result has the size of the crop, so code that goes on with it sees the right dimensions.
    // Each call adds to both lists, and index i in one belongs to index i in the other.
    std::shared_ptr<VXImageProtocol> imageWithCropRect(const ns::Rect& r, double angle) override {
        cropRects.push_back(r);
        cropAngles.push_back(angle);
        return std::make_shared<PreviewFakeImage>(r.size);
    }
    std::vector<ns::Rect> cropRects;
    std::vector<double> cropAngles;
};

// A processor whose renders the test answers by hand, in any order.
struct PreviewFakeProcessor : VXObject, VXImageProcessorProtocol {
    // Keeps what is needed to answer a render later. The unnamed flag of processImageRect is not
    // kept, so a test cannot check it.
    struct Request {
        ns::Rect rect;
        ns::Size fitSize;
        bool original = false;
        VXImageProcessCompletion completion;
    };
    std::vector<Request> rects;
    // Completions of the two low-resolution renders, kept apart so a test can tell whether the
    // original variant was asked for.
    std::vector<VXImageProcessCompletion> lowRes, originalLowRes;
    // copies[i] and copiesInBackground[i] describe the same request; code that removes one must
    // remove the other.
    std::vector<ProcessorCopyCompletion> copies;
    std::vector<bool> copiesInBackground;
    // A new fake is loaded, idle and valid, so a test sets just the state it cares about.
    bool loaded = true, processing = false, invalid = false, mask = false, hot = false, cold = false;
    bool lowResMode = false, quickMode = false;
    uint64_t loadState = 4, overlay = 0, orient = 1;
    // Counters, not flags, so a test can tell one call from repeated ones. forgetRequests() does
    // not reset them.
    int cancelledOps = 0, cancelledQueues = 0, cancelledCompletions = 0, clears = 0, vexaClears = 0;
    ns::Size canvas{4000, 3000};
    std::shared_ptr<VXTCropDescription> crop;
    std::shared_ptr<VXIPLayer> edited;
    std::shared_ptr<VXImageProtocol> originalCropped = std::make_shared<PreviewFakeImage>(ns::Size{400, 300});
    std::shared_ptr<VXImageProtocol> compareImage = std::make_shared<PreviewFakeImage>(ns::Size{400, 300});

    bool isLoaded() const override { return loaded; }
    bool isProcessing() const override { return processing; }
    uint64_t loadedImageState() const override { return loadState; }
    // Returns without calling back, so to the controller the render is still under way until
    // answer() is called.
    void processImageRect(ns::Rect rect, ns::Size fitSize, bool original, bool, const VXImageProcessCompletion& c) override {
        rects.push_back({rect, fitSize, original, c});
    }
    void processLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& c) override { lowRes.push_back(c); }
    void processOriginalLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& c) override {
        originalLowRes.push_back(c);
    }
    void obtainSyncronizedProcessorCopy(ProcessorCopyCompletion c, bool background) override {
        copies.push_back(std::move(c));
        copiesInBackground.push_back(background);
    }
    void setLowResMode(bool v) override { lowResMode = v; }
    void setQuickPreviewMode(bool v) override { quickMode = v; }
    void cancelImageProcessingOperations() override { ++cancelledOps; }
    void cancelProcessingQueue() override { ++cancelledQueues; }
    void cancelProcessingOperationsAndCompletions() override { ++cancelledCompletions; }
    void clearMemory() override { ++clears; }
    void clearVexaCache() override { ++vexaClears; }
    bool isInvalid() const override { return invalid; }
    bool showHotPixels() const override { return hot; }
    void setShowHotPixels(bool v) override { hot = v; }
    bool showColdPixels() const override { return cold; }
    void setShowColdPixels(bool v) override { cold = v; }
    uint64_t overlayPixelsType() const override { return overlay; }
    void setOverlayPixelsType(uint64_t t) override { overlay = t; }
    bool showMask() const override { return mask; }
    void setShowMask(bool v) override { mask = v; }
    uint64_t orientation() const override { return orient; }
    std::shared_ptr<VXIPLayer> editedLayer() const override { return edited; }
    std::shared_ptr<VXImageProtocol> originalCroppedLowResImage() override { return originalCropped; }
    std::shared_ptr<VXImageProtocol> originalCroppedImageForCompare() override { return compareImage; }
    ns::Size canvasSize() const override { return canvas; }
    const std::shared_ptr<VXTCropDescription>& cropDescription() const override { return crop; }
    // From here on the interface gives empty results or does nothing: this fake has no layers and
    // no history.
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {}; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return nullptr; }
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return nullptr; }
    std::string fullName() const override { return {}; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}

    // Answers the i-th region request as the processor would (the rectangle and size it got).
    void answer(std::size_t i, std::shared_ptr<VXImageProtocol> image = std::make_shared<PreviewFakeImage>(),
                std::shared_ptr<VXImageProtocol> thumbnail = nullptr, std::shared_ptr<VXImageProtocol> original = nullptr) {
        // Copied, not referenced: the completion may ask for another render, and growing `rects`
        // would leave a reference dangling. at() throws on a bad index. The request stays in the
        // list, so later indices do not shift, and answering one twice calls its completion twice.
        auto r = rects.at(i);
        r.completion(std::move(image), std::move(thumbnail), std::move(original), std::nullopt, r.fitSize, r.rect);
    }
};

// A clone processor that keeps what it is told, counts and records the stroke calls, and leaves
// its callbacks and layer for the test to answer.
struct PreviewFakeCloneProcessor : VXCloneAndStampProcessorProtocol {
    explicit PreviewFakeCloneProcessor(ns::Size canvas = {}) : canvas(canvas) {}
    // Set by the code under test and called by the test. The fake never runs them itself, so
    // updateResult() below counts but delivers no picture.
    ResultCallback result;
    PreviewCallback preview;
    OriginalCallback original;
    LayerCompletion layerCompletion;
    bool erase = false, enough = false;
    int updates = 0, previewsCancelled = 0;
    std::vector<std::string> calls;  // "begin", "dab", "preview", "cancel", "end" in order
    ns::Point clone, stamp;
    ns::Rect region;
    ns::Size shown, canvas;
    std::shared_ptr<VXHistoryManagerProtocol> history;
    bool enoughChangesForApply() override { return enough; }
    void beginStroke() override { calls.push_back("begin"); }
    void endStroke() override { calls.push_back("end"); }
    // The coordinates are dropped; what can be checked is the place of a dab among the other
    // calls.
    void updateAtRelativePoint(double, double, double, double, double) override { calls.push_back("dab"); }
    void previewAtRelativePoint(double, double, double, double, double) override { calls.push_back("preview"); }
    void cancelPreview() override {
        calls.push_back("cancel");
        ++previewsCancelled;
    }
    void updateResult() override { ++updates; }
    // Holds one completion: a second request replaces the first, which can then no longer be
    // answered.
    void createResultingLayerWithCompletion(LayerCompletion c) override { layerCompletion = std::move(c); }
    ns::Point clonePoint() const override { return clone; }
    void setClonePoint(ns::Point p) override { clone = p; }
    ns::Point stampPoint() const override { return stamp; }
    void setStampPoint(ns::Point p) override { stamp = p; }
    ns::Size canvasSize() const override { return canvas; }
    bool isEraseMode() const override { return erase; }
    void setEraseMode(bool e) override { erase = e; }
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return history; }
    void setHistoryManager(std::shared_ptr<VXHistoryManagerProtocol> m) override { history = std::move(m); }
    const ResultCallback& resultCallback() const override { return result; }
    void setResultCallback(ResultCallback c) override { result = std::move(c); }
    const PreviewCallback& previewCallback() const override { return preview; }
    void setPreviewCallback(PreviewCallback c) override { preview = std::move(c); }
    const OriginalCallback& originalCallback() const override { return original; }
    void setOriginalCallback(OriginalCallback c) override { original = std::move(c); }
    ns::Rect roi() const override { return region; }
    void setRoi(ns::Rect r) override { region = r; }
    ns::Size size() const override { return shown; }
    void setSize(ns::Size s) override { shown = s; }
    // Announces `name` as this processor does.
    void post(const char* name) { ns::NotificationCenter::defaultCenter().post(name, vxIdentity(this)); }
};

// The controller over a view geometry the test sets.
struct TestPreviewController : VXPreviewViewController {
    // Requests depend on these numbers and not on a laid-out window: with 500 × 400 shown, a quick
    // request scaled by 0.85 is 425 wide.
    ns::Rect region{{0, 0}, {1000, 800}};
    ns::Size shown{500, 400};
    double sizeScale = 1.0;
    std::vector<std::shared_ptr<VXImageProtocol>> shownPreviews;
    int compareSets = 0;
    ns::Rect croppedImageRegion() override { return region; }
    ns::Size croppedImageSize() override { return shown; }
    double croppedImageLayerSizeScale() override { return sizeScale; }
    void setComparePreviewImage(const ImageRef& image) override {
        // Counts, then passes the call on, so the real behaviour stays in place.
        ++compareSets;
        VXPreviewViewController::setComparePreviewImage(image);
    }
    // Lets a test install a processor without the life cycle.
    void installWorkingProcessor(const ProcessorRef& p) { workingProcessor_ = p; }
    void installLowResProcessor(const ProcessorRef& p) { lowResPreviewProcessor_ = p; }
};

// A new document over `processor`, made once what earlier tests left on the main queue has run.
inline std::shared_ptr<VXDocument> documentWithProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    ns::RunLoop::main().runUntilIdle();
    auto document = std::make_shared<VXDocument>();
    document->setImageProcessor(processor);
    return document;
}

// Shows `document` in the controller with neither background render pending.
inline void showDocument(VXPreviewViewController& controller, const std::shared_ptr<VXDocument>& document) {
    // view() comes first so that the view exists before the model arrives. The cancels come last,
    // since a background scheduled by setMainModel() would survive an earlier cancel.
    controller.view();
    controller.setMainModel(document);
    controller.cancelUpdatingCroppedBackground();
    controller.cancelUpdatingNotCroppedBackground();
}

// A document with a fake processor, a controller showing it, and the main queue's clock in the
// test's hand.
class PreviewControllerTest : public ::testing::Test {
protected:
    // The processor must be in the document before the controller is given it. The requests made
    // by attaching are dropped last, so tests count from zero.
    void SetUp() override {
        processor = std::make_shared<PreviewFakeProcessor>();
        document = documentWithProcessor(processor);
        controller = std::make_shared<TestPreviewController>();
        showDocument(*controller, document);
        forgetRequests();
    }
    // What the processor was asked so far is forgotten (attaching the document renders).
    void forgetRequests() {
        processor->rects.clear();
        processor->lowRes.clear();
        processor->originalLowRes.clear();
        processor->copies.clear();
        processor->copiesInBackground.clear();
    }
    void TearDown() override {
        // The controller goes before the document it shows. What their release leaves on the main
        // queue then runs here, while the manual clock is still in place, and not inside the next
        // test.
        controller.reset();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    // Moves the clock on in small steps, running what falls due.
    void advance(double seconds) {
        // Adding 0.5 rounds to the nearest step, so 0.19 gives 19 steps even if the quotient falls
        // slightly short. Steps of 0.01 s let a timer started by another one fall due within the
        // same call, near its right time; one big jump would not.
        const int steps = int(seconds / 0.01 + 0.5);
        for (int i = 0; i < steps; ++i) {
            clock->advance(0.01);
            ns::RunLoop::main().runUntilIdle();
        }
    }
    // Members are built in this order and destroyed in reverse: the clock exists before
    // scopedClock takes it, and both are in place before SetUp() makes the document and until
    // after TearDown().
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scopedClock{clock};
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<PreviewFakeProcessor> processor;
    std::shared_ptr<TestPreviewController> controller;
};
