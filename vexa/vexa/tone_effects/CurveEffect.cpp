/*
 * Turns each curve parameter into a lookup table and sends every channel through two of them, the
 * shared one first and then its own. A parameter's flat list of numbers is split into points,
 * warped along x, joined by a natural cubic spline and resampled on an even axis. The table
 * functions keep no state, and processImage builds its four tables afresh in each call.
 */
#include <vexa/tone_effects/CurveEffect.h>

#include <algorithm>
#include <cmath>

#include <boost/variant/get.hpp>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXACurveEffect";
constexpr int kTableSteps = 10000;

// NaN goes to 0 like a value below the range.
float unit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

}  // namespace

CurveEffect::CurveEffect() {}

CurveEffect::CurveEffect(const std::vector<Parameter>& list) : CurveEffect() { setParameters(list); }

const EffectDescription& CurveEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"RGB", 0, 100, 50},
                                      {"R", 0, 100, 50},
                                      {"G", 0, 100, 50},
                                      {"B", 0, 100, 50}}};
    return d;
}

float CurveEffect::PowerFunction(float value) {
    const float d = value - 0.5f;
    // Both branches give 1 at 0.5, so the exponent has no jump there: 0.25 gives 2.25 and 0.75
    // gives 0.625. A value above about 1.17 makes it negative, which CreatePreparedSplineCurve
    // answers with no curve.
    return d <= 0.0f ? 1.0f - 5.0f * d : 1.0f - 1.5f * d;
}

std::vector<float> CurveEffect::SecondDerivative(const std::vector<PointF>& p) {
    const size_t n = p.size();
    if (n < 2) return {};
    // Tridiagonal rows (sub, diag, super | rhs); the end rows pin the second derivative to 0.
    std::vector<double> sub(n, 0.0), diag(n, 1.0), super(n, 0.0), rhs(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double left = p[i].x - p[i - 1].x, right = p[i + 1].x - p[i].x, span = p[i + 1].x - p[i - 1].x;
        sub[i] = left / 6.0;
        diag[i] = span / 3.0;
        super[i] = right / 6.0;
        // The change of slope at the point. Two points of equal x would divide by zero here, so
        // callers merge them first.
        rhs[i] = double(p[i + 1].y - p[i].y) / right - double(p[i].y - p[i - 1].y) / left;
    }
    // Forward elimination: row i needs row i - 1 already reduced, so the loop must run upwards.
    // The back substitution below then runs from the last row to the first.
    for (size_t i = 1; i < n; ++i) {
        const double f = sub[i] / diag[i - 1];
        diag[i] -= f * super[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    for (size_t i = n - 1; i-- > 0;) rhs[i] -= super[i] / diag[i + 1] * rhs[i + 1];
    std::vector<float> y2(n);
    for (size_t i = 0; i < n; ++i) y2[i] = float(rhs[i] / diag[i]);
    return y2;
}

std::vector<float> CurveEffect::CreateSplineCurve(const std::vector<PointF>& p, int n) {
    const std::vector<float> y2 = SecondDerivative(p);
    if (y2.empty() || n < 1) return {};
    const int last = n + 1;
    std::vector<float> table(size_t(last) + 1, 0.0f);
    // Points outside 0..n only lose the columns that fall off the table.
    const auto column = [last](float x) { return std::fmin(std::fmax(std::trunc(x), -1.0f), float(last) + 1.0f); };
    for (size_t k = 0; k + 1 < p.size(); ++k) {
        const float x0 = p[k].x, y0 = p[k].y, x1 = p[k + 1].x, y1 = p[k + 1].y;
        const int j0 = int(column(x0)), j1 = int(column(x1));
        // Segments that begin and end in one column draw nothing; the next segment fills that
        // column.
        if (j0 >= j1) continue;
        const double h = x1 - x0;
        for (int j = std::max(j0, 0); j < j1 && j <= last; ++j) {
            const double t = double(float(j) - x0) / h, u = 1.0 - t;
            // The y2 terms vanish at t = 0 and t = 1, so the curve meets both points; in between
            // it can overshoot, which the clamp to 0..n cuts off.
            const double v =
                u * y0 + t * y1 + (h * h / 6.0) * ((u * u * u - u) * y2[k] + (t * t * t - t) * y2[k + 1]);
            table[size_t(j)] = float(std::min(std::max(v, 0.0), double(n)) / double(n));
        }
    }
    const int first = std::clamp(int(column(p.front().x)), 0, last + 1);
    std::fill(table.begin(), table.begin() + first, p.front().y / float(n));
    const int end = std::clamp(int(column(p.back().x)), 0, last + 1);
    std::fill(table.begin() + end, table.end(), p.back().y / float(n));
    return table;
}

std::vector<float> CurveEffect::CreatePreparedSplineCurve(const std::vector<PointF>& points, int n, float power) {
    if (points.empty() || n < 1 || !(power > 0.0f) || !std::isfinite(power)) return {};
    const float e = 1.0f / power;
    std::vector<PointF> p;
    p.reserve(points.size());
    // Points are drawn at x^e and the final loop reads at the same x^e, so each keeps its place.
    // With power 2 and n = 10000, x = 0.25 is drawn at column 5000, and entry 2500 reads column
    // 5000.
    for (const PointF& q : points) p.push_back({std::pow(unit(q.x), e), unit(q.y)});
    std::sort(p.begin(), p.end(), [](const PointF& a, const PointF& b) { return a.x < b.x; });
    // Points of one x would make the spline system singular: they count once, at their mean.
    std::vector<PointF> merged;
    // Sorting has put equal x side by side. Two points there with y 0.2 and 0.6 become one at 0.4.
    // As unit() turned NaN into 0, each run holds at least one point and i moves on.
    for (size_t i = 0; i < p.size();) {
        size_t j = i;
        float sum = 0.0f;
        for (; j < p.size() && p[j].x == p[i].x; ++j) sum += p[j].y;
        merged.push_back({p[i].x * float(n), sum / float(j - i) * float(n)});
        i = j;
    }
    if (merged.size() < 2) return {};
    const std::vector<float> spline = CreateSplineCurve(merged, n);
    if (spline.empty()) return {};
    std::vector<float> table(size_t(n) + 1);
    const float step = 1.0f / float(n);
    for (int i = 0; i <= n; ++i) {
        const float at = std::trunc(std::pow(float(i) * step, e) * float(n));
        table[size_t(i)] = spline[size_t(std::clamp(at, 0.0f, float(n + 1)))];
    }
    return table;
}

std::vector<float> CurveEffect::CreateTable(std::vector<float> description, int n) {
    // The least useful list is a power value and two x, y pairs; a leftover number without its
    // partner is ignored by the loop.
    if (description.size() < 5) return {};
    std::vector<PointF> points;
    for (size_t k = 1; k + 1 < description.size(); k += 2) points.push_back({description[k], description[k + 1]});
    return CreatePreparedSplineCurve(points, n, PowerFunction(description[0]));
}

float CurveEffect::ApplyTable(const std::vector<float>& table, float v) {
    if (table.size() < 2) return v;
    const size_t m = table.size() - 1;
    const float a = unit(v) * float(m);
    const size_t i = size_t(a);
    // At v = 1 the index is m, and reading table[i + 1] would run past the end.
    if (i >= m) return table[m];
    const float w = a - float(i);
    return (1.0f - w) * table[i] + w * table[i + 1];
}

bool CurveEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    std::vector<float> tables[4];
    for (size_t k = 0; k < 4; ++k) {
        const ParameterOptionalData data = parameters[k].optionalData();
        const auto* description = std::get_if<std::vector<float>>(&data);
        if (!description) throw boost::bad_get();
        tables[k] = CreateTable(*description, kTableSteps);
    }
    const std::vector<float>& master = tables[0];
    const auto through = [&master](const std::vector<float>& own, float v) {
        // A parameter without a usable curve leaves the value as it is, even outside 0..1;
        // ApplyTable would clamp it.
        if (master.size() >= 2) v = ApplyTable(master, v);
        if (own.size() >= 2) v = ApplyTable(own, v);
        return v;
    };
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        out[i] = {through(tables[1], in[i].r), through(tables[2], in[i].g), through(tables[3], in[i].b)};
    });
    return true;
}

}  // namespace vexa
