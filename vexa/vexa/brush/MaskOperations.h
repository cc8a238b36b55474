#pragma once

#include <vexa/brush/BaseBrushOperation.h>
#include <vexa/brush/BrushContext.h>

namespace vexa {

// An operation of the mask brush: runs the base step, then its own on the mask context.
class BrushOperation : public BaseBrushOperation {
public:
    void execute(std::shared_ptr<BaseBrushContext> context) override;
    virtual void execute(BrushContext* context);
};

// Switches the layer's mask use on at the first change of a mask the controller created.
class BrushBeginChangeMaskOperation : public BrushOperation {
public:
    using BrushOperation::execute;
    void execute(BrushContext* context) override;
};

// Erasing an untouched mask starts from a mask that shows everything.
class BrushPrepareStrokeOperation : public BrushOperation {
public:
    using BrushOperation::execute;
    void execute(BrushContext* context) override;
};

// After the generic cancel: a cancelled stroke on an untouched mask leaves it untouched.
class BrushCancelStrokeOperation : public BrushOperation {
public:
    using BrushOperation::execute;
    void execute(BrushContext* context) override;
};

class BrushInvertOperation : public BrushOperation {
public:
    using BrushOperation::execute;
    void execute(BrushContext* context) override;
};

class ChangeMaskWasClearStatusOperation : public BrushOperation {
public:
    explicit ChangeMaskWasClearStatusOperation(bool value) : value(value) {}
    using BrushOperation::execute;
    void execute(BrushContext* context) override;

    bool value;
};

class FillOperation : public BrushOperation {
public:
    using BrushOperation::execute;
    void execute(BrushContext* context) override;
    bool isIndependent() const override { return true; }
    bool couldBeCancelledByIndependentOperation() const override { return true; }
};

}  // namespace vexa
