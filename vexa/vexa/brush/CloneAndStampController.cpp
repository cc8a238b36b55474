/*
 * Runs the clone stamp on two contexts: the full-size one, whose queue works in the background,
 * and a working one at display scale, whose queue runs at once. Shift changes and stroke
 * cancellations are issued as pairs of operations, one for each queue, while preview dabs go to
 * the working queue alone. getLastResult reads the working image and rebuilds its context when the
 * scale changes; getFullResult waits for the background queue. Update rectangles from the working
 * context are collected relative to the view last asked for.
 */
#include <vexa/brush/CloneAndStampController.h>

#include <algorithm>
#include <cmath>

#include <vexa/brush/CloneAndStampOperations.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

// The whole canvas at an output size: the form of every working view of the clone stamp.
ImageTransformSettings canvasView(Size canvas, Size output) {
    ImageTransformSettings s;
    s.roi = {0.0f, 0.0f, float(canvas.width), float(canvas.height)};
    s.finalSize = output;
    return s;
}

}  // namespace

CloneAndStampController::CloneAndStampController(std::shared_ptr<const ImageData> image)
    : BaseBrushController(image ? image->size() : Size()) {
    if (isRefused()) return;
    const Size canvas = image->size();
    brushContext->resultMask = std::make_shared<MaskImage>(canvas, 0.0f);
    brushContext->snapshotMask = std::make_shared<MaskImage>(*brushContext->resultMask);
    auto main = std::make_shared<CloneAndStampContext>(*brushContext);
    auto working = std::make_shared<CloneAndStampContext>(*wmBrushContext);
    // The contexts are replaced by ones that can hold images, which the static cast in
    // adjustWorkingContext relies on. A queue keeps its context for life, so both queues have to
    // be made anew.
    brushContext = main;
    wmBrushContext = working;
    queue = std::make_shared<BrushQueue>(brushContext, false);
    wmQueue = std::make_shared<BrushQueue>(wmBrushContext, true);
    // Two separate copies, because strokes change the result while the source stays as committed.
    // They must be in place before the working context is derived from this one below.
    main->sourceImage = std::make_shared<ImageData>(*image);
    main->resultImage = std::make_shared<ImageData>(*image);
    // A small placeholder view, at least a pixel a side whatever the image's shape, until the
    // first getLastResult brings the real one.
    const float s = std::min({100.0f / float(std::max(canvas.width, 1)), 100.0f / float(std::max(canvas.height, 1)), 1.0f});
    // An image of 4000x3000 gives 100x75. One of 5000x20 would give a height of 0.4, which rounds
    // to 0 and is raised to 1.
    adjustWorkingContext(canvasView(canvas, {std::max(int(std::lround(float(canvas.width) * s)), 1),
                                             std::max(int(std::lround(float(canvas.height) * s)), 1)}));
}

CloneAndStampController::~CloneAndStampController() {
    // The worker calls back into this object; it must be done before this part goes.
    waitMask();
    previewComputeUnit.reset();
}

void CloneAndStampController::setProcessMask(std::shared_ptr<const MaskImage> mask) {
    if (isRefused()) return;
    // The worker uses this context, so the mask is exchanged only once the queue is empty; strokes
    // pushed earlier finish with the former mask.
    queue->wait();
    // A mask of another size is refused and the present one stays; a null mask removes it.
    if (mask && mask->size() != getCanvasSize()) {
        writeDiagnosticf(std::source_location::current(), "The process mask is %dx%d, the image %dx%d", mask->width(),
                         mask->height(), getCanvasSize().width, getCanvasSize().height);
        return;
    }
    getCAContext()->processMask = mask ? std::make_shared<MaskImage>(*mask) : nullptr;
    // The working context holds its own resampled mask, so it is rebuilt at its present scale to
    // take over the new one.
    adjustWorkingContext(getWCAContext()->transformSettings);
}

void CloneAndStampController::setClonePoint(Point point) {
    clonePoint = point;
    // No operation is pushed here: the contexts keep their former shift until the next stamp
    // point, and previews derive theirs from the cursor meanwhile.
    stampPointSet = false;
}

void CloneAndStampController::setStampPoint(Point point) {
    stampPoint = point;
    stampPointSet = true;
    // Destination minus source: clone point (100, 100) and stamp point (150, 80) give (50, -20).
    // The change travels through the queues, so strokes already waiting still run with the former
    // shift.
    const Point shift{point.x - clonePoint.x, point.y - clonePoint.y};
    pushToBoth(std::make_shared<CloneAndStampSetShiftOperation>(shift), std::make_shared<CloneAndStampSetShiftOperation>(shift));
}

void CloneAndStampController::preview(PointF point, BrushSetting setting) {
    if (isRefused()) return;
    const Size canvas = getCanvasSize();
    // Before a stamp point exists the dab shows, under the cursor, what lies around the clone point.
    const Point shift = stampPointSet ? getWCAContext()->shift
                                      : Point{int(std::floor(float(canvas.width) * point.x)) - clonePoint.x,
                                              int(std::floor(float(canvas.height) * point.y)) - clonePoint.y};
    // The shift is in canvas pixels in either case. With a canvas width of 1000, a cursor at 0.5
    // and a clone point at 100 it is 400, so the dab reads from 500 - 400 = 100.
    wmQueue->pushOperation(std::make_shared<CloneAndStampPreviewOperation>(shift, point, setting));
}

void CloneAndStampController::cancelPreview() {
    if (isRefused()) return;
    wmQueue->pushOperation(std::make_shared<CloneAndStampCancelPreviewOperation>());
}

bool CloneAndStampController::startStroke() {
    // Preview dabs are drawn into the same image as strokes, so the last one is removed before the
    // stroke begins.
    cancelPreview();
    return BaseBrushController::startStroke();
}

bool CloneAndStampController::cancelStroke() {
    return pushToBoth(std::make_shared<CloneAndStampCancelStrokeOperation>(),
                      std::make_shared<CloneAndStampCancelStrokeOperation>());
}

std::shared_ptr<BaseBrushOperation> CloneAndStampController::createStrokeOperation(PointF point, BrushSetting setting) {
    return std::make_shared<CloneAndStampStrokeOperation>(setting, point);
}

std::shared_ptr<BaseBrushOperation> CloneAndStampController::createFinishStrokeOperation() {
    return std::make_shared<CloneAndStampFinishStrokeOperation>();
}

void CloneAndStampController::adjustWorkingContext(ImageTransformSettings settings) {
    if (isRefused() || settings.finalSize.width == 0 || settings.finalSize.height == 0) return;
    // Holds the worker so that the context copy and the list of waiting operations match. The
    // replay ends before the worker resumes, so none of these operations is lost or applied twice
    // to the working image.
    queue->setSuspended(true);
    auto working = std::static_pointer_cast<CloneAndStampContext>(brushContext->copyPreviewContext(settings));
    // The copy comes from the full-size context, so the working listener is carried over by hand,
    // and before the replay can report any change.
    working->updateListener = wmBrushContext->updateListener;
    wmBrushContext = working;
    wmQueue = std::make_shared<BrushQueue>(wmBrushContext, true);
    for (const auto& op : queue->getOperations()) wmQueue->pushOperation(op);
    queue->setSuspended(false);
    // The unit was built on the former working image and is made again on demand.
    previewComputeUnit.reset();
}

ImageDataPtr CloneAndStampController::getLastResult(RectF view, Size size, Rect finalRect) {
    if (isRefused() || size.width == 0 || size.height == 0) return nullptr;
    if (!(view.width > 0.0f) || !(view.height > 0.0f)) {
        writeDiagnosticf(std::source_location::current(), "The view %gx%g is empty", double(view.width), double(view.height));
        return nullptr;
    }
    const Size canvas = getCanvasSize();
    const float sx = float(size.width) / view.width, sy = float(size.height) / view.height;
    // The whole canvas is rendered at the view's scale, so scrolling at one zoom keeps the
    // settings equal and needs no rebuild. A 4000x3000 canvas with a 1000x750 view shown at
    // 500x375 gives 2000x1500.
    const Size output{int(std::lround(sx * float(canvas.width))), int(std::lround(sy * float(canvas.height)))};
    const ImageTransformSettings settings = canvasView(canvas, output);
    // The view's place in the working image: in that example a view at (2000, 1500) starts at
    // (1000, 750). It is set before a rebuild because changes reported during the replay are
    // shifted by it.
    viewRect = {int(std::floor(view.x * float(output.width) / float(canvas.width))),
                int(std::floor(view.y * float(output.height) / float(canvas.height))), size.width, size.height};
    if (settings != getWCAContext()->transformSettings) {
        if (!finalRect.isEmpty())
            writeDiagnosticAs("vexa::ImageDataPtr vexa::CloneAndStampController::getLastResult(vexa::RectF, vexa::Size, vexa::Rect)",
                              "FinalRect should be RectZero");
        adjustWorkingContext(settings);
    }
    const ImageDataPtr& result = getWCAContext()->resultImage;
    if (!result) return nullptr;
    // finalRect is relative to the view and is moved into the working image; an empty one stands
    // for the whole view.
    const Rect rect = finalRect.isEmpty()
                          ? viewRect
                          : Rect{finalRect.x + viewRect.x, finalRect.y + viewRect.y, finalRect.width, finalRect.height};
    return result->copy(rect);
}

ImageDataPtr CloneAndStampController::getFullResult(bool reduced) {
    if (isRefused()) return nullptr;
    // Every stroke pushed so far has to be in the full-size image before it is read.
    queue->wait();
    const ImageDataPtr& full = getCAContext()->resultImage;
    if (!full) return nullptr;
    ImageDataPtr out;
    if (!reduced) {
        out = std::make_shared<ImageData>(*full);
    } else {
        const Size canvas = getCanvasSize();
        // Limits the longer side to 1700 and never enlarges: 3400x1700 becomes 1700x850.
        const float s = std::min({1700.0f / float(canvas.width), 1700.0f / float(canvas.height), 1.0f});
        ImageTransformSettings settings = canvasView(canvas, {int(s * float(canvas.width)), int(s * float(canvas.height))});
        settings.size = canvas;
        ImageComputeUnitRGB unit(full);
        unit.setTransform(settings);
        out = unit.workingImage();
        // The unit hands out the image itself when no resampling is needed.
        if (out == full) out = std::make_shared<ImageData>(*full);
    }
    // Clamping writes to the pixels, which is why both branches must end with an image the context
    // does not hold.
    if (out) out->clamp();
    return out;
}

std::shared_ptr<CloneAndStampController::ImageComputeUnitRGB> CloneAndStampController::getPreviewComputeUnit() {
    // Built on first use and kept until the working context is replaced.
    if (previewComputeUnit || isRefused()) return previewComputeUnit;
    const ImageDataPtr& image = getWCAContext()->resultImage;
    if (!image) return nullptr;
    previewComputeUnit = std::make_shared<ImageComputeUnitRGB>(image);
    // Region and output size are both the working image's own, so the unit starts from it without
    // scaling.
    ImageTransformSettings settings = canvasView(image->size(), image->size());
    settings.size = image->size();
    previewComputeUnit->setTransform(settings);
    return previewComputeUnit;
}

ImageDataPtr CloneAndStampController::getPreview() {
    const auto unit = getPreviewComputeUnit();
    return unit ? unit->preview() : nullptr;
}

Rect CloneAndStampController::getPreviewUpdateRect() {
    const auto unit = getPreviewComputeUnit();
    return unit ? unit->getPreviewUpdateRect() : Rect();
}

// Reading clears the rectangle, so a change is handed out once and the next call covers only what
// came after.
Rect CloneAndStampController::getWorkingImageUpdateRect() { return std::exchange(workingImageUpdateRect, RectZero); }

// The views are taken from the working context, so changes in the full-size one need no
// bookkeeping here.
void CloneAndStampController::updatedInRect(Rect) {}

void CloneAndStampController::wmUpdatedInRect(Rect r) {
    if (r.isEmpty()) return;
    // Stored relative to the view and not clipped to it: a change at (1010, 760) with the view at
    // (1000, 750) is kept as (10, 10), and one left of the view gets a negative x.
    workingImageUpdateRect = workingImageUpdateRect.united({r.x - viewRect.x, r.y - viewRect.y, r.width, r.height});
    // The preview unit covers the whole working image, so it receives the rectangle unshifted.
    if (previewComputeUnit) previewComputeUnit->updatePreview(getWCAContext()->resultImage, r);
}

}  // namespace vexa
