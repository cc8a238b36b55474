/*
 * Sends every brush action to two queues, one for the full canvas mask and one for the working
 * preview, each with its own context. Actions become operations that pushToBoth() hands to both,
 * while the state getters read the working context. Changes come back through listeners that reach
 * the controller by way of a shared, locked target, which the destructor empties.
 */
#include <vexa/brush/BaseBrushController.h>

#include <vexa/brush/StrokeOperations.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

BaseBrushController::BaseBrushController(Size canvasSize) {
    if (canvasSize == SizeZero) {
        writeDiagnosticAs("vexa::BaseBrushController::BaseBrushController(vexa::Size)",
                          "Can't create BaseBrushController with zero size!");
        // Leaves both queues null, which is why the other methods test for them before use.
        return;
    }
    listenerTarget_->controller = this;
    brushContext = std::make_shared<BaseBrushContext>();
    brushContext->canvasSize = canvasSize;
    brushContext->coverageMask = std::make_shared<MaskImage>(canvasSize, 0.0f);
    brushContext->updateListener = mainListener();
    wmBrushContext = std::make_shared<BaseBrushContext>();
    wmBrushContext->canvasSize = canvasSize;
    wmBrushContext->updateListener = workingListener();
    wmBrushContext->isPreview = true;
    queue = std::make_shared<BrushQueue>(brushContext, false);
    wmQueue = std::make_shared<BrushQueue>(wmBrushContext, true);
}

BaseBrushController::~BaseBrushController() {
    if (!queue) return;
    // Waits before taking the lock: pending operations may notify, and the listener needs that
    // same lock, so waiting while holding it could block for good.
    queue->wait();
    std::lock_guard lock(listenerTarget_->lock);
    // Context copies carry the listener with them and may outlive the controller; from here on
    // their calls find null and do nothing.
    listenerTarget_->controller = nullptr;
}

BaseBrushContext::Listener BaseBrushController::listenerTo(void (BaseBrushController::*method)(Rect)) {
    // Captures the shared target instead of this. The lock is held through the call, so the
    // controller cannot finish its destruction in the middle of one.
    return [target = listenerTarget_, method](Rect r) {
        std::lock_guard lock(target->lock);
        if (target->controller) (target->controller->*method)(r);
    };
}

BaseBrushContext::Listener BaseBrushController::mainListener() { return listenerTo(&BaseBrushController::updatedInRect); }

BaseBrushContext::Listener BaseBrushController::workingListener() {
    return listenerTo(&BaseBrushController::wmUpdatedInRect);
}

bool BaseBrushController::pushToBoth(const std::shared_ptr<BaseBrushOperation>& main,
                                     const std::shared_ptr<BaseBrushOperation>& working) {
    if (isRefused()) return false;
    queue->pushOperation(main);
    wmQueue->pushOperation(working);
    // The answer comes from the working context alone and says nothing about the operation on the
    // main queue.
    return wmQueue->getContext()->success;
}

bool BaseBrushController::startStroke() {
    return pushToBoth(std::make_shared<StartStrokeOperation>(), std::make_shared<StartStrokeOperation>());
}

bool BaseBrushController::finishStroke() { return pushToBoth(createFinishStrokeOperation(), createFinishStrokeOperation()); }

bool BaseBrushController::cancelStroke() {
    return pushToBoth(std::make_shared<CancelStrokeOperation>(), std::make_shared<CancelStrokeOperation>());
}

bool BaseBrushController::stroke(const std::vector<PointF>& points, BrushSetting setting) {
    bool result = false;
    // The answer is that of the last point; an empty list gives false.
    for (const PointF& p : points) result = stroke(p, setting);
    return result;
}

bool BaseBrushController::stroke(PointF point, BrushSetting setting) {
    // Checked here as well as in pushToBoth(), so a refused controller does not build operations
    // first.
    if (isRefused()) return false;
    // Each queue gets an operation object of its own, so the two never share one.
    return pushToBoth(createStrokeOperation(point, setting), createStrokeOperation(point, setting));
}

std::shared_ptr<BaseBrushOperation> BaseBrushController::createStrokeOperation(PointF point, BrushSetting setting) {
    return std::make_shared<StrokeOperation>(setting, point);
}

std::shared_ptr<BaseBrushOperation> BaseBrushController::createFinishStrokeOperation() {
    return std::make_shared<FinishStrokeOperation>();
}

void BaseBrushController::updatedInRect(Rect) {}

void BaseBrushController::wmUpdatedInRect(Rect) {}

void BaseBrushController::waitMask() {
    // Waits for the main queue only. The processing and suspension methods below likewise concern
    // just that queue, so suspending it leaves the preview queue alone.
    if (queue) queue->wait();
}

bool BaseBrushController::isProcessingMask() { return queue && queue->getOperationsCount() != 0; }

void BaseBrushController::setMaskProcessingSuspended(bool suspended) {
    if (queue) queue->setSuspended(suspended);
}

bool BaseBrushController::isMaskProcessingSuspended() { return queue && queue->isSuspended(); }

// Without queues the getters fall back to fixed values: paint mode, no stroke in progress and an
// empty size.
BrushMode BaseBrushController::getBrushMode() const { return wmQueue ? wmQueue->getContext()->brushMode : BrushModePaint; }

void BaseBrushController::setBrushMode(BrushMode mode) {
    // Sent as an operation, so the mode changes in turn with the strokes already queued. The
    // result is dropped, so a refused change goes unreported.
    pushToBoth(std::make_shared<SetBrushModeOperation>(mode), std::make_shared<SetBrushModeOperation>(mode));
}

bool BaseBrushController::isStrokeInProgress() const { return wmQueue && wmQueue->getContext()->strokeInProgress; }

Size BaseBrushController::getCanvasSize() const { return wmQueue ? wmQueue->getContext()->canvasSize : Size(); }

}  // namespace vexa
