/*
 * Drives the clone engine for the tool: an action is added to the record, then its engine call is
 * queued, and images come back through callbacks on the main queue. Callbacks, region and size are
 * copied when work is queued, so a later change affects only later work. Brush points first wait
 * in strokeStack_ and leave in batches, one at a time, until endStroke sends the rest. Reading the
 * engine's changed rectangle starts a new count, so each read must go with the image delivered for
 * it.
 */
#include "VXCore/ImageProcessing/VXCloneAndStampProcessor.h"

#include <cmath>
#include <tuple>

#include <vexa/brush/CloneAndStampController.h>
#include <vexa/image/ImageBuffers.h>
#include <vexa/image/ImageViews.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXStrokeBatching.h"

const char* const VXCloneAndStampClonePointUpdated = "VXCloneAndStampClonePointUpdated";
const char* const VXCloneAndStampStampPointUpdated = "VXCloneAndStampStampPointUpdated";
const char* const VXCloneAndStampBeginDraw = "VXCloneAndStampBeginDraw";
const char* const VXCloneAndStampHistoryUpdated = "VXCloneAndStampHistoryUpdated";

namespace {

float floatOf(const ns::Dictionary& entry, const char* key) {
    const ns::Value* v = ns::find(entry, key);
    return v ? v->floatValue() : 0.0f;
}

// A point without a date counts as time zero. The batching uses this to read the time of a waiting
// point.
double dateOf(const ns::Dictionary& entry) {
    const ns::Value* v = ns::find(entry, "date");
    const ns::Date* d = v ? v->asDate() : nullptr;
    return d ? d->timeIntervalSince1970() : 0.0;
}

vexa::Size integerSize(ns::Size size) { return {int32_t(size.width), int32_t(size.height)}; }

// The engine takes opacity and softness as fractions.
vexa::BrushSetting brushSetting(float radius, float opacity, float softness) {
    // An opacity of 40 reaches the engine as 0.4; the radius passes through unchanged.
    return {radius, opacity / 100.0f, softness / 100.0f};
}

}  // namespace

std::shared_ptr<VXCloneAndStampProcessor> VXCloneAndStampProcessor::initWithImageData(
    const std::shared_ptr<const ImageData>& image, std::shared_ptr<const vexa::MaskImage> processMask) {
    if (!image) {
        VXSLOG("No picture to clone from.");
        return nullptr;
    }
    std::shared_ptr<VXCloneAndStampProcessor> processor(new VXCloneAndStampProcessor());
    auto copy = image->copy(vexa::Rect());
    if (copy) copy->clamp();
    processor->originalImageData_ = std::move(copy);
    processor->processMask_ = std::move(processMask);
    // Has to wait until the shared_ptr exists: weak_from_this would give an empty pointer inside
    // the constructor, and the queued block would then leave without making an engine.
    processor->configureCloneAndStamp();
    return processor;
}

VXCloneAndStampProcessor::~VXCloneAndStampProcessor() {
    // Queued work holds the processor weakly; what has not started never will.
    if (queue_) queue_->cancelAllOperations();
}

const std::shared_ptr<ns::OperationQueue>& VXCloneAndStampProcessor::queue() {
    if (!queue_) queue_ = std::make_shared<ns::OperationQueue>("clone_and_stamp");
    return queue_;
}

void VXCloneAndStampProcessor::configureCloneAndStamp() {
    queue()->cancelAllOperations();
    std::weak_ptr<VXCloneAndStampProcessor> weak = weak_from_this();
    const auto original = originalImageData_;
    const auto mask = processMask_;
    // Queued directly and not through engineOperation, which skips its work while there is no
    // engine.
    queue()->addOperationWithBlock([weak, original, mask] {
        const auto self = weak.lock();
        if (!self) return;
        auto controller = std::make_shared<vexa::CloneAndStampController>(original);
        controller->setProcessMask(mask);
        self->controller_ = std::move(controller);
    });
    // The wait lets an operation that had already started finish on the old engine, and makes the
    // new controller_ visible before the lines below read it.
    queue()->waitUntilAllOperationsAreFinished();
    const vexa::Size canvas = controller_ ? controller_->getCanvasSize() : vexa::Size{};
    canvasSize_ = {double(canvas.width), double(canvas.height)};
    // The points must go back to zero with the engine. If an old value stayed, a replay setting
    // the same point would be taken for no change, and the new engine would never receive it.
    clonePoint_ = {};
    stampPoint_ = {};
    eraseMode_ = controller_ && controller_->getBrushMode() == vexa::BrushMode(1);
    // Swapped while the queue is empty, since obtainOriginalForRoi uses this unit from queued
    // work.
    originalImageComputeUnit_ = std::make_shared<OriginalComputeUnit>(originalImageData_);
    vexa::ImageTransformSettings view;
    view.size = canvas;
    originalImageComputeUnit_->setTransform(view);
}

// ---- small pieces ----

void VXCloneAndStampProcessor::registerHistory(const std::string& action) const {
    if (historyManager_) historyManager_->registerHistoryWithActionName(action);
}

void VXCloneAndStampProcessor::post(const char* name) const {
    ns::NotificationCenter::defaultCenter().post(name, this, {});
}

ns::Array& VXCloneAndStampProcessor::historyBrushStack() {
    // A record of none turns into an empty one on first access, so callers can compare and append
    // without a test.
    if (!historyBrushStack_) historyBrushStack_.emplace();
    return *historyBrushStack_;
}

void VXCloneAndStampProcessor::append(ns::Dictionary entry) {
    ns::Array& record = historyBrushStack();
    // Grows in place: moving a temporary value into the list trips a false uninitialised warning.
    record.resize(record.size() + 1);
    record.back() = ns::Value(std::move(entry));
}

// The processor and its engine are checked when the work runs, not when it is queued, and the
// locked pointer keeps the processor alive until the work ends. The operation is returned so that
// callers can cancel it.
std::shared_ptr<ns::Operation> VXCloneAndStampProcessor::engineOperation(
    std::function<void(VXCloneAndStampProcessor&)> work) {
    std::weak_ptr<VXCloneAndStampProcessor> weak = weak_from_this();
    auto operation = ns::BlockOperation::create([weak, work = std::move(work)] {
        const auto self = weak.lock();
        if (self && self->controller_) work(*self);
    });
    queue()->addOperation(operation);
    return operation;
}

// Counts recorded entries, not strokes: a clone point and a stamp point alone make two and give
// false, one more entry gives true.
bool VXCloneAndStampProcessor::enoughChangesForApply() { return historyBrushStack().size() > 2; }

// ---- coordinates ----

vexa::Point VXCloneAndStampProcessor::engineClonePoint(ns::Point point, double canvasHeight) {
    // The row of the pixel the point lies in, counted from the top.
    return {int32_t(std::trunc(point.x)), int32_t(std::trunc(canvasHeight - 1.0) - std::trunc(point.y))};
}

// Not interchangeable with engineClonePoint. At height 100, y 10.5 gives row 89 in both, but y 10
// gives 90 here and 89 there.
vexa::Point VXCloneAndStampProcessor::engineStampPoint(ns::Point point, double canvasHeight) {
    return {int32_t(std::floor(point.x)), int32_t(std::floor(canvasHeight - point.y))};
}

// Turns a bottom-up region into a top-down one in canvas units: with a canvas 100 high, y 20 and
// height 30 give y 50.
vexa::RectF VXCloneAndStampProcessor::vexaRoiFromRoi(ns::Rect roi) const {
    return {float(roi.origin.x), float(canvasSize_.height - roi.origin.y - roi.size.height), float(roi.size.width),
            float(roi.size.height)};
}

// The inverse of vexaRoiFromRoi: on the same canvas, y 50 and height 30 give y 20 again.
ns::Rect VXCloneAndStampProcessor::roiFromVexaRoi(vexa::RectF roi) const {
    return {double(roi.x), canvasSize_.height - double(roi.y) - double(roi.height), double(roi.width), double(roi.height)};
}

// A change covering the whole output is passed on as the empty rectangle, which stands for a full
// update, as in updateResult. An engine rectangle without size is not mistaken for it: at output
// height 100 it comes out with y 100. The flip uses the output's height, not the canvas's.
ns::Rect VXCloneAndStampProcessor::updateRectFromEngine(const vexa::Rect& rect, vexa::Size output) {
    if (rect == vexa::Rect{0, 0, output.width, output.height}) return {};
    return {double(rect.x), double(output.height) - double(rect.y) - double(rect.height), double(rect.width),
            double(rect.height)};
}

vexa::Rect VXCloneAndStampProcessor::engineUpdateRect(ns::Rect rect, ns::Size size) {
    // Empty means the whole image and must stay empty; the flip below would turn it into a
    // rectangle with y equal to the height.
    if (rect == ns::Rect{}) return {};
    return {int32_t(rect.origin.x), int32_t(size.height - rect.origin.y - rect.size.height), int32_t(rect.size.width),
            int32_t(rect.size.height)};
}

// ---- points ----

void VXCloneAndStampProcessor::setClonePoint(ns::Point point) {
    // An unchanged point leaves no history step, record entry or notification. Just after a new
    // engine is set up this also holds for (0, 0).
    if (point == clonePoint_) return;
    // Comes before the append, so a state saved during this call does not yet hold the new action.
    // setStampPoint and beginStroke keep the same order.
    registerHistory("Clone point updated");
    append({{"ID", "SetClonePoint"}, {"absolutePointX", float(point.x)}, {"absolutePointY", float(point.y)}});
    clonePoint_ = point;
    // Converted here, so the queued block carries a finished value and does not read canvasSize_
    // from the queue.
    const vexa::Point engine = engineClonePoint(point, canvasSize_.height);
    engineOperation([engine](VXCloneAndStampProcessor& self) { self.controller_->setClonePoint(engine); });
    post(VXCloneAndStampClonePointUpdated);
}

void VXCloneAndStampProcessor::setStampPoint(ns::Point point) {
    if (point == stampPoint_) return;
    registerHistory("Brush stroke with new Stamp point");
    append({{"ID", "SetStampPoint"}, {"absolutePointX", float(point.x)}, {"absolutePointY", float(point.y)}});
    stampPoint_ = point;
    const vexa::Point engine = engineStampPoint(point, canvasSize_.height);
    engineOperation([engine](VXCloneAndStampProcessor& self) { self.controller_->setStampPoint(engine); });
    post(VXCloneAndStampStampPointUpdated);
}

// ---- strokes ----

void VXCloneAndStampProcessor::beginStroke() {
    // The only history step of a stroke: neither its points nor its end register one.
    registerHistory("Brush stroke");
    append({{"ID", "BeginStroke"}});
    engineOperation([](VXCloneAndStampProcessor& self) { self.controller_->startStroke(); });
    post(VXCloneAndStampBeginDraw);
}

void VXCloneAndStampProcessor::endStroke() {
    // Points still waiting must be queued ahead of the finish, or the engine would close the
    // stroke without them.
    processStrokeStack();
    append({{"ID", "EndStroke"}});
    engineOperation([](VXCloneAndStampProcessor& self) { self.controller_->finishStroke(); });
}

// Builds the entry that is both drawn and recorded. Opacity and softness stay percentages and y
// stays bottom-up; they are converted when the stroke operation reads them, so a replayed entry
// takes the same path as a live one.
ns::Dictionary VXCloneAndStampProcessor::strokePointInfoForRelativePoint(double x, double y, double relativeBrushRadius,
                                                                         double opacity, double softness) {
    return {{"ID", "BrushAtPoint"},
            {"relativePointX", float(x)},
            {"relativePointY", float(y)},
            {"relativeBrushRadius", float(relativeBrushRadius)},
            {"opacity", float(opacity)},
            {"softness", float(softness)},
            {"date", ns::Date(VXStrokeBatching::pointDate())}};
}

void VXCloneAndStampProcessor::updateAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                                     double softness) {
    ns::Dictionary entry = strokePointInfoForRelativePoint(x, y, relativeBrushRadius, opacity, softness);
    strokeStack_.push_back(entry);
    // Recorded at once, whether or not the point has been drawn, so the record does not depend on
    // how points are batched.
    append(std::move(entry));
    processStrokeStackIfNeeded();
}

void VXCloneAndStampProcessor::processStrokeStackIfNeeded() {
    // While a batch is running, new points only gather; its completion calls this method again to
    // take them.
    if (strokeOperation_ && !strokeOperation_->isFinished()) return;
    const auto batch = VXStrokeBatching::takeBatch(strokeStack_, dateOf);
    if (batch.empty()) return;
    auto operation = strokeOperationForProcessStrokePoints(batch, true);
    std::weak_ptr<VXCloneAndStampProcessor> weak = weak_from_this();
    operation->setCompletionBlock([weak] {
        // Back to the main thread, because strokeStack_ and strokeOperation_ are used there
        // without a lock.
        ns::MainQueue::async([weak] {
            if (const auto self = weak.lock()) self->processStrokeStackIfNeeded();
        }, ns::MainQueue::RunInline);
    });
    // Stored before queuing, so a completion that comes quickly already finds this operation in
    // the check above.
    strokeOperation_ = operation;
    queue()->addOperation(operation);
}

// Sends everything that waits, even while a batch is running; the queue keeps the order. The
// operation is not stored in strokeOperation_, so later batches do not wait for it.
void VXCloneAndStampProcessor::processStrokeStack() {
    if (strokeStack_.empty()) return;
    processStrokePoints(VXStrokeBatching::takeAll(strokeStack_), true);
}

void VXCloneAndStampProcessor::processStrokePoints(const std::vector<ns::Dictionary>& points, bool updatePreview) {
    queue()->addOperation(strokeOperationForProcessStrokePoints(points, updatePreview));
}

std::pair<std::shared_ptr<VXIPImage>, ns::Rect> VXCloneAndStampProcessor::changedResult(ns::Rect roi, ns::Size size) {
    // Read once and used twice: it limits what is rendered and tells the callback what changed. A
    // second read would no longer report this change.
    const ns::Rect rect = updateRectFromEngine(controller_->getWorkingImageUpdateRect(), integerSize(size));
    return {obtainUpdateForRoi(roi, size, rect), rect};
}

std::shared_ptr<ns::Operation> VXCloneAndStampProcessor::strokeOperationForProcessStrokePoints(
    const std::vector<ns::Dictionary>& points, bool updatePreview) {
    // Taken on the calling thread, so the operation does not read members that the setters may
    // change meanwhile.
    const ResultCallback result = resultCallback_;
    const PreviewCallback preview = previewCallback_;
    const ns::Size size = size_;
    const ns::Rect roi = roi_;
    std::weak_ptr<VXCloneAndStampProcessor> weak = weak_from_this();
    return ns::BlockOperation::create([weak, points, updatePreview, result, preview, size, roi] {
        const auto self = weak.lock();
        if (!self || !self->controller_) return;
        vexa::CloneAndStampController& controller = *self->controller_;
        bool changed = false;
        for (const ns::Dictionary& entry : points) {
            // Relative y is flipped within the unit range: 0.25 from the bottom becomes 0.75 from
            // the top.
            const vexa::PointF point{floatOf(entry, "relativePointX"), 1.0f - floatOf(entry, "relativePointY")};
            const vexa::BrushSetting setting = brushSetting(floatOf(entry, "relativeBrushRadius"),
                                                            floatOf(entry, "opacity"), floatOf(entry, "softness"));
            if (controller.stroke(point, setting)) changed = true;
        }
        // The points have been applied by now; only the images are skipped. The changed rectangles
        // are not read either, so this change is still counted in the next delivery.
        if (!changed || !updatePreview || (!result && !preview)) return;
        std::shared_ptr<VXIPImage> resultImage, previewImage;
        ns::Rect resultRect, previewRect;
        if (result) std::tie(resultImage, resultRect) = self->changedResult(roi, size);
        if (preview) {
            const vexa::Rect engineRect = controller.getPreviewUpdateRect();
            const auto image = controller.getPreview();
            // Without a preview image the callback still runs, with null and an empty rectangle.
            if (image) {
                previewRect = updateRectFromEngine(engineRect, image->size());
                // A copy, because the callback may hold the image while later operations work on
                // the engine.
                previewImage = VXIPImage::initWithImageData(image->copy(vexa::Rect()));
            }
        }
        ns::MainQueue::async([=] {
            if (result) result(resultImage, roi, size, resultRect);
            if (preview) preview(previewImage, previewRect);
        }, ns::MainQueue::RunInline);
    });
}

// ---- previews and results ----

void VXCloneAndStampProcessor::previewAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                                      double softness) {
    // Queues the waiting points first, so the preview is drawn over the strokes made so far.
    processStrokeStack();
    // Only the newest preview matters; an older one that has not started is dropped.
    if (previewOperation_) previewOperation_->cancel();
    const ResultCallback result = resultCallback_;
    const ns::Rect roi = roi_;
    const ns::Size size = size_;
    const vexa::PointF point{float(x), 1.0f - float(y)};
    const vexa::BrushSetting setting = brushSetting(float(relativeBrushRadius), float(opacity), float(softness));
    // Delivers through the result callback, not the preview callback, and adds nothing to the
    // record, so a preview leaves no trace in saved states.
    previewOperation_ = engineOperation([point, setting, result, roi, size](VXCloneAndStampProcessor& self) {
        self.controller_->preview(point, setting);
        if (!result) return;
        auto [image, rect] = self.changedResult(roi, size);
        ns::MainQueue::async([=] { result(image, roi, size, rect); }, ns::MainQueue::RunInline);
    });
}

void VXCloneAndStampProcessor::cancelPreview() {
    const ResultCallback result = resultCallback_;
    const ns::Rect roi = roi_;
    const ns::Size size = size_;
    // Leaves previewOperation_ alone: a preview still waiting runs first and is then taken back by
    // this later operation, and the result is delivered without it.
    engineOperation([result, roi, size](VXCloneAndStampProcessor& self) {
        self.controller_->cancelPreview();
        if (!result) return;
        auto [image, rect] = self.changedResult(roi, size);
        ns::MainQueue::async([=] { result(image, roi, size, rect); }, ns::MainQueue::RunInline);
    });
}

void VXCloneAndStampProcessor::updateResult() {
    const ResultCallback result = resultCallback_;
    const OriginalCallback original = originalCallback_;
    const PreviewCallback preview = previewCallback_;
    const ns::Rect roi = roi_;
    const ns::Size size = size_;
    // Each run delivers complete images, so an earlier one that has not started is not needed.
    if (resultOperation_) resultOperation_->cancel();
    resultOperation_ = engineOperation([result, original, preview, roi, size](VXCloneAndStampProcessor& self) {
        // The empty update rectangle asks for the whole region, not just the part changed since
        // the last read.
        const auto resultImage = self.obtainUpdateForRoi(roi, size, {});
        const auto originalImage = self.obtainOriginalForRoi(roi, size);
        const auto engineValue = self.controller_->getPreview();
        const auto previewImage = engineValue ? VXIPImage::initWithImageData(engineValue->copy(vexa::Rect())) : nullptr;
        // The next partial update counts from here.
        self.controller_->getWorkingImageUpdateRect();
        self.controller_->getPreviewUpdateRect();
        // One block for all three, so the callbacks run together, in the order result, original,
        // preview.
        ns::MainQueue::async([=] {
            if (result) result(resultImage, roi, size, {});
            if (original) original(originalImage, roi, size);
            if (preview) preview(previewImage, {});
        }, ns::MainQueue::RunInline);
    });
}

// The two rectangles live in different spaces: roi is in canvas units and flipped by the canvas
// height, updateRect is in output pixels and flipped by the height of size.
std::shared_ptr<VXIPImage> VXCloneAndStampProcessor::obtainUpdateForRoi(ns::Rect roi, ns::Size size, ns::Rect updateRect) {
    if (!controller_) return nullptr;
    const auto image = controller_->getLastResult(vexaRoiFromRoi(roi), integerSize(size), engineUpdateRect(updateRect, size));
    return VXIPImage::initWithImageData(image);
}

std::shared_ptr<VXIPImage> VXCloneAndStampProcessor::obtainOriginalForRoi(ns::Rect roi, ns::Size size) {
    if (!originalImageComputeUnit_) return nullptr;
    // Starts from the unit's current settings to keep the canvas size set in
    // configureCloneAndStamp; only the region and output size change. The unit is shared, so this
    // belongs on the queue.
    vexa::ImageTransformSettings view = originalImageComputeUnit_->imageTransformSettings();
    view.roi = vexaRoiFromRoi(roi);
    view.finalSize = integerSize(size);
    originalImageComputeUnit_->setTransform(view);
    return VXIPImage::initWithImageData(originalImageComputeUnit_->workingImage());
}

void VXCloneAndStampProcessor::createResultingLayerWithCompletion(LayerCompletion completion) {
    // A newer request replaces a waiting one, whose completion is then not called. The same holds
    // when the processor or its engine is gone by the time the work runs.
    if (getFullLowResOperation_) getFullLowResOperation_->cancel();
    std::weak_ptr<VXCloneAndStampProcessor> weak = weak_from_this();
    auto operation = ns::BlockOperation::create([weak, completion] {
        const auto self = weak.lock();
        if (!self || !self->controller_) return;
        const std::shared_ptr<const ImageData> full = self->controller_->getFullResult(false);
        // Captures only the image and the completion, so the layer is still delivered if the
        // processor goes away in between.
        ns::MainQueue::async([completion, full] {
            const auto layer = VXIPLayerFactory::layerWithImageData(full);
            if (completion) completion(layer);
        }, ns::MainQueue::RunInline);
    });
    // Set before queuing, so that waiting strokes and previews can go ahead of this full-size
    // rendering.
    operation->setQueuePriority(ns::Operation::Low);
    getFullLowResOperation_ = operation;
    queue()->addOperation(operation);
}
