#pragma once

#include <vexa/brush/BrushSetting.h>
#include <vexa/brush/MaskOperations.h>

namespace vexa {

// A straight transition band across the canvas, added to (or taken from) the snapshot; the
// whole mask is recomputed, so within a stroke only the last gradient counts.
class AppendGradientOperation : public BaseBrushOperation {
public:
    AppendGradientOperation(float blend, PointF point, float rotation, bool subtract)
        : blend(blend), point(point), rotation(rotation), subtract(subtract) {}
    void execute(std::shared_ptr<BaseBrushContext> context) override;

    float blend;     // half-width of the band as a fraction of the canvas height
    PointF point;    // relative position the band is centred on
    float rotation;  // radians
    bool subtract;
};

// An elliptical transition added to the snapshot: 0 inside the inner ellipse, 1 outside the
// outer one (the other way round with `invert`).
class AppendRadialGradientOperation : public BaseBrushOperation {
public:
    AppendRadialGradientOperation(PointF point, float rotation, float innerRadius, float outerRadius, float aspectRatio,
                                  bool invert)
        : point(point), rotation(rotation), innerRadius(innerRadius), outerRadius(outerRadius),
          aspectRatio(aspectRatio), invert(invert) {}
    void execute(std::shared_ptr<BaseBrushContext> context) override;

    PointF point;       // relative centre
    float rotation;     // radians
    float innerRadius;  // fractions of the canvas's shorter side
    float outerRadius;
    float aspectRatio;
    bool invert;
};

class SetMaskSettingOperation : public BrushOperation {
public:
    explicit SetMaskSettingOperation(MaskSetting setting) : setting(setting) {}
    using BrushOperation::execute;
    void execute(BrushContext* context) override;

    MaskSetting setting;
};

class FeatherAndDensityOperation : public BrushOperation {
public:
    static bool isUseFeather(const BrushContext* context);
    static bool isUseDensity(const BrushContext* context);
    static bool isUseFeatherDensity(const BrushContext* context) { return isUseFeather(context) || isUseDensity(context); }
};

// Keeps the mask as painted in the snapshot and puts the feathered, density-adjusted form in
// the result. Applied twice without an Unapply between, the mask is feathered twice.
class ApplyFeatherAndDensityOperation : public FeatherAndDensityOperation {
public:
    using BrushOperation::execute;
    void execute(BrushContext* context) override;
};

// Puts the mask as painted back into the result.
class UnapplyFeatherAndDensityOperation : public FeatherAndDensityOperation {
public:
    using BrushOperation::execute;
    void execute(BrushContext* context) override;
};

}  // namespace vexa
