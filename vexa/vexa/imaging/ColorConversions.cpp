/*
 * Converts one pixel at a time between RGB and other colour spaces, and picks such conversions
 * from a text description. The video spaces are weighted sums of the RGB values as given, the hue
 * spaces work from component extremes or an angle, and the rest pass through XYZ with table
 * curves. GetColorTransform turns both names into numbers and searches a table of function pairs
 * for one step, or two that share a space; ApplyColorTransform runs the result. Inputs are taken
 * by value, so an output pointer may refer to a variable that supplied an input.
 */
#include <vexa/imaging/ColorConversions.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/HueSector.h>
#include <vexa/imaging/LibraryCurves.h>

namespace {

// White points scaled to Y = 1. The numeric offsets in Xyz2Luv and Luv2Xyz are worked out from
// kD50, so a change here has to be carried over to them.
constexpr float kD50[3] = {0.9642956f, 1.0f, 0.8251046f};
constexpr float kD65[3] = {0.950456f, 1.0f, 1.088754f};
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

using M3 = float[3][3];

void mul(const M3& m, float a, float b, float c, float& x, float& y, float& z) {
    x = m[0][0] * a + m[0][1] * b + m[0][2] * c;
    y = m[1][0] * a + m[1][1] * b + m[1][2] * c;
    z = m[2][0] * a + m[2][1] * b + m[2][2] * c;
}

// Each row adds up to the XYZ of RGB white (1, 1, 1): about (0.9505, 1.0, 1.0890), next to kD65.
constexpr M3 kSrgbToXyz = {{0.4123956f, 0.35758343f, 0.18049265f},
                           {0.21258622f, 0.7151703f, 0.0722005f},
                           {0.019297216f, 0.11918387f, 0.95049715f}};
// Rounded to four decimals, so RGB taken to XYZ and back returns close to its start, not bit for
// bit.
constexpr M3 kXyzToSrgb = {{3.2406f, -1.5372f, -0.4986f}, {-0.9689f, 1.8758f, 0.0415f}, {0.0557f, -0.2040f, 1.0570f}};
// The rows add up to about (0.9642, 1.0, 0.8252), so white here lies next to kD50, unlike in
// kSrgbToXyz.
constexpr M3 kProPhotoToXyz = {{0.7976749f, 0.1351917f, 0.0313534f}, {0.2880402f, 0.7118741f, 0.0000857f}, {0.0f, 0.0f, 0.82521f}};
constexpr M3 kXyzToProPhoto = {{1.3459433f, -0.2556075f, -0.0511118f}, {-0.5445989f, 1.5081673f, 0.0205351f}, {0.0f, 0.0f, 1.2118129f}};
// Every row adds up to 1, so X = Y = Z gives three equal responses; the rows of kCat02Inv do the
// same within rounding.
constexpr M3 kCat02 = {{0.7328f, 0.4296f, -0.1624f}, {-0.7036f, 1.6975f, 0.0061f}, {0.0030f, 0.0136f, 0.9834f}};
constexpr M3 kCat02Inv = {{1.0961238f, -0.278869f, 0.18274517f},
                          {0.45436904f, 0.47353315f, 0.0720978f},
                          {-0.009627609f, -0.0056980313f, 1.0153257f}};

void decodedTimes(const M3& m, float* x, float* y, float* z, float r, float g, float b) {
    const auto& dec = zaze::srgbDecodeCurve();
    mul(m, dec(r), dec(g), dec(b), *x, *y, *z);
}

// Linear result lifted so that no component is negative, then sRGB-encoded.
void liftAndEncode(float* r, float* g, float* b, float lr, float lg, float lb) {
    const float lo = std::min({lr, lg, lb});
    // One shift for all three keeps the differences between the channels: (-0.1, 0.4, 0.9) becomes
    // (0, 0.5, 1). Raising only the negative channel would change them. It has to come before the
    // encoding, as it is meant for linear values. Nothing limits the top.
    if (lo < 0.0f) { lr -= lo; lg -= lo; lb -= lo; }
    const auto& enc = zaze::srgbEncodeCurve();
    *r = enc(lr);
    *g = enc(lg);
    *b = enc(lb);
}

void timesEncoded(const M3& m, float* r, float* g, float* b, float x, float y, float z) {
    float lr, lg, lb;
    mul(m, x, y, z, lr, lg, lb);
    liftAndEncode(r, g, b, lr, lg, lb);
}

void hueSaturationRange(float r, float g, float b, float& h, float& mx, float& mn) {
    // hueSector counts in sixths of the circle and also fills mx and mn, which the callers need
    // for saturation and for value or lightness.
    h = vexa::hueSector(r, g, b, mx, mn) * 60.0f;
}

// Brings any finite hue into one turn: -30 gives 330 and 750 gives 30. A tiny negative hue such as
// -1e-6 rounds to exactly 360, so users of the result must accept 360 as well.
float wrapHue(float h) { return h - 360.0f * std::floor(h * 0.0027777778f); }

// Sector colour of a wrapped hue for chroma c, second largest x and offset m.
void sectorRgb(float h, float c, float m, float* r, float* g, float* b) {
    // The bracket is a triangle wave over two sectors, 0 at their ends and 1 in the middle. For h
    // = 90 it is 1 - |1.5 - 0 - 1| = 0.5, so x is half the chroma.
    const float x = c * (1.0f - std::fabs(h * 0.016666668f - 2.0f * std::floor(h * 0.008333334f) - 1.0f));
    const float v = c + m, xm = x + m;
    switch (int(std::floor(h * 0.016666668f))) {
    case 0: *r = v; *g = xm; *b = m; break;
    case 1: *r = xm; *g = v; *b = m; break;
    case 2: *r = m; *g = v; *b = xm; break;
    case 3: *r = m; *g = xm; *b = v; break;
    case 4: *r = xm; *g = m; *b = v; break;
    // A hue a few millionths under 360 rounds to the sixth sector here: that is the fifth's end,
    // where x is 0 (the colour of hue 0), not black.
    case 5:
    case 6: *r = v; *g = m; *b = xm; break;
    default: *r = *g = *b = 0.0f; break;
    }
}

float cosd(float deg) { return std::cos(deg * kDegToRad); }

}  // namespace

extern "C" {

// The weights of u and of v each add up to 0, so a grey (r = g = b) has no chroma, and Yuv2Rgb
// then returns y in all three channels. The Ypbpr, Ydbdr and Yiq pairs are built alike, up to
// rounding.
void Rgb2Yuv(float* y, float* u, float* v, float r, float g, float b) {
    *y = vexa::luma(r, g, b);
    *u = -0.147f * r - 0.289f * g + 0.436f * b;
    *v = 0.615f * r - 0.515f * g - 0.100f * b;
}
void Yuv2Rgb(float* r, float* g, float* b, float y, float u, float v) {
    *r = y - 3.945707e-5f * u + 1.139828f * v;
    *g = y - 0.39461017f * u - 0.5805003f * v;
    *b = y + 2.0319996f * u - 0.00048137625f * v;
}
// Takes RGB in 0 to 1 but yields 8-bit style levels: black gives (16, 128, 128) and white (235,
// 128, 128).
void Rgb2Ycbcr(float* y, float* cb, float* cr, float r, float g, float b) {
    *y = 16.0f + 65.481f * r + 128.553f * g + 24.966f * b;
    *cb = 128.0f - 37.797f * r - 74.203f * g + 112.0f * b;
    *cr = 128.0f + 112.0f * r - 93.786f * g - 18.214f * b;
}
void Ycbcr2Rgb(float* r, float* g, float* b, float Y, float Cb, float Cr) {
    // The factor is 1 / 219, the span from 16 to 235, so luma returns to 0 to 1. The chroma
    // weights further down contain the matching scale, which is why cb and cr are only centred
    // here.
    const float y = (Y - 16.0f) * 0.00456621f, cb = Cb - 128.0f, cr = Cr - 128.0f;
    *r = y + 1.18088e-9f * cb + 0.006258929f * cr;
    *g = y - 0.0015363237f * cb - 0.003188111f * cr;
    *b = y + 0.007910716f * cb + 1.1977497e-8f * cr;
}
void Rgb2Ypbpr(float* y, float* pb, float* pr, float r, float g, float b) {
    *y = vexa::luma(r, g, b);
    *pb = -0.1687367f * r - 0.331264f * g + 0.5f * b;
    *pr = 0.5f * r - 0.418688f * g - 0.081312f * b;
}
void Ypbpr2Rgb(float* r, float* g, float* b, float y, float pb, float pr) {
    *r = y - 1.2188942e-6f * pb + 1.4019996f * pr;
    *g = 0.99999976f * y - 0.34413567f * pb - 0.7141365f * pr;
    *b = 1.0000012f * y + 1.7720001f * pb + 2.1453384e-6f * pr;
}
void Rgb2Jpegycbcr(float* y, float* cb, float* cr, float r, float g, float b) {
    // Ypbpr chroma lies in -0.5 to 0.5 for RGB in 0 to 1; adding 0.5 afterwards moves it to 0 to
    // 1. Jpegycbcr2Rgb has to take the same 0.5 off before it converts.
    Rgb2Ypbpr(y, cb, cr, r, g, b);
    *cb += 0.5f;
    *cr += 0.5f;
}
void Jpegycbcr2Rgb(float* r, float* g, float* b, float y, float cb, float cr) { Ypbpr2Rgb(r, g, b, y, cb - 0.5f, cr - 0.5f); }
void Rgb2Ydbdr(float* y, float* db, float* dr, float r, float g, float b) {
    *y = vexa::luma(r, g, b);
    *db = -0.45f * r - 0.883f * g + 1.333f * b;
    *dr = -1.333f * r + 1.116f * g + 0.217f * b;
}
void Ydbdr2Rgb(float* r, float* g, float* b, float y, float db, float dr) {
    *r = y + 9.2303715e-5f * db - 0.52591264f * dr;
    *g = y - 0.1291329f * db + 0.26789933f * dr;
    *b = y + 0.66467905f * db - 7.9202546e-5f * dr;
}
void Rgb2Yiq(float* y, float* i, float* q, float r, float g, float b) {
    *y = vexa::luma(r, g, b);
    *i = 0.595716f * r - 0.274453f * g - 0.321263f * b;
    *q = 0.211456f * r - 0.522591f * g + 0.311135f * b;
}
void Yiq2Rgb(float* r, float* g, float* b, float y, float i, float q) {
    *r = y + 0.9562957f * i + 0.6210244f * q;
    *g = y - 0.27212209f * i - 0.6473806f * q;
    *b = y - 1.106989f * i + 1.704615f * q;
}

void Rgb2Hsv(float* h, float* s, float* v, float r, float g, float b) {
    float mx, mn;
    // The hue goes straight into the output. The test on mx - mn further down gives greys
    // saturation 0 and keeps black from dividing 0 by 0.
    hueSaturationRange(r, g, b, *h, mx, mn);
    *v = mx;
    *s = mx - mn > 0.0f ? (mx - mn) / mx : 0.0f;
}
void Hsv2Rgb(float* r, float* g, float* b, float h, float s, float v) {
    const float c = s * v;
    // m = v - c is the smallest channel. For h = 210, s = 0.75, v = 0.8: c = 0.6, m = 0.2 and x =
    // 0.3, so sector 3 gives (0.2, 0.5, 0.8).
    sectorRgb(wrapHue(h), c, v - c, r, g, b);
}
void Rgb2Hsl(float* h, float* s, float* l, float r, float g, float b) {
    float mx, mn;
    hueSaturationRange(r, g, b, *h, mx, mn);
    const float c = mx - mn;
    *l = (mx + mn) * 0.5f;
    *s = c > 0.0f ? (*l <= 0.5f ? c / (2.0f * *l) : c / (2.0f - 2.0f * *l)) : 0.0f;
}
void Hsl2Rgb(float* r, float* g, float* b, float h, float s, float l) {
    // Undoes the two saturation formulas of Rgb2Hsl, so the split at 0.5 must be the same in both.
    // (0.1, 0.2, 0.3) has l = 0.2 and s = 0.2 / 0.4 = 0.5; here c returns as 0.5 * 0.4 = 0.2 and
    // the offset as 0.2 - 0.1 = 0.1.
    const float c = l <= 0.5f ? s * (2.0f * l) : s * (2.0f - 2.0f * l);
    sectorRgb(wrapHue(h), c, l - c * 0.5f, r, g, b);
}
void Rgb2Hsi(float* h, float* s, float* i, float r, float g, float b) {
    *i = (r + g + b) * 0.33333334f;
    // Black, a negative sum and a NaN sum all fail this test and get hue and saturation 0, which
    // keeps the division by the intensity away from 0.
    if (*i > 0.0f) {
        // A negative component pushes this above 1, hence the clamp. Three infinite components
        // make it NaN, which is turned into 0 because clamp would let NaN through.
        const float sat = 1.0f - std::min({r, g, b}) / *i;
        *s = std::isnan(sat) ? 0.0f : std::clamp(sat, 0.0f, 1.0f);
        // The angle of the colour around the grey axis, with red at 0. Pure green gives
        // atan2(0.866, -0.5) = 120 degrees; pure blue gives -120, which the next step lifts to
        // 240.
        float hue = std::atan2(0.8660254f * (g - b), 0.5f * (2.0f * r - g - b)) * kRadToDeg;
        if (!(hue >= 0.0f)) hue += 360.0f;
        *h = hue;
    } else {
        *h = *s = 0.0f;
    }
}
void Hsi2Rgb(float* r, float* g, float* b, float h, float s, float i) {
    // Each third of the circle sets its smallest channel to i * (1 - s), a second by the cosine
    // ratio, and the last from r + g + b = 3i, so that one must be computed last. The divisor's
    // angle stays within -60 to 60 degrees, so its cosine is at least about 0.5. Without the wrap,
    // other hues could divide by 0. A hue rounded to 360 gives the colour of hue 0.
    h = wrapHue(h);
    if (h < 120.0f) {
        *b = i * (1.0f - s);
        *r = i * (1.0f + s * cosd(h) / cosd(60.0f - h));
        *g = 3.0f * i - *r - *b;
    } else if (h < 240.0f) {
        *r = i * (1.0f - s);
        *g = i * (1.0f + s * cosd(h - 120.0f) / cosd(180.0f - h));
        *b = 3.0f * i - *r - *g;
    } else {
        *g = i * (1.0f - s);
        *b = i * (1.0f + s * cosd(h - 240.0f) / cosd(300.0f - h));
        *r = 3.0f * i - *g - *b;
    }
}
void Rgb2sat(float* s, float r, float g, float b) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    *s = mx - mn > 0.0f ? (mx - mn) / mx : 0.0f;
}
void Rgb2sl(float* s, float* l, float r, float g, float b) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    *l = std::clamp((mx + mn) * 0.5f, 0.0f, 1.0f);
    // Lightness was clamped, unlike in Rgb2Hsl, so d can reach 0 while the channels still differ.
    // The 1e-7 in numerator and denominator keeps that quotient finite, though it can be very
    // large.
    const float d = *l <= 0.5f ? 2.0f * *l : 2.0f - 2.0f * *l;
    *s = mx - mn > 0.0f ? (mx - mn + 1e-7f) / (d + 1e-7f) : 0.0f;
}

void Rgb2Xyz(float* x, float* y, float* z, float r, float g, float b) { decodedTimes(kSrgbToXyz, x, y, z, r, g, b); }
void Xyz2Rgb(float* r, float* g, float* b, float x, float y, float z) { timesEncoded(kXyzToSrgb, r, g, b, x, y, z); }
// The ProPhoto functions share the sRGB curve with the plain ones and differ only in the matrix.
void Rgb2Xyz_ProPhoto(float* x, float* y, float* z, float r, float g, float b) { decodedTimes(kProPhotoToXyz, x, y, z, r, g, b); }
void Xyz2Rgb_ProPhoto(float* r, float* g, float* b, float x, float y, float z) { timesEncoded(kXyzToProPhoto, r, g, b, x, y, z); }
void sRgb2ProPhotoRgb(float* r, float* g, float* b, float sr, float sg, float sb) {
    float x, y, z;
    Rgb2Xyz(&x, &y, &z, sr, sg, sb);
    Xyz2Rgb_ProPhoto(r, g, b, x, y, z);
}
void ProPhotoRgb2sRgb(float* r, float* g, float* b, float pr, float pg, float pb) {
    float x, y, z;
    Rgb2Xyz_ProPhoto(&x, &y, &z, pr, pg, pb);
    // Colours outside the sRGB gamut leave the matrix with a negative component, and this call is
    // where they get lifted.
    Xyz2Rgb(r, g, b, x, y, z);
}

// Plain Lab is measured against D50, and Lch is built on it. Both directions have to use the same
// white to undo each other.
void Xyz2Lab(float* L, float* a, float* b, float X, float Y, float Z) { Xyz2LabWithWhitePoint(L, a, b, X, Y, Z, kD50[0], kD50[1], kD50[2]); }
void Lab2Xyz(float* X, float* Y, float* Z, float L, float a, float b) { Lab2XyzWithWhitePoint(X, Y, Z, L, a, b, kD50[0], kD50[1], kD50[2]); }

void Xyz2Luv(float* L, float* u, float* v, float X, float Y, float Z) {
    const float d = X + 15.0f * Y + 3.0f * Z;
    // d is 0 for black, where the chromaticities would otherwise be 0 / 0. The values taken off
    // below are those of kD50: 4 * 0.9643 / 18.4396 = 0.20918 and 9 / 18.4396 = 0.48808.
    const float up = d > 0.0f ? 4.0f * X / d : 0.0f, vp = d > 0.0f ? 9.0f * Y / d : 0.0f;
    *L = 116.0f * zaze::labForwardCurve()(Y) - 16.0f;
    *u = 13.0f * *L * (up - 0.2091792f);
    *v = 13.0f * *L * (vp - 0.48807976f);
}
void Luv2Xyz(float* X, float* Y, float* Z, float L, float u, float v) {
    const float y = zaze::labInverseCurve()((L + 16.0f) * 0.00862069f);
    // After the division u / 13 and v / 13 are offsets from the white's u' and v'. The constants
    // below fold that in: X = Y * 9u' / 4v', where 9 * 0.2091792 = 1.8826. At L = 0 the division
    // is skipped, so black does not turn into NaN.
    if (L != 0.0f) { u /= L; v /= L; }
    *Y = y;
    *X = y * (0.6923077f * u + 1.8826127f) / (0.30769232f * v + 1.952319f);
    *Z = y * ((2.8431156f - 0.05769231f * u) / (0.07692308f * v + 0.48807976f) - 5.0f);
}
void Xyz2Lch(float* L, float* C, float* H, float X, float Y, float Z) {
    float a, b;
    Xyz2Lab(L, &a, &b, X, Y, Z);
    *C = a == 0.0f && b == 0.0f ? 0.0f : std::sqrt(a * a + b * b);
    // atan2 gives -180 to 180, and negative angles move up one turn: a = 0, b = -10 becomes hue
    // 270 with chroma 10.
    float h = std::atan2(b, a) * kRadToDeg;
    if (h < 0.0f) h += 360.0f;
    *H = h;
}
void Lch2Xyz(float* X, float* Y, float* Z, float L, float C, float H) {
    // Cosine and sine repeat every turn, so H needs no wrapping first.
    Lab2Xyz(X, Y, Z, L, C * std::cos(H * kDegToRad), C * std::sin(H * kDegToRad));
}
void Xyz2Cat02lms(float* l, float* m, float* s, float x, float y, float z) { mul(kCat02, x, y, z, *l, *m, *s); }
void Cat02lms2Xyz(float* x, float* y, float* z, float l, float m, float s) { mul(kCat02Inv, l, m, s, *x, *y, *z); }

void Rgb2Lab(float* L, float* a, float* b, float r, float g, float bl) {
    float x, y, z;
    Rgb2Xyz(&x, &y, &z, r, g, bl);
    Xyz2Lab(L, a, b, x, y, z);
}
void Rgb2LabD65(float* L, float* a, float* b, float r, float g, float bl) {
    float x, y, z;
    Rgb2Xyz(&x, &y, &z, r, g, bl);
    // The sRGB matrix puts white next to kD65, so with this white greys come out with a and b near
    // 0.
    Xyz2LabD65(L, a, b, x, y, z);
}
void Rgb2Lab_ProPhoto(float* L, float* a, float* b, float r, float g, float bl) {
    float x, y, z;
    Rgb2Xyz_ProPhoto(&x, &y, &z, r, g, bl);
    Xyz2Lab(L, a, b, x, y, z);
}
void Lab2Rgb(float* r, float* g, float* b, float L, float a, float bl) {
    float x, y, z;
    Lab2Xyz(&x, &y, &z, L, a, bl);
    Xyz2Rgb(r, g, b, x, y, z);
}
void Lab2RgbD65(float* r, float* g, float* b, float L, float a, float bl) {
    float x, y, z;
    Lab2XyzD65(&x, &y, &z, L, a, bl);
    Xyz2Rgb(r, g, b, x, y, z);
}
void Lab2Rgb_ProPhoto(float* r, float* g, float* b, float L, float a, float bl) {
    float x, y, z;
    Lab2Xyz(&x, &y, &z, L, a, bl);
    Xyz2Rgb_ProPhoto(r, g, b, x, y, z);
}
void Rgb2Luv(float* L, float* u, float* v, float r, float g, float b) {
    float x, y, z;
    Rgb2Xyz(&x, &y, &z, r, g, b);
    Xyz2Luv(L, u, v, x, y, z);
}
void Luv2Rgb(float* r, float* g, float* b, float L, float u, float v) {
    float x, y, z;
    Luv2Xyz(&x, &y, &z, L, u, v);
    Xyz2Rgb(r, g, b, x, y, z);
}
void Rgb2Lch(float* L, float* C, float* H, float r, float g, float b) {
    float x, y, z;
    Rgb2Xyz(&x, &y, &z, r, g, b);
    Xyz2Lch(L, C, H, x, y, z);
}
void Lch2Rgb(float* r, float* g, float* b, float L, float C, float H) {
    float x, y, z;
    Lch2Xyz(&x, &y, &z, L, C, H);
    Xyz2Rgb(r, g, b, x, y, z);
}
void Rgb2Cat02lms(float* l, float* m, float* s, float r, float g, float b) {
    float x, y, z;
    Rgb2Xyz(&x, &y, &z, r, g, b);
    Xyz2Cat02lms(l, m, s, x, y, z);
}
void Cat02lms2Rgb(float* r, float* g, float* b, float l, float m, float s) {
    float x, y, z;
    Cat02lms2Xyz(&x, &y, &z, l, m, s);
    Xyz2Rgb(r, g, b, x, y, z);
}

}  // extern "C"

void Xyz2LabWithWhitePoint(float* L, float* a, float* b, float X, float Y, float Z, float Xw, float Yw, float Zw) {
    const auto& f = zaze::labForwardCurve();
    // A colour proportional to the white has three equal ratios, so fx = fy = fz and a = b = 0
    // exactly when the ratios round alike.
    const float fx = f(X * (1.0f / Xw)), fy = f(Y * (1.0f / Yw)), fz = f(Z * (1.0f / Zw));
    *L = 116.0f * fy - 16.0f;
    *a = 500.0f * (fx - fy);
    *b = 200.0f * (fy - fz);
}
void Lab2XyzWithWhitePoint(float* X, float* Y, float* Z, float L, float a, float b, float Xw, float Yw, float Zw) {
    const auto& g = zaze::labInverseCurve();
    // The factors are 1 / 116, 1 / 500 and 1 / 200, reciprocals of those in Xyz2LabWithWhitePoint,
    // and must change with them. L = 50, a = 20, b = -30 gives fy = 0.569, fx = 0.609 and fz =
    // 0.719.
    const float fy = (L + 16.0f) * 0.00862069f, fx = fy + a * 0.002f, fz = fy - b * 0.005f;
    *X = Xw * g(fx);
    *Y = Yw * g(fy);
    *Z = Zw * g(fz);
}
void Xyz2LabD65(float* L, float* a, float* b, float X, float Y, float Z) { Xyz2LabWithWhitePoint(L, a, b, X, Y, Z, kD65[0], kD65[1], kD65[2]); }
void Lab2XyzD65(float* X, float* Y, float* Z, float L, float a, float b) { Lab2XyzWithWhitePoint(X, Y, Z, L, a, b, kD65[0], kD65[1], kD65[2]); }

// --- conversions looked up by name ---------------------------------------------------------

namespace {

// One pair of functions between two spaces, numbered as in spaceOf: forward goes from `from` to
// `to`, backward the other way.
struct Direct {
    int from, to;
    ColorConversionFn forward, backward;
};
// The order matters to the two-step search in GetColorTransform, which takes the first meeting it
// finds. With the XYZ rows for 12 to 15 ahead of their RGB rows, Lab to Luv meets in XYZ and
// avoids the RGB lift and encoding. A new space needs a row from RGB to be reachable from every
// other one.
const Direct kDirect[] = {
    {1, 2, Rgb2Yuv, Yuv2Rgb},        {1, 3, Rgb2Ycbcr, Ycbcr2Rgb},      {1, 4, Rgb2Jpegycbcr, Jpegycbcr2Rgb},
    {1, 5, Rgb2Ypbpr, Ypbpr2Rgb},    {1, 6, Rgb2Ydbdr, Ydbdr2Rgb},      {1, 7, Rgb2Yiq, Yiq2Rgb},
    {1, 8, Rgb2Hsv, Hsv2Rgb},        {1, 9, Rgb2Hsl, Hsl2Rgb},          {1, 10, Rgb2Hsi, Hsi2Rgb},
    {1, 11, Rgb2Xyz, Xyz2Rgb},       {11, 12, Xyz2Lab, Lab2Xyz},        {11, 13, Xyz2Luv, Luv2Xyz},
    {11, 14, Xyz2Lch, Lch2Xyz},      {11, 15, Xyz2Cat02lms, Cat02lms2Xyz}, {1, 12, Rgb2Lab, Lab2Rgb},
    {1, 13, Rgb2Luv, Luv2Rgb},       {1, 14, Rgb2Lch, Lch2Rgb},         {1, 15, Rgb2Cat02lms, Cat02lms2Rgb}};
constexpr int kDirectCount = int(sizeof(kDirect) / sizeof(kDirect[0]));

int spaceOf(const char* name) {
    struct Name { const char* text; int space; };
    // Names must be in lower case, without spaces, '-' or '=', and at most 15 characters long,
    // since the parser delivers them in that form. Several names may share a number.
    static const Name kNames[] = {{"", 1},         {"rgb", 1},         {"yuv", 2},      {"ycbcr", 3},    {"jpegycbcr", 4},
                                  {"ypbpr", 5},    {"ydbdr", 6},       {"yiq", 7},      {"hsv", 8},      {"hsb", 8},
                                  {"hsl", 9},      {"hls", 9},         {"hsi", 10},     {"xyz", 11},     {"ciexyz", 11},
                                  {"lab", 12},     {"cielab", 12},     {"luv", 13},     {"cieluv", 13},  {"lch", 14},
                                  {"cielch", 14},  {"cat02lms", 15},   {"ciecat02lms", 15}};
    for (const Name& n : kNames)
        if (std::strcmp(n.text, name) == 0) return n.space;
    return 0;
}

}  // namespace

extern "C" int GetColorTransform(ColorTransform* transform, const char* description) {
    if (!transform) return 0;
    *transform = ColorTransform{0, nullptr, nullptr};
    if (!description) return 0;
    constexpr size_t kMaxName = 15;
    // The zero fill together with the limit of kMaxName characters leaves a terminator at the end
    // of both names.
    char names[2][kMaxName + 1] = {{0}, {0}};
    size_t len[2] = {0, 0};
    int arrow = 0;  // 0 none, 1 forward, -1 backward
    for (const char* p = description; *p; ++p) {
        const char ch = *p;
        // Skipping '-' and '=' makes "->", "=>" and ">" the same arrow, and lets "cie-lab" read as
        // "cielab".
        if (ch == ' ' || ch == '\t' || ch == '-' || ch == '=') continue;
        // The latest arrow character sets the direction, while all text after the first one
        // belongs to the second name.
        if (ch == '<' || ch == '>') { arrow = ch == '>' ? 1 : -1; continue; }
        const int which = arrow == 0 ? 0 : 1;
        // Excess characters are dropped; a name cut this way has 15 characters, longer than any
        // known one, so it stays unknown. The cast is needed because tolower is undefined for
        // negative char values.
        if (len[which] < kMaxName) names[which][len[which]++] = char(std::tolower(static_cast<unsigned char>(ch)));
    }
    const int a = spaceOf(names[0]), b = spaceOf(names[1]);
    if (a == 0 || b == 0) return 0;
    // "lab <- rgb" gives a = 12, b = 1 and arrow -1, so src = 1 and dst = 12. Without an arrow the
    // text is the destination too.
    const int src = arrow == 1 ? a : b, dst = arrow == 1 ? b : a;
    // Success with the identity set at the top: count stays 0.
    if (src == dst) return 1;
    for (const Direct& d : kDirect) {
        if (d.from == src && d.to == dst) { *transform = {1, d.forward, nullptr}; return 1; }
        if (d.from == dst && d.to == src) { *transform = {1, d.backward, nullptr}; return 1; }
    }
    // No single step fits, so look for two rows with the same `from`: go back to it from src, then
    // on to dst. Row k is the later of the two, which is why it starts at 1 and the inner loops
    // stop before k. For "hsv -> lab" the Lab row from RGB meets the earlier Hsv row, giving
    // Hsv2Rgb and then Rgb2Lab.
    for (int k = 1; k < kDirectCount; ++k) {
        const Direct& s = kDirect[k];
        if (src == s.to) {
            for (int r = 0; r < k; ++r)
                if (kDirect[r].to == dst && kDirect[r].from == s.from) { *transform = {2, s.backward, kDirect[r].forward}; return 1; }
        } else if (dst == s.to) {
            for (int p = 0; p < k; ++p)
                if (kDirect[p].to == src && kDirect[p].from == s.from) { *transform = {2, kDirect[p].backward, s.forward}; return 1; }
        }
    }
    return 0;
}

extern "C" void ApplyColorTransform(ColorTransform t, float* o0, float* o1, float* o2, float i0, float i1, float i2) {
    // A transform whose count and functions do not agree falls through to the copy at the end, as
    // does the one left by a failed GetColorTransform, so the outputs are written in every case.
    if (t.count == 2 && t.first && t.second) {
        float a, b, c;
        t.first(&a, &b, &c, i0, i1, i2);
        t.second(o0, o1, o2, a, b, c);
    } else if (t.count == 1 && t.first) {
        t.first(o0, o1, o2, i0, i1, i2);
    } else {
        *o0 = i0;
        *o1 = i1;
        *o2 = i2;
    }
}
