/*
 * Supplies the colour arithmetic of the DNG model: white-point conversion and adaptation,
 * one-dimensional tone and encoding functions, and two RGB spaces over D50. The curves share the
 * Function1D interface, so one can be tabulated or chained with another, and a curve without its
 * own inverse falls back on the base class's bisection. The default tone curve runs through the
 * sRGB encoding, a monotone spline and the sRGB decoding. The colour spaces derive their matrices
 * from primaries in their constructors, and they and the default curve are shared objects built on
 * first use. SplineSolver needs a call order: add points, solve, then evaluate.
 */
#include <Platform/DNG/DngColor.h>

#include <algorithm>
#include <cmath>

#include <Platform/DNG/DngTemperature.h>

namespace dng {

Vector xyToXYZVector(const XYCoord& xy) {
    double X, Y, Z;
    xyToXYZ(xy.x, xy.y, X, Y, Z);
    return Vector{X, Y, Z};
}

XYCoord xyzToXY(const Vector& XYZ) {
    const double sum = XYZ[0] + XYZ[1] + XYZ[2];
    // The negated test also sends a NaN sum to the D50 fallback, which a plain "sum <= 0" would
    // let through to the divisions.
    if (!(sum > 0.0)) return kD50;
    return {XYZ[0] / sum, XYZ[1] / sum};
}

Vector pcsToXYZ() { return xyToXYZVector(kD50); }

double illuminantToTemperature(uint32_t lightSource) {
    // Named lights at their nominal temperatures; the fluorescent classes at the middle of
    // their correlated-temperature ranges (JIS Z 9112: D 5700-7100 K, N 4600-5500 K,
    // W 3800-4500 K, WW 3250-3800 K, L 2600-3250 K).
    switch (lightSource) {
        case 17:  // standard light A
        case 3:   // tungsten
            return 2850.0;
        case 24:  // ISO studio tungsten
            return 3200.0;
        case 23:  // D50
            return 5000.0;
        case 1:   // daylight
        case 4:   // flash
        case 9:   // fine weather
        case 18:  // standard light B
        case 20:  // D55
            return 5500.0;
        case 10:  // cloudy
        case 19:  // standard light C
        case 21:  // D65
            return 6500.0;
        case 11:  // shade
        case 22:  // D75
            return 7500.0;
        case 12:  // daylight fluorescent
            return (5700.0 + 7100.0) * 0.5;
        case 13:  // day white fluorescent
            return (4600.0 + 5500.0) * 0.5;
        // The unspecified fluorescent code shares the cool white midpoint, 4150 K.
        case 2:   // fluorescent
        case 14:  // cool white fluorescent
            return (3800.0 + 4500.0) * 0.5;
        case 15:  // white fluorescent
            return (3250.0 + 3800.0) * 0.5;
        case 16:  // warm white fluorescent
            return (2600.0 + 3250.0) * 0.5;
        default:
            return 0.0;
    }
}

Matrix normalizeForwardMatrix(const Matrix& m) {
    if (m.empty()) return m;
    Vector ones(m.cols());
    for (int i = 0; i < m.cols(); ++i) ones[i] = 1.0;
    // Multiplying by ones sums each row, so scaling row r by d50[r] / xyz[r] turns its sum into
    // the D50 component. A first row that sums to 0.5 is scaled by 0.9643 / 0.5, about 1.929.
    const Vector xyz = m * ones;
    const Vector d50 = pcsToXYZ();
    if (m.rows() != 3) throw Exception("forward matrix must have three rows");
    Matrix out = m;
    for (int r = 0; r < 3; ++r) {
        if (xyz[r] == 0.0) throw Exception("forward matrix maps the camera neutral to zero");
        const double s = d50[r] / xyz[r];
        for (int c = 0; c < m.cols(); ++c) out(r, c) *= s;
    }
    return out;
}

Matrix mapWhiteMatrix(const XYCoord& from, const XYCoord& to) {
    const Matrix mb(3, 3, {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296});
    Vector w1 = mb * xyToXYZVector(from);
    Vector w2 = mb * xyToXYZVector(to);
    // Negative cone responses are raised to zero; a source response of zero then takes the upper
    // limit 10 below, which avoids a division by zero.
    for (int i = 0; i < 3; ++i) {
        w1[i] = std::max(w1[i], 0.0);
        w2[i] = std::max(w2[i], 0.0);
    }
    Matrix a(3, 3);
    for (int i = 0; i < 3; ++i) a(i, i) = w1[i] > 0.0 ? std::clamp(w2[i] / w1[i], 0.1, 10.0) : 10.0;
    // Read from right to left: XYZ to cone responses, one scale per cone, and back to XYZ.
    return invert(mb) * a * mb;
}

double Function1D::evaluateInverse(double y) const {
    double lo = 0.0, hi = 1.0;
    if (y <= evaluate(lo)) return lo;
    if (y >= evaluate(hi)) return hi;
    // Keeps evaluate(lo) < y <= evaluate(hi). Fifty halvings bring the width to 2^-50, below
    // 1e-15, so the limit of 64 rounds is only a backstop.
    for (int i = 0; i < 64 && hi - lo > 1e-15; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (evaluate(mid) < y)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

ExposureToneFunction::ExposureToneFunction(double exposure) : identity_(!(exposure < 0.0)) {
    if (identity_) return;
    slope_ = std::pow(2.0, exposure);
    // The three coefficients follow from value and slope at x = 0.25 and from f(1) = 1. For an
    // exposure of -1 the slope is 0.5, a = 8/9 and b = c = 1/18; both branches then give 0.125 at
    // x = 0.25, and a + b + c = 1.
    a_ = 16.0 / 9.0 * (1.0 - slope_);
    b_ = slope_ - 0.5 * a_;
    c_ = 1.0 - a_ - b_;
}

double ExposureToneFunction::evaluate(double x) const {
    if (identity_) return x;
    if (x <= 0.25) return x * slope_;
    return (a_ * x + b_) * x + c_;
}

double ExposureToneFunction::evaluateInverse(double y) const {
    if (identity_) return y;
    // The branches meet at y = slope / 4, the value at x = 0.25, so the inverse switches there
    // too.
    if (y <= 0.25 * slope_) return y / slope_;
    // The larger root of a x^2 + b x + (c - y) = 0 lies on the rising branch (a > 0).
    const double d = b_ * b_ - 4.0 * a_ * (c_ - y);
    // Rounding can leave the discriminant slightly negative, and its square root would be NaN.
    return (-b_ + std::sqrt(std::max(d, 0.0))) / (2.0 * a_);
}

void SplineSolver::add(double x, double y) {
    x_.push_back(x);
    y_.push_back(y);
}

// Must run again after any further add: evaluate reads s_ between the points, and s_ gets its size
// and values here.
void SplineSolver::solve() {
    const size_t n = x_.size();
    if (n < 2) throw Exception("a spline needs two points");
    for (size_t i = 1; i < n; ++i)
        if (!(x_[i] > x_[i - 1])) throw Exception("spline points must rise in x");
    s_.assign(n, 0.0);
    // With zero second derivatives the cubic term in evaluate vanishes, which leaves the straight
    // line.
    if (n == 2) return;
    // Second derivatives of the natural spline (zero at both ends), tridiagonal solve.
    std::vector<double> c(n, 0.0), d(n, 0.0);
    // Forward elimination; the zeros in c[0] and d[0] stand for the fixed end value. For the
    // points (0,0), (1,1), (2,0): r = -12 and m = 4, so d[1] = -3.
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = x_[i] - x_[i - 1], h1 = x_[i + 1] - x_[i];
        const double a = h0, b = 2.0 * (h0 + h1), cc = h1;
        const double r = 6.0 * ((y_[i + 1] - y_[i]) / h1 - (y_[i] - y_[i - 1]) / h0);
        const double m = b - a * c[i - 1];
        c[i] = cc / m;
        d[i] = (r - a * d[i - 1]) / m;
    }
    // Back substitution from the right, where s_[n - 1] is still the zero of the natural end. In
    // the example s_[1] = -3, and evaluate(0.5) gives 0.5 + 0.1875 = 0.6875.
    for (size_t i = n - 2; i >= 1; --i) {
        s_[i] = d[i] - c[i] * s_[i + 1];
        if (i == 1) break;
    }
}

double SplineSolver::evaluate(double x) const {
    const size_t n = x_.size();
    // Without points the spline acts as the identity, and with one point it is constant.
    if (n == 0) return x;
    if (n == 1 || x <= x_.front()) return y_.front();
    if (x >= x_.back()) return y_.back();
    const size_t j = size_t(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin());
    const size_t i = j - 1;
    const double h = x_[j] - x_[i];
    const double a = (x_[j] - x) / h, b = (x - x_[i]) / h;
    return a * y_[i] + b * y_[j] + ((a * a * a - a) * s_[i] + (b * b * b - b) * s_[j]) * h * h / 6.0;
}

MonotoneSpline::MonotoneSpline(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y)) {
    const size_t n = x_.size();
    if (n < 2 || y_.size() != n) throw Exception("a monotone spline needs two points or more");
    std::vector<double> delta(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!(x_[i + 1] > x_[i])) throw Exception("spline points must rise in x");
        delta[i] = (y_[i + 1] - y_[i]) / (x_[i + 1] - x_[i]);
    }
    m_.assign(n, 0.0);
    m_[0] = delta[0];
    m_[n - 1] = delta[n - 2];
    // An inner point starts with the mean of its two secant slopes, or with zero where the data
    // turn or run flat, so that a peak in the points remains the peak of the curve.
    for (size_t i = 1; i + 1 < n; ++i) m_[i] = delta[i - 1] * delta[i] <= 0.0 ? 0.0 : 0.5 * (delta[i - 1] + delta[i]);
    for (size_t i = 0; i + 1 < n; ++i) {
        // A flat segment needs zero slopes at both ends, or the cubic would bulge away from its
        // level.
        if (delta[i] == 0.0) {
            m_[i] = m_[i + 1] = 0.0;
            continue;
        }
        // The slopes, as multiples a and b of the secant, are pulled back onto a circle of radius
        // 3. With a = 4 and b = 3, h is 25 and t is 0.6, giving 2.4 and 1.8. The change only
        // shrinks slopes, so a segment handled earlier keeps its limit when the next one alters
        // their shared point.
        const double a = m_[i] / delta[i], b = m_[i + 1] / delta[i];
        const double h = a * a + b * b;
        if (h > 9.0) {
            const double t = 3.0 / std::sqrt(h);
            m_[i] = t * a * delta[i];
            m_[i + 1] = t * b * delta[i];
        }
    }
}

double MonotoneSpline::evaluate(double x) const {
    if (x <= x_.front()) return y_.front();
    if (x >= x_.back()) return y_.back();
    const size_t j = size_t(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin());
    const size_t i = j - 1;
    const double h = x_[j] - x_[i], t = (x - x_[i]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * m_[i] + (-2 * t3 + 3 * t2) * y_[j] +
           (t3 - t2) * h * m_[j];
}

// Requires y_ to be non-decreasing, because the segment is found by a binary search over the
// values.
double MonotoneSpline::inverse(double y) const {
    if (!(y > y_.front())) return x_.front();
    if (!(y < y_.back())) return x_.back();
    // The search picks y_[j] > y >= y_[i], so flat segments are passed over and the division for
    // the first guess has a non-zero divisor.
    const size_t j = size_t(std::upper_bound(y_.begin(), y_.end(), y) - y_.begin());
    const size_t i = j - 1;
    const double h = x_[j] - x_[i];
    auto at = [&](double t) {
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * m_[i] + (-2 * t3 + 3 * t2) * y_[j] +
               (t3 - t2) * h * m_[j];
    };
    auto slope = [&](double t) {
        const double t2 = t * t;
        return (6 * t2 - 6 * t) * y_[i] + (3 * t2 - 4 * t + 1) * h * m_[i] + (-6 * t2 + 6 * t) * y_[j] +
               (3 * t2 - 2 * t) * h * m_[j];
    };
    // The cubic rises on [0, 1] (Fritsch and Carlson): a Newton step that leaves the bracket, or
    // meets a flat spot, halves the bracket instead.
    double lo = 0.0, hi = 1.0, t = (y - y_[i]) / (y_[j] - y_[i]);
    for (int k = 0; k < 100; ++k) {
        // The sign of the residual decides which end of the bracket moves to t, so the root stays
        // between lo and hi.
        const double v = at(t) - y;
        if (v == 0.0) break;
        (v < 0.0 ? lo : hi) = t;
        const double d = slope(t);
        double next = d > 0.0 ? t - v / d : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        // Stops when the step no longer changes t or the bracket has shrunk to 2^-60.
        if (next == t || hi - lo <= 0x1p-60) break;
        t = next;
    }
    return x_[i] + t * h;
}

namespace {

// Camera-raw converters since their third version render with the "Medium Contrast" point
// curve by default; its points are given on 8-bit display values. The curve acts on
// display-encoded values, so it is taken through the sRGB encoding and back: linear in,
// linear out, 0 and 1 fixed, rising and smooth.
class DefaultToneCurve final : public Function1D {
public:
    DefaultToneCurve()
        : points_({0.0, 32.0 / 255, 64.0 / 255, 128.0 / 255, 192.0 / 255, 1.0},
                  {0.0, 22.0 / 255, 56.0 / 255, 128.0 / 255, 196.0 / 255, 1.0}) {}
    double evaluate(double x) const override {
        x = std::clamp(x, 0.0, 1.0);
        return decode_.evaluate(points_.evaluate(encode_.evaluate(x)));
    }
    // Undoes the three stages of evaluate in reverse order.
    double inverseEstimate(double y) const {
        return std::clamp(encode_.evaluateInverse(points_.inverse(decode_.evaluateInverse(y))), 0.0, 1.0);
    }

private:
    MonotoneSpline points_;
    SRGBEncodeFunction encode_;
    SRGBDecodeFunction decode_;
};

const DefaultToneCurve& defaultTone() {
    // A function-local static is constructed once, on the first call, even when several threads
    // arrive together.
    static const DefaultToneCurve curve;
    return curve;
}

}  // namespace

const Function1D& defaultToneCurve() { return defaultTone(); }

double defaultToneCurveInverseEstimate(double y) { return defaultTone().inverseEstimate(y); }

Table1D::Table1D(const Function1D& f) : values_(kTableSize + 2) {
    for (int i = 0; i <= kTableSize; ++i) values_[size_t(i)] = f.evaluate(double(i) / kTableSize);
    // The extra entry repeats the last value, so that interpolate(1), with index 4096, can still
    // read index + 1.
    values_[kTableSize + 1] = values_[kTableSize];
}

double Table1D::interpolate(double x) const {
    const double y = x * kTableSize;
    // The negated form refuses NaN as well, before the conversion to int. An accepted x of 0.3
    // gives y = 1228.8, hence entries 1228 and 1229 with weights 0.2 and 0.8.
    if (!(y >= 0.0 && y <= kTableSize)) throw Exception("dng_1d_table::Interpolate parameter out of range");
    const int index = int(y);
    const double fract = y - index;
    return values_[size_t(index)] * (1.0 - fract) + values_[size_t(index) + 1] * fract;
}

double SRGBEncodeFunction::evaluate(double x) const {
    if (x <= 0.0031308) return x * 12.92;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double SRGBEncodeFunction::evaluateInverse(double y) const { return SRGBDecodeFunction().evaluate(y); }

double SRGBDecodeFunction::evaluate(double x) const {
    // The threshold is the encoded value of the encoder's own threshold, about 0.04045, so both
    // directions change branch at the same point.
    if (x <= 0.0031308 * 12.92) return x / 12.92;
    return std::pow((x + 0.055) / 1.055, 2.4);
}

double SRGBDecodeFunction::evaluateInverse(double y) const { return SRGBEncodeFunction().evaluate(y); }

namespace {

// RGB-to-XYZ of a space given by its primaries, adapted to D50 by Bradford when its white is
// another.
Matrix matrixFromPrimaries(XYCoord r, XYCoord g, XYCoord b, XYCoord white) {
    Matrix p(3, 3);
    const XYCoord prim[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        // Column c is the XYZ of a primary scaled to Y = 1; its true brightness is still unknown
        // here.
        p(0, c) = prim[c].x / prim[c].y;
        p(1, c) = 1.0;
        p(2, c) = (1.0 - prim[c].x - prim[c].y) / prim[c].y;
    }
    const Vector w = xyToXYZVector(white);
    // Solves for the brightness of each primary so that equal RGB of 1 adds up to the white.
    const Vector s = invert(p) * w;
    Matrix m(3, 3);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m(row, c) = p(row, c) * s[c];
    // The exact comparison works because a D50 space passes kD50 itself; its matrix then skips a
    // needless adaptation.
    if (white.x != kD50.x || white.y != kD50.y) m = mapWhiteMatrix(white, kD50) * m;
    return m;
}

class SpaceSRGB final : public ColorSpace {
public:
    SpaceSRGB() {
        toPCS_ = matrixFromPrimaries({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290});
        fromPCS_ = invert(toPCS_);
    }
    const Function1D& gammaFunction() const override { return gamma_; }

private:
    SRGBEncodeFunction gamma_;
};

// ROMM RGB: white D50.
class SpaceProPhoto final : public ColorSpace {
public:
    SpaceProPhoto() {
        toPCS_ = matrixFromPrimaries({0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, kD50);
        fromPCS_ = invert(toPCS_);
    }
    const Function1D& gammaFunction() const override { return gamma_; }

private:
    // ROMM's encoding: linear toe below 1/512, then the 1.8 power.
    class RommGamma final : public Function1D {
    public:
        double evaluate(double x) const override {
            // The pieces meet at 1/512: 16/512 is 1/32, and 2^(-9/1.8) is 2^-5, also 1/32.
            if (x < 1.0 / 512.0) return x * 16.0;
            return std::pow(x, 1.0 / 1.8);
        }
    } gamma_;
};

}  // namespace

const ColorSpace& spaceSRGB() {
    static const SpaceSRGB space;
    return space;
}

const ColorSpace& spaceProPhoto() {
    static const SpaceProPhoto space;
    return space;
}

void mapEncodingFunctions(uint32_t encoding, std::unique_ptr<Function1D>& encode, std::unique_ptr<Function1D>& decode) {
    // Both pointers are cleared first, so functions from an earlier call do not survive an
    // encoding that has none.
    encode.reset();
    decode.reset();
    if (encoding == 1) {
        encode = std::make_unique<SRGBEncodeFunction>();
        decode = std::make_unique<SRGBDecodeFunction>();
    }
}

}  // namespace dng
