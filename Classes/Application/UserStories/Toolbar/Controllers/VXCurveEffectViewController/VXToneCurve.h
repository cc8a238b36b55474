#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

// The grey point's position p (0...1, 0.5 neutral) as the exponent g of the curve's horizontal
// warp u = x^(1/g): 3.5 at 0, 1 at 0.5, 0.25 at 1 (the two halves have different slopes).
double VXToneCurvePowerFunction(double p);
// Second derivatives of the natural cubic spline through the points (x strictly increasing);
// none for fewer than two points.
std::optional<std::vector<double>> SecondDerivative(const std::vector<ns::Point>& points);
// n + 2 samples of the spline through points given in table units (x and y in 0...n), each
// clamped to 0...1; the ends hold the first and last knot's level. Empty without a spline.
std::vector<double> CreateSplineCurve(const std::vector<ns::Point>& points, int64_t n);
// n + 1 samples of the curve through the unit-square points with the horizontal warp of
// exponent g: entry i is the curve at x = i / n. Knots of one warped x count once, at their
// mean level; with fewer than two distinct knots the table is the identity. Empty for no point.
std::vector<double> CreatePreparedSplineCurve(const std::vector<ns::Point>& points, int64_t n, double g);

// A sampled curve for drawing: numElements + 1 levels in 0...1.
class VXToneCurveTable {
public:
    VXToneCurveTable(std::vector<double> elements, int64_t count) : elements_(std::move(elements)), numElements_(count) {}
    const std::vector<double>& elements() const { return elements_; }
    int64_t numElements() const { return numElements_; }

private:
    std::vector<double> elements_;
    int64_t numElements_ = 0;
};

// One curve of the curve panel: its knots (ascending x, the black point first and the white
// point last), its grey point and whether the user edited it. A value; equality and the hash
// leave the edited flag out.
class VXToneCurve {
public:
    VXToneCurve() = default;
    static VXToneCurve curveWithPoints(std::vector<ns::Point> points, double power);

    VXToneCurveTable tableWithNumberOfElements(int64_t n) const;
    // Unedited, the two knots (0, 0) and (1, 1); the power is not looked at.
    bool isIdentical() const;

    const std::vector<ns::Point>& controlPoints() const { return controlPoints_; }
    void setControlPoints(std::vector<ns::Point> points) { controlPoints_ = std::move(points); }
    double power() const { return power_; }
    void setPower(double power) { power_ = power; }
    bool isEdited() const { return isEdited_; }
    void setIsEdited(bool edited) { isEdited_ = edited; }

    bool operator==(const VXToneCurve& other) const;
    uint64_t hash() const;
    // Keyed archive: "isEdited", "controlPoints" (a list of [x, y]), "power".
    ns::Dictionary encode() const;
    static std::optional<VXToneCurve> decode(const ns::Dictionary& archive);

private:
    bool isEdited_ = false;
    std::vector<ns::Point> controlPoints_;
    double power_ = 0.5;
};
