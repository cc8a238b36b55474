#pragma once

#include <vexa/brush/BaseBrushOperation.h>
#include <vexa/brush/BrushSetting.h>
#include <vexa/brush/CloneAndStampContext.h>

namespace vexa {

// An operation of the clone stamp: runs the base step, then its own on the clone context.
class CloneAndStampOperation : public BaseBrushOperation {
public:
    void execute(std::shared_ptr<BaseBrushContext> context) override;
    virtual void execute(CloneAndStampContext* context);
};

// Draws one dab of the source at the shift into the result, replacing the previous one.
class CloneAndStampPreviewOperation : public CloneAndStampOperation {
public:
    CloneAndStampPreviewOperation(Point shift, PointF point, BrushSetting setting)
        : shift(shift), point(point), setting(setting) {}
    using CloneAndStampOperation::execute;
    void execute(CloneAndStampContext* context) override;

    Point shift;
    PointF point;  // relative to the canvas
    BrushSetting setting;
};

class CloneAndStampCancelPreviewOperation : public CloneAndStampOperation {
public:
    using CloneAndStampOperation::execute;
    void execute(CloneAndStampContext* context) override;
};

// Paints the stroke's mask up to the point and copies the source through it.
class CloneAndStampStrokeOperation : public CloneAndStampOperation {
public:
    CloneAndStampStrokeOperation(BrushSetting setting, PointF point) : setting(setting), point(point) {}
    using CloneAndStampOperation::execute;
    void execute(CloneAndStampContext* context) override;

    BrushSetting setting;
    PointF point;  // relative to the canvas
};

// Commits the stroke into the source and empties the stroke's masks.
class CloneAndStampFinishStrokeOperation : public CloneAndStampOperation {
public:
    using CloneAndStampOperation::execute;
    void execute(CloneAndStampContext* context) override;
};

class CloneAndStampCancelStrokeOperation : public CloneAndStampOperation {
public:
    using CloneAndStampOperation::execute;
    void execute(CloneAndStampContext* context) override;
};

class CloneAndStampSetShiftOperation : public CloneAndStampOperation {
public:
    explicit CloneAndStampSetShiftOperation(Point shift) : shift(shift) {}
    using CloneAndStampOperation::execute;
    void execute(CloneAndStampContext* context) override;

    Point shift;
};

}  // namespace vexa
