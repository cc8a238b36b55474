#pragma once

#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Tone curves: a master curve on red, green and blue, then each channel's own. A curve travels
// as its parameter's list of numbers: a power value (0.5 neutral), then x, y pairs in 0..1.
// It becomes a table by a natural cubic spline drawn over an input axis warped by the power.
// The table operations are stateless and serve other effects too.
class CurveEffect : public DescribedEffect<CurveEffect> {
public:
    static const EffectDescription& description();
    CurveEffect();
    // The defaults, then `parameters` when they match them.
    explicit CurveEffect(const std::vector<Parameter>& parameters);

    // Throws boost::bad_get when a curve parameter carries anything but a list of numbers.
    bool processImage(EffectCallContext& ctx) override;

    // Second derivatives of the natural cubic spline through points of distinct, ascending x;
    // empty for fewer than two points.
    static std::vector<float> SecondDerivative(const std::vector<PointF>& points);
    // n + 2 entries: the spline through points given in table units (0..n, ascending, distinct
    // x), divided by n; flat before the first and after the last point. Empty for fewer than
    // two points.
    static std::vector<float> CreateSplineCurve(const std::vector<PointF>& points, int n);
    // n + 1 entries: entry i is the curve at i / n for points in 0..1 (clamped, any order),
    // drawn over the axis x^(1/power). Points of equal x count once, at their mean y; fewer
    // than two distinct x, or a power that is not positive, give no curve (empty).
    static std::vector<float> CreatePreparedSplineCurve(const std::vector<PointF>& points, int n, float power);
    // The warp exponent of a power value: 0 gives 3.5, 0.5 gives 1, 1 gives 0.25.
    static float PowerFunction(float value);
    // The table of a curve description; empty when it holds fewer than two points.
    static std::vector<float> CreateTable(std::vector<float> description, int n);
    // The table read at v clamped to 0..1, interpolated; v itself for a table of under 2 entries.
    static float ApplyTable(const std::vector<float>& table, float v);
};

}  // namespace vexa
