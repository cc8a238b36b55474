/*
 * Changes a brush mask as a whole and keeps the flags that say whether it is still untouched.
 * maskWasClear marks the untouched state; preparing an erase stroke trades it for
 * erasingClearMask, from which a cancel can bring it back. Changes to the result are carried over
 * to the snapshot, so later strokes build on the same mask.
 */
#include <vexa/brush/MaskOperations.h>

namespace vexa {

void BrushOperation::execute(std::shared_ptr<BaseBrushContext> context) {
    BaseBrushOperation::execute(context);
    if (auto* c = dynamic_cast<BrushContext*>(context.get())) execute(c);
}

void BrushOperation::execute(BrushContext*) {}

void BrushBeginChangeMaskOperation::execute(BrushContext* c) {
    // Runs once for each time the flag is set; cancelling a stroke on an untouched mask sets it
    // again.
    if (!c->useMaskPending) return;
    if (c->layer) c->layer->setUseMask(true);
    c->useMaskPending = false;
}

void BrushPrepareStrokeOperation::execute(BrushContext* c) {
    if (!c->maskWasClear || c->brushMode != BrushModeErase || !c->resultMask) return;
    // An untouched mask can hold zeros, as after a cancel, and erasing from zeros would change
    // nothing.
    c->resultMask->setFilled();
    if (c->snapshotMask) c->snapshotMask->setFilled();
    c->maskWasClear = false;
    c->erasingClearMask = true;
    c->notify(c->resultMask->rect());
}

void BrushCancelStrokeOperation::execute(BrushContext* c) {
    if (!(c->maskWasClear || c->erasingClearMask) || !c->resultMask) return;
    c->maskWasClear = true;
    c->erasingClearMask = false;
    c->useMaskPending = true;
    c->resultMask->setFillWith(0.0f);
    // A new copy also covers the case of no snapshot yet.
    c->snapshotMask = std::make_shared<MaskImage>(*c->resultMask);
    c->notify(c->resultMask->rect());
    if (c->layer) c->layer->setUseMask(false);
}

void BrushInvertOperation::execute(BrushContext* c) {
    if (!c->resultMask) return;
    if (c->maskWasClear) {
        // The untouched mask shows everything, so its inverse shows nothing.
        c->resultMask->setEmpty();
        c->maskWasClear = false;
    } else {
        c->resultMask->invert();
    }
    c->snapshotMask = std::make_shared<MaskImage>(*c->resultMask);
    c->notify(c->resultMask->rect());
}

void ChangeMaskWasClearStatusOperation::execute(BrushContext* c) {
    c->maskWasClear = value;
    c->erasingClearMask = false;
}

void FillOperation::execute(BrushContext* c) {
    if (!c->resultMask) return;
    c->resultMask->setFilled();
    if (c->snapshotMask) c->snapshotMask->setFilled();
    c->maskWasClear = false;
    c->notify(c->resultMask->rect());
}

}  // namespace vexa
