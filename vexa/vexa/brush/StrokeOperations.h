/*
 * Wraps each generic brush request in an object that holds its arguments and applies them to a
 * context when executed. Two flags tell how an operation relates to others waiting with it.
 */
#pragma once

#include <vexa/brush/BaseBrushOperation.h>
#include <vexa/brush/BrushSetting.h>

namespace vexa {

// The generic operations every brush controller pushes.

class StartStrokeOperation : public BaseBrushOperation {
public:
    void execute(std::shared_ptr<BaseBrushContext> context) override;
};

class StrokeOperation : public BaseBrushOperation {
public:
    StrokeOperation(BrushSetting setting, PointF point) : setting(setting), point(point) {}
    void execute(std::shared_ptr<BaseBrushContext> context) override;
    // A dab may give way to an independent operation such as a clear, which overwrites what the
    // dab would have painted.
    bool couldBeCancelledByIndependentOperation() const override { return true; }

    BrushSetting setting;
    PointF point;  // relative to the canvas, (0, 0) top left
};

class FinishStrokeOperation : public BaseBrushOperation {
public:
    void execute(std::shared_ptr<BaseBrushContext> context) override;
};

class CancelStrokeOperation : public BaseBrushOperation {
public:
    void execute(std::shared_ptr<BaseBrushContext> context) override;
};

// Whether a stroke is in progress is checked on execution, not on construction.
class SetBrushModeOperation : public BaseBrushOperation {
public:
    explicit SetBrushModeOperation(BrushMode mode) : mode(mode) {}
    void execute(std::shared_ptr<BaseBrushContext> context) override;

    BrushMode mode;
};

// Empties the result and its snapshot.
class ClearOperation : public BaseBrushOperation {
public:
    void execute(std::shared_ptr<BaseBrushContext> context) override;
    // Clearing doesn't depend on what the mask held before.
    bool isIndependent() const override { return true; }
    bool couldBeCancelledByIndependentOperation() const override { return true; }
};

}  // namespace vexa
