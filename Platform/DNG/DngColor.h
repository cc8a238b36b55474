#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Platform/DNG/DngMatrix.h>

namespace dng {

struct XYCoord {
    double x = 0.0;
    double y = 0.0;
};

// The white of the profile connection space, D50, as the DNG model states it.
constexpr XYCoord kD50{0.3457, 0.3585};

Vector xyToXYZVector(const XYCoord& xy);   // Y = 1, x and y pinned as xyToXYZ does
XYCoord xyzToXY(const Vector& XYZ);        // D50 when X + Y + Z <= 0
Vector pcsToXYZ();                         // XYZ of D50 with Y = 1

// Colour temperature of an EXIF light-source code (the calibration illuminants of a camera
// profile); 0 for a code that names no light of known temperature.
double illuminantToTemperature(uint32_t lightSource);

// Scales each row of a forward matrix so that the all-ones camera vector maps to D50; an empty
// matrix stays empty.
Matrix normalizeForwardMatrix(const Matrix& m);

// Bradford adaptation from white `from` to white `to`, both with Y = 1; each cone ratio is
// limited to [0.1, 10].
Matrix mapWhiteMatrix(const XYCoord& from, const XYCoord& to);

// A one-dimensional function on [0, 1] as the DNG model uses them for tone and encodings.
class Function1D {
public:
    virtual ~Function1D() = default;
    virtual double evaluate(double x) const = 0;
    // x such that evaluate(x) = y, for a function that rises monotonically on [0, 1]; bisection
    // to double precision, clamped to [0, 1].
    virtual double evaluateInverse(double y) const;
};

class IdentityFunction final : public Function1D {
public:
    double evaluate(double x) const override { return x; }
    double evaluateInverse(double y) const override { return y; }
};

// The exposure tone of a negative exposure e: slope 2^e up to two stops below white, then the
// quadratic that meets that line with the same value and slope and still maps 1 to 1. For e >= 0
// it is the identity.
class ExposureToneFunction final : public Function1D {
public:
    explicit ExposureToneFunction(double exposure);
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    bool isIdentity() const { return identity_; }

private:
    bool identity_ = true;
    double slope_ = 1.0, a_ = 0.0, b_ = 0.0, c_ = 0.0;
};

// Natural cubic spline through points with strictly increasing x; flat outside the first and
// last point. Two points give the straight line.
class SplineSolver final : public Function1D {
public:
    void add(double x, double y);
    void solve();  // throws for fewer than two points or x not strictly increasing
    double evaluate(double x) const override;

private:
    std::vector<double> x_, y_, s_;
};

// Monotone piecewise-cubic Hermite interpolation (Fritsch and Carlson): never overshoots its
// points, so a rising set of points gives a rising curve.
class MonotoneSpline final : public Function1D {
public:
    MonotoneSpline(std::vector<double> x, std::vector<double> y);
    double evaluate(double x) const override;
    // The x of value y on a rising spline: its segment's cubic solved by Newton's steps kept
    // inside the segment, a few units in the last place from the exact root (bisection over the
    // whole range spends fifty evaluations). Clamped to the end points outside their values.
    double inverse(double y) const;

private:
    std::vector<double> x_, y_, m_;
};

// The default camera-raw tone curve that a profile without a tone curve of its own gets: a
// smooth, rising S-curve with f(0) = 0 and f(1) = 1 (see the source for its construction).
const Function1D& defaultToneCurve();

// The default tone curve's inverse from its parts' inverses (the sRGB curves in closed form and
// the spline's segment solved), within about 1e-14 of the exact inverse on (0, 1): a close
// estimate of its evaluateInverse for three powers instead of a hundred.
double defaultToneCurveInverseEstimate(double y);

// g(f(x)).
class ConcatenateFunction final : public Function1D {
public:
    ConcatenateFunction(const Function1D& first, const Function1D& second) : f_(first), g_(second) {}
    double evaluate(double x) const override { return g_.evaluate(f_.evaluate(x)); }
    double evaluateInverse(double y) const override { return f_.evaluateInverse(g_.evaluateInverse(y)); }

private:
    const Function1D& f_;
    const Function1D& g_;
};

// A function tabulated at 4096 + 1 equidistant points of [0, 1], read by linear interpolation.
class Table1D {
public:
    static constexpr int kTableSize = 4096;
    explicit Table1D(const Function1D& f);
    // Throws for x outside [0, 1].
    double interpolate(double x) const;

private:
    std::vector<double> values_;
};

// RGB spaces over the D50 connection space.
class ColorSpace {
public:
    virtual ~ColorSpace() = default;
    const Matrix& matrixToPCS() const { return toPCS_; }
    const Matrix& matrixFromPCS() const { return fromPCS_; }
    // The space's encoding (its gamma), linear to encoded.
    virtual const Function1D& gammaFunction() const = 0;

protected:
    Matrix toPCS_, fromPCS_;
};

class SRGBEncodeFunction final : public Function1D {
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
};

class SRGBDecodeFunction final : public Function1D {
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
};

const ColorSpace& spaceSRGB();
const ColorSpace& spaceProPhoto();

// Encoding tables of hue/sat maps and look tables: encoding 1 (sRGB) gives the sRGB encode and
// decode functions; 0 (linear) and unknown encodings give none (null).
void mapEncodingFunctions(uint32_t encoding, std::unique_ptr<Function1D>& encode, std::unique_ptr<Function1D>& decode);

}  // namespace dng
