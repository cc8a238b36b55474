#pragma once

#include <memory>

#include <vexa/brush/BaseBrushContext.h>

namespace vexa {

// One step of a brush queue. Operations carry parameters only, so one object may run on the
// main and on the working context.
class BaseBrushOperation {
public:
    virtual ~BaseBrushOperation() = default;
    // Marks the context's last outcome as a success; operations that report one call this first.
    virtual void execute(std::shared_ptr<BaseBrushContext> context) { context->success = true; }
    // The operation replaces the whole result, so nothing queued before it matters.
    virtual bool isIndependent() const { return false; }
    // The operation may be skipped when an independent one is queued after it.
    virtual bool couldBeCancelledByIndependentOperation() const { return false; }
};

using BaseBrushOperationPtr = std::shared_ptr<BaseBrushOperation>;

}  // namespace vexa
