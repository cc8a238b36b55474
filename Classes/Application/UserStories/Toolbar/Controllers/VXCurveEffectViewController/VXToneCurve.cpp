/*
 * Turns a few knots of the unit square into a table of curve levels, and compares, hashes and
 * archives the curve that holds them. A table request turns the grey point's position into a warp
 * exponent, then cleans, warps, sorts and merges the knots and scales them to table units. A
 * natural cubic spline is solved and sampled through them, and the samples are read back through
 * the same warp. The sampling functions keep no state between calls, so a table depends just on
 * the knots, the power and the size asked for.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXToneCurve.h"

#include <algorithm>
#include <cmath>

#include "Platform/Parallel/ParallelLoops.h"

// Both branches give 1 at 0.5, so the exponent has no jump there. For example, 0.25 gives 2.25 and
// 0.75 gives 0.625.
double VXToneCurvePowerFunction(double p) { return p <= 0.5 ? 1 - (p - 0.5) * 5.0 : 1 - (p - 0.5) * 1.5; }

// Solves the spline's tridiagonal system by elimination and back substitution. The first and last
// rows stay at diagonal 1 and right side 0, which makes the curvature zero at both ends. For (0,
// 0), (0.5, 1), (1, 0) the middle row has diagonal 1/3 and right side -2 - 2 = -4, so its second
// derivative is -12.
std::optional<std::vector<double>> SecondDerivative(const std::vector<ns::Point>& points) {
    const std::size_t m = points.size();
    if (m < 2) return std::nullopt;
    std::vector<double> sub(m, 0), diag(m, 1), super(m, 0), rhs(m, 0);
    for (std::size_t j = 1; j + 1 < m; ++j) {
        const ns::Point &a = points[j - 1], &b = points[j], &c = points[j + 1];
        sub[j] = (b.x - a.x) / 6;
        diag[j] = (c.x - a.x) / 3;
        super[j] = (c.x - b.x) / 6;
        // The change of slope across the knot. Two neighbours with the same x would divide by zero
        // here, hence the need for strictly increasing x.
        rhs[j] = (c.y - b.y) / (c.x - b.x) - (b.y - a.y) / (b.x - a.x);
    }
    for (std::size_t j = 1; j < m; ++j) {
        const double factor = sub[j] / diag[j - 1];
        diag[j] -= super[j - 1] * factor;
        sub[j] = 0;
        rhs[j] -= factor * rhs[j - 1];
    }
    // Runs from m - 2 down to 0; the decrement inside the test keeps the unsigned index from
    // wrapping. The right sides are still undivided here, which is why diag[j + 1] appears in the
    // factor and the division by the diagonal comes last.
    for (std::size_t j = m - 1; j-- > 0;) {
        rhs[j] -= super[j] / diag[j + 1] * rhs[j + 1];
        super[j] = 0;
    }
    for (std::size_t j = 0; j < m; ++j) rhs[j] /= diag[j];
    return rhs;
}

std::vector<double> CreateSplineCurve(const std::vector<ns::Point>& points, int64_t n) {
    const auto second = SecondDerivative(points);
    if (!second || n < 1) return {};
    const std::vector<double>& M = *second;
    std::vector<double> table(std::size_t(n) + 2, 0.0);
    const double dn = double(n);
    // Within the buffer whatever the caller's points (they should lie in 0...n).
    const auto column = [n](double x) { return std::clamp<int64_t>(int64_t(x), 0, n + 1); };
    // Each segment writes only its own columns (the knots are sorted), so they run side by side.
    loops::parallelFor(std::size_t(0), points.size() - 1, [&](std::size_t k) {
        const ns::Point &a = points[k], &b = points[k + 1];
        const double h = b.x - a.x;
        // The range is half open, so a column shared by two segments is written by the right-hand
        // one alone. Two knots that fall in the same column leave their segment nothing to write.
        for (int64_t i = column(a.x); i < column(b.x); ++i) {
            const double t = (double(i) - a.x) / h, s = 1 - t;
            // Linear interpolation plus the cubic correction from the second derivatives. With n =
            // 4 and knots (0, 0), (2, 4), (4, 0) the middle second derivative is -3, so column 1
            // gets 2 + 0.75 = 2.75, stored as 0.6875.
            const double v = s * a.y + t * b.y + h * h / 6 * ((t * t * t - t) * M[k + 1] + (s * s * s - s) * M[k]);
            // NaN is tested first because clamp would let it through.
            table[std::size_t(i)] = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, dn) / dn;
        }
    });
    for (int64_t i = 0; i < column(points.front().x); ++i) table[std::size_t(i)] = points.front().y / dn;
    // Also fills the last knot's own column, which the half-open segments leave out. With that
    // knot at n, this writes entries n and n + 1.
    for (int64_t i = column(points.back().x); i < n + 2; ++i) table[std::size_t(i)] = points.back().y / dn;
    return table;
}

std::vector<double> CreatePreparedSplineCurve(const std::vector<ns::Point>& points, int64_t n, double g) {
    if (points.empty() || n < 1) return {};
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    std::vector<ns::Point> warped;
    warped.reserve(points.size());
    // NaN and values outside 0...1 are brought into range before the power, so the scaled knots
    // stay within the table.
    for (const ns::Point& p : points) warped.push_back({std::pow(unit(p.x), 1 / g), unit(p.y)});
    std::stable_sort(warped.begin(), warped.end(), [](const ns::Point& a, const ns::Point& b) { return a.x < b.x; });
    // The spline needs distinct x: knots of one x count once, at their mean level.
    std::vector<ns::Point> scaled;
    for (std::size_t i = 0; i < warped.size();) {
        std::size_t j = i;
        double sum = 0;
        for (; j < warped.size() && warped[j].x == warped[i].x; ++j) sum += warped[j].y;
        // With g = 1 and n = 100, knots (0.5, 0.2) and (0.5, 0.6) become the single knot (50, 40).
        scaled.push_back({warped[i].x * double(n), sum / double(j - i) * double(n)});
        i = j;
    }
    std::vector<double> table(std::size_t(n) + 1);
    if (scaled.size() < 2) {
        for (int64_t i = 0; i <= n; ++i) table[std::size_t(i)] = double(i) / double(n);
        return table;
    }
    const std::vector<double> spline = CreateSplineCurve(scaled, n);
    if (spline.empty()) return {};
    const float e = float(1 / g), fn = float(n);
    // Reads the spline at the warped position, taking the nearest sample. The knots went through
    // the same warp, so they keep their place and just the shape between them changes. With g =
    // 0.25 and n = 100, entry 50 reads column 6, since 0.5^4 · 100 = 6.25, and a knot at x = 0.5
    // was moved to 6.25 as well.
    for (int64_t i = 0; i <= n; ++i) {
        const float u = std::pow(float(double(i) / double(n)), e);
        const long at = std::clamp<long>(std::lround(u * fn), 0, long(n));
        table[std::size_t(i)] = spline[std::size_t(at)];
    }
    return table;
}

VXToneCurve VXToneCurve::curveWithPoints(std::vector<ns::Point> points, double power) {
    VXToneCurve curve;
    curve.controlPoints_ = std::move(points);
    curve.power_ = power;
    return curve;
}

// Without knots, or with n below 1, the element list is empty while numElements still returns n,
// so a reader has to look at the list itself.
VXToneCurveTable VXToneCurve::tableWithNumberOfElements(int64_t n) const {
    return VXToneCurveTable(CreatePreparedSplineCurve(controlPoints_, n, VXToneCurvePowerFunction(power_)), n);
}

bool VXToneCurve::isIdentical() const {
    return !isEdited_ && controlPoints_.size() == 2 && controlPoints_[0].x == 0 && controlPoints_[0].y == 0 &&
           controlPoints_[1].x == 1 && controlPoints_[1].y == 1;
}

bool VXToneCurve::operator==(const VXToneCurve& other) const {
    if (power_ != other.power_ || controlPoints_.size() != other.controlPoints_.size()) return false;
    for (std::size_t i = 0; i < controlPoints_.size(); ++i)
        if (controlPoints_[i].x != other.controlPoints_[i].x || controlPoints_[i].y != other.controlPoints_[i].y) return false;
    return true;
}

// Values are cut to five decimals and combined by exclusive or, so knot order does not matter and
// a knot with x equal to y cancels out. The curve (0, 0), (1, 1) at power 0.5 hashes to 50000.
// Different curves can share a hash; equality tells them apart.
uint64_t VXToneCurve::hash() const {
    const auto bits = [](double v) { return uint64_t(v * 100000); };
    uint64_t h = 0;
    for (const ns::Point& p : controlPoints_) h ^= bits(p.x) ^ bits(p.y);
    return h ^ bits(power_);
}

ns::Dictionary VXToneCurve::encode() const {
    ns::Array points;
    for (const ns::Point& p : controlPoints_) points.push_back(ns::Array{p.x, p.y});
    return ns::Dictionary{{"isEdited", isEdited_}, {"controlPoints", points}, {"power", power_}};
}

// One malformed point rejects the whole curve, as does a missing point list or power. A missing
// "isEdited" leaves the flag false. Order and range of the points are not checked here; the table
// code sorts and clamps them.
std::optional<VXToneCurve> VXToneCurve::decode(const ns::Dictionary& archive) {
    const ns::Value* points = ns::find(archive, "controlPoints");
    const ns::Value* power = ns::find(archive, "power");
    if (!points || !points->asArray() || !power) return std::nullopt;
    VXToneCurve curve;
    for (const ns::Value& v : *points->asArray()) {
        const ns::Array* xy = v.asArray();
        if (!xy || xy->size() != 2) return std::nullopt;
        curve.controlPoints_.push_back({(*xy)[0].doubleValue(), (*xy)[1].doubleValue()});
    }
    curve.power_ = power->doubleValue();
    if (const ns::Value* edited = ns::find(archive, "isEdited")) curve.isEdited_ = edited->boolValue();
    return curve;
}
