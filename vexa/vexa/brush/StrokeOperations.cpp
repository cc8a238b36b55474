/*
 * Runs the generic stroke steps on any brush context. Starting sets strokeInProgress, dabs, finish
 * and cancel are handed to BrushUtils, and that flag decides whether a new start or a mode change
 * is accepted.
 */
#include <vexa/brush/StrokeOperations.h>

#include <vexa/brush/BrushUtils.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

void StartStrokeOperation::execute(std::shared_ptr<BaseBrushContext> c) {
    BaseBrushOperation::execute(c);
    if (c->strokeInProgress) {
        writeDiagnosticAs("virtual void vexa::StartStrokeOperation::execute(std::shared_ptr<BaseBrushContext>)",
                          "Can't start stroke! It's already beeing in progress!");
        // A second start reports failure but leaves the running stroke as it is.
        c->success = false;
        return;
    }
    c->strokeInProgress = true;
}

void StrokeOperation::execute(std::shared_ptr<BaseBrushContext> c) {
    BaseBrushOperation::execute(c);
    Rect changed;
    // The call needs the rectangle as an output; only its verdict is kept here.
    c->success = BrushUtils::processStroke(point, setting, c.get(), changed);
}

void FinishStrokeOperation::execute(std::shared_ptr<BaseBrushContext> c) {
    BaseBrushOperation::execute(c);
    BrushUtils::processFinishStroke(c.get());
}

void CancelStrokeOperation::execute(std::shared_ptr<BaseBrushContext> c) {
    BaseBrushOperation::execute(c);
    Rect restored;
    BrushUtils::processCancelStroke(c.get(), restored);
}

void SetBrushModeOperation::execute(std::shared_ptr<BaseBrushContext> c) {
    if (c->strokeInProgress) {
        writeDiagnosticAs("virtual void vexa::SetBrushModeOperation::execute(std::shared_ptr<BaseBrushContext>)",
                          "Can't change brush mode while stoke is beeing processed!");
        // The mode stays as it was, so one stroke never mixes two modes.
        return;
    }
    c->brushMode = mode;
}

void ClearOperation::execute(std::shared_ptr<BaseBrushContext> c) {
    BaseBrushOperation::execute(c);
    if (!c->resultMask) return;
    c->resultMask->setEmpty();
    // Emptied as well, because gradients are added to the snapshot and would bring the old mask
    // back.
    if (c->snapshotMask) c->snapshotMask->setEmpty();
    c->notify(c->resultMask->rect());
}

}  // namespace vexa
