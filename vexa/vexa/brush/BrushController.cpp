/*
 * Turns mask edits into operations on a main queue, whose worker changes the layer's own mask, and
 * a working queue, which runs at once for display. A change starts with beginChangeMask, which
 * also rebuilds the working context when the layer's view has moved on. The rebuild copies the
 * main context and replays what its worker still has queued, so the display never waits for the
 * whole queue. Feather and density are applied to the working mask and taken off again before
 * painting; the main mask receives them in the destructor. A null maskComputeUnit marks a refused
 * controller, and the public calls then do nothing.
 */
#include <vexa/brush/BrushController.h>

#include <algorithm>

#include <vexa/brush/BrushUtils.h>
#include <vexa/brush/MaskGradientOperations.h>
#include <vexa/brush/MaskOperations.h>
#include <vexa/brush/StrokeOperations.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

constexpr const char* kConstructorSignature =
    "vexa::BrushController::BrushController(std::shared_ptr<BaseLayer>, vexa::Size, bool)";

// The inverse of a crop's transform: crop coordinates back to canvas pixels.
AffineTransform cropToCanvas(const CropDescription& crop) {
    AffineTransform m = crop.getAffineTransform();
    m.invert();
    return m;
}

// A point relative to the crop as a point relative to a plane of `size` (view or canvas).
PointF cropToRelative(const CropDescription& crop, PointF point, Size size) {
    // The point is first scaled to crop pixels, because the inverted transform maps pixels to
    // pixels, and only then divided by the plane's size.
    const PointF p =
        cropToCanvas(crop).transformPoint({float(crop.rect.width) * point.x, float(crop.rect.height) * point.y});
    return {p.x / float(size.width), p.y / float(size.height)};
}

// How a length relative to the crop's shorter side scales to the plane's shorter side.
float cropToRelativeScale(const CropDescription& crop, Size size) {
    // For a 500x400 crop on a 2000x1000 plane the factor is 400 / 1000 = 0.4: a radius of 0.1 is
    // 40 pixels in the crop and becomes 0.04, again 40 pixels on the plane.
    return std::min(float(crop.rect.width), float(crop.rect.height)) / float(std::min(size.width, size.height));
}

}  // namespace

BrushController::BrushController(std::shared_ptr<BaseLayer> layer, Size canvasSize, bool relative)
    : BaseBrushController(canvasSize) {
    if (!layer) {
        writeDiagnosticAs(kConstructorSignature, "Can't create BrushController with layer equals null!");
        return;
    }
    // This return must come before the contexts are dereferenced below, since the base makes none
    // for a zero size.
    if (canvasSize == SizeZero) {
        writeDiagnosticAs(kConstructorSignature, "Can't create BrushController with zero size!");
        return;
    }
    // The base built plain brush contexts. They are replaced by mask contexts, and the queues are
    // made anew because a queue keeps the context it was constructed with.
    auto main = std::make_shared<BrushContext>(*brushContext);
    auto working = std::make_shared<BrushContext>(*wmBrushContext);
    brushContext = main;
    wmBrushContext = working;
    queue = std::make_shared<BrushQueue>(brushContext, false);
    wmQueue = std::make_shared<BrushQueue>(wmBrushContext, true);
    cropRelative = relative;
    if (!layer->hasMask()) {
        layer->createMaskWithSize(canvasSize, 0.0f);
        main->useMaskPending = working->useMaskPending = true;
        // The new mask is all 0, so its use stays off until something changes it; useMaskPending
        // remembers to switch it on again.
        layer->setUseMask(false);
        main->maskWasClear = working->maskWasClear = true;
    }
    working->layer = layer;
    // The main result is the layer's own image, so the worker's painting needs no copying back.
    // The working context gets its buffers later, from createWorkingMask.
    main->resultMask = layer->maskUnit()->image();
    main->snapshotMask = std::make_shared<MaskImage>(*main->resultMask);
    layer->setBrushController(this);
    // Set last: isMaskRefused answers true until here, so a call arriving earlier in construction
    // does nothing.
    maskComputeUnit = layer->maskUnit();
}

BrushController::~BrushController() {
    if (isMaskRefused()) return;
    // Feather and density go in behind every queued edit, and the wait lets the worker finish with
    // the layer's mask before the code below may remove it.
    queue->pushOperation(std::make_shared<ApplyFeatherAndDensityOperation>());
    queue->wait();
    BrushContext* working = getWmBrushContext();
    const std::shared_ptr<BaseLayer> layer = working->layer;
    if (!layer) return;
    layer->setBrushController(nullptr);
    if (working->useMaskPending) {
        // The controller made the mask and nothing changed it: the layer ends as it began.
        layer->removeMask();
        // Undoes the setUseMask(false) of the constructor.
        layer->setUseMask(true);
    }
}

// Reads the crop afresh on each call, so a view changed between two strokes is respected. No value
// means coordinates are used as given.
std::optional<CropDescription> BrushController::relativeCrop() const {
    if (!cropRelative || !maskComputeUnit) return std::nullopt;
    const CropDescription crop = maskComputeUnit->imageTransformSettings().crop;
    if (crop.isNone()) return std::nullopt;
    return crop;
}

bool BrushController::startStroke() {
    if (isMaskRefused()) return false;
    // Comes before the base starts the stroke, so the working context already matches the current
    // view when the stroke's first operation reaches it.
    beginChangeMask();
    const bool started = BaseBrushController::startStroke();
    // While painting the working mask shows the mask as painted.
    if (started) wmQueue->pushOperation(std::make_shared<UnapplyFeatherAndDensityOperation>());
    return started;
}

bool BrushController::stroke(PointF point, BrushSetting setting) {
    if (isMaskRefused()) return false;
    if (const std::optional<CropDescription> crop = relativeCrop()) {
        const Size canvas = getCanvasSize();
        // Point and radius are both converted against the canvas; the gradients below convert
        // against the view size instead.
        point = cropToRelative(*crop, point, canvas);
        setting.radius *= cropToRelativeScale(*crop, canvas);
    }
    prepareStroke();
    return BaseBrushController::stroke(point, setting);
}

bool BrushController::stroke(const std::vector<PointF>& points, BrushSetting setting) {
    if (isMaskRefused()) return false;
    prepareStroke();
    return BaseBrushController::stroke(points, setting);
}

// Once the base accepts the end of the stroke, both contexts stop counting the mask as untouched.
// After a refused finish the flags stay as they were.
bool BrushController::finishStroke() {
    if (isMaskRefused()) return false;
    const bool finished = BaseBrushController::finishStroke();
    if (finished) {
        wmQueue->pushOperation(std::make_shared<ChangeMaskWasClearStatusOperation>(false));
        queue->pushOperation(std::make_shared<ChangeMaskWasClearStatusOperation>(false));
    }
    return finished;
}

bool BrushController::cancelStroke() {
    if (isMaskRefused()) return false;
    const bool cancelled = BaseBrushController::cancelStroke();
    // The mask brush's own cancel step follows the base's on both queues, and is left out when
    // there was no stroke to cancel.
    if (cancelled) {
        wmQueue->pushOperation(std::make_shared<BrushCancelStrokeOperation>());
        queue->pushOperation(std::make_shared<BrushCancelStrokeOperation>());
    }
    return cancelled;
}

// The result tells whether the working context was rebuilt, not whether the change began: it is
// also false when the existing working mask still fits the view.
bool BrushController::beginChangeMask() {
    if (isMaskRefused()) return false;
    queue->pushOperation(std::make_shared<BrushBeginChangeMaskOperation>());
    wmQueue->pushOperation(std::make_shared<BrushBeginChangeMaskOperation>());
    return createWorkingMask();
}

void BrushController::prepareStroke() {
    if (isMaskRefused() || !isStrokeInProgress()) return;
    // Feather may have come back during the stroke, through shouldCreateWorkingMask or
    // forceDensityFeatherApplying, so it is taken off before the next point. The main mask needs
    // no such step, as it gets feather only in the destructor.
    wmQueue->pushOperation(std::make_shared<UnapplyFeatherAndDensityOperation>());
    wmQueue->pushOperation(std::make_shared<BrushPrepareStrokeOperation>());
    queue->pushOperation(std::make_shared<BrushPrepareStrokeOperation>());
}

// The stroke check comes before beginChangeMask, so a refused call leaves both queues as they
// were.
bool BrushController::beginWholeMaskChange(std::string_view signature, std::string_view refusal) {
    if (isMaskRefused()) return false;
    if (isStrokeInProgress()) {
        writeDiagnosticAs(signature, refusal);
        return false;
    }
    beginChangeMask();
    return true;
}

void BrushController::setFill() {
    if (!beginWholeMaskChange("void vexa::BrushController::setFill()", "Can't fill while stoke is beeing processed!"))
        return;
    pushToBoth(std::make_shared<FillOperation>(), std::make_shared<FillOperation>());
}

void BrushController::invert() {
    if (!beginWholeMaskChange("void vexa::BrushController::invert()", "Can't invert while stoke is beeing processed!"))
        return;
    wmQueue->pushOperation(std::make_shared<BrushInvertOperation>());
    queue->pushOperation(std::make_shared<BrushInvertOperation>());
}

void BrushController::clear() {
    if (!beginWholeMaskChange("void vexa::BrushController::clear()", "Can't clear while stoke is beeing processed!"))
        return;
    pushToBoth(std::make_shared<ClearOperation>(), std::make_shared<ClearOperation>());
}

void BrushController::appendGradient(float blend, PointF point, float rotation, bool applyToPreview, bool subtract) {
    if (isMaskRefused()) return;
    if (const std::optional<CropDescription> crop = relativeCrop()) {
        const Size view = maskComputeUnit->imageTransformSettings().size;
        point = cropToRelative(*crop, point, view);
        // With a crop 300 high in a view 600 high, a blend of 0.2 covers 60 pixels and becomes 60
        // / 600 = 0.1 of the view.
        blend *= float(crop->rect.height) / float(view.height);
        rotation -= crop->angle;
    }
    wmQueue->pushOperation(std::make_shared<AppendGradientOperation>(blend, point, rotation, subtract));
    // A preview gradient is unknown to the main context, so a working mask rebuilt from that
    // context no longer shows it.
    if (!applyToPreview) queue->pushOperation(std::make_shared<AppendGradientOperation>(blend, point, rotation, subtract));
}

void BrushController::appendRadialGradient(PointF point, float rotation, float innerRadius, float outerRadius,
                                           float aspectRatio, bool invert, bool applyToPreview) {
    if (isMaskRefused()) return;
    if (const std::optional<CropDescription> crop = relativeCrop()) {
        const Size view = maskComputeUnit->imageTransformSettings().size;
        point = cropToRelative(*crop, point, view);
        const float k = cropToRelativeScale(*crop, view);
        innerRadius *= k;
        outerRadius *= k;
        rotation += crop->angle;
    }
    // Builds a separate operation object for each queue from the already converted values.
    auto op = [&] {
        return std::make_shared<AppendRadialGradientOperation>(point, rotation, innerRadius, outerRadius, aspectRatio, invert);
    };
    wmQueue->pushOperation(op());
    if (!applyToPreview) queue->pushOperation(op());
}

void BrushController::setMaskSetting(MaskSetting setting) {
    if (isMaskRefused()) return;
    beginChangeMask();
    // The main context just stores the setting. The working mask is first returned to its painted
    // state, so the new feather and density are not laid over the old ones.
    queue->pushOperation(std::make_shared<SetMaskSettingOperation>(setting));
    wmQueue->pushOperation(std::make_shared<UnapplyFeatherAndDensityOperation>());
    wmQueue->pushOperation(std::make_shared<SetMaskSettingOperation>(setting));
    wmQueue->pushOperation(std::make_shared<ApplyFeatherAndDensityOperation>());
    // Cleared first, because shouldCreateMaskThumbnail returns early while a thumbnail exists.
    maskComputeUnit->setThumbnail(nullptr);
    shouldCreateMaskThumbnail();
}

void BrushController::forceDensityFeatherApplying() {
    if (isMaskRefused()) return;
    wmQueue->pushOperation(std::make_shared<ApplyFeatherAndDensityOperation>());
}

bool BrushController::createWorkingMask() {
    if (isMaskRefused()) return false;
    const ImageTransformSettings ts = maskComputeUnit->imageTransformSettings();
    BrushContext* old = getWmBrushContext();
    if (old->transformSettings == ts && maskComputeUnit->hasWorkingImage()) return false;

    // Waits for the running operation and holds the worker, so the main context stays still while
    // it is copied and no operation is both in the copy and in the replay. If 3 of 5 operations
    // have run, the copy holds 3 and 2 are replayed.
    queue->setSuspended(true);
    auto working = std::static_pointer_cast<BrushContext>(brushContext->copyPreviewContext(ts));
    // Listener and layer are taken from the old context before it is replaced, since `old` is a
    // raw pointer that does not keep it alive.
    working->updateListener = old->updateListener;
    working->layer = old->layer;
    wmBrushContext = working;
    wmQueue = std::make_shared<BrushQueue>(wmBrushContext, true);
    // The worker may be behind: replaying what it has not yet run shows every requested change.
    for (const auto& op : queue->getOperations()) wmQueue->pushOperation(op);
    queue->setSuspended(false);

    // Read after the replay, so the unit receives the image those operations left.
    maskComputeUnit->setWorkingImage(working->resultMask);
    maskComputeUnit->markWorkingImageUpdatedInRect(working->resultMask->rect());
    return true;
}

void BrushController::shouldCreateWorkingMask() {
    // A context rebuilt from the main one shows the mask as painted, so feather and density are
    // added here; an unchanged working mask is left alone.
    if (createWorkingMask()) wmQueue->pushOperation(std::make_shared<ApplyFeatherAndDensityOperation>());
}

void BrushController::shouldCreateMaskThumbnail() {
    if (isMaskRefused() || maskComputeUnit->hasThumbnail()) return;
    ImageTransformSettings s = maskComputeUnit->imageTransformSettings();
    s.roi = maskComputeUnit->getThumbnailRoi();
    s.finalSize = maskComputeUnit->getThumbnailSize();
    maskComputeUnit->setThumbnail(getMaskPreviewForTransformSettings(s));
}

MaskImagePtr BrushController::getMaskPreviewForTransformSettings(const ImageTransformSettings& settings) {
    if (isMaskRefused()) return nullptr;
    MaskImagePtr mask = BrushUtils::getMaskPreview(queue, settings);
    if (!mask) return nullptr;
    auto preview = std::make_shared<BrushContext>();
    // The setting comes from the working context, which has it at once, while the main worker may
    // still have the change queued.
    preview->maskSetting = getWmBrushContext()->maskSetting;
    preview->isPreview = true;
    preview->transformSettings = settings;
    preview->resultMask = mask;
    // Run directly on a throwaway context, so the working mask keeps its state.
    ApplyFeatherAndDensityOperation().execute(preview);
    return mask;
}

// Changes of the main mask trigger nothing here; the display follows wmUpdatedInRect.
void BrushController::updatedInRect(Rect) {}

void BrushController::wmUpdatedInRect(Rect rect) {
    if (isMaskRefused()) return;
    maskComputeUnit->setThumbnail(nullptr);
    // An empty rectangle marks no part of the working image, yet the thumbnail is still dropped
    // and the layer reblended.
    if (!rect.isEmpty()) maskComputeUnit->markWorkingImageUpdatedInRect(rect);
    if (const auto& layer = getWmBrushContext()->layer) layer->setNeedReblend(true);
}

}  // namespace vexa
