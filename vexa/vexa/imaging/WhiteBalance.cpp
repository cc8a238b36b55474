/*
 * Converts temperature and tint to white points, turns pairs of whites into three cone-response
 * multipliers, and applies those to pixels. The picker runs this chain backwards by search: it
 * scores candidate whites by how far the corrected pixel is from grey, settling temperature first
 * and tint second. Both picker entry points share that search and differ only in how a candidate
 * is rendered.
 */
#include <vexa/imaging/WhiteBalance.h>

#include <algorithm>
#include <cmath>

#include <Platform/DNG/DngTemperature.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/ColorConversions.h>

namespace {

// Cone responses of the white of (temperature, tint), none negative.
void whiteLms(float temperature, float tint, float& L, float& M, float& S) {
    float x, y;
    zaze_temperature_tint_to_xy(temperature, tint, &x, &y);
    // Chromaticity to XYZ at Y = 1, so whites are compared at equal luminance.
    const float X = x / y, Z = (1.0f - x - y) / y;
    Xyz2Cat02lms(&L, &M, &S, X, 1.0f, Z);
    L = std::max(L, 0.0f);
    M = std::max(M, 0.0f);
    S = std::max(S, 0.0f);
}

// NaN is tested first because std::clamp would pass it through. A 0/0 ratio therefore becomes 1
// (no change), while a positive response over 0 is infinite and becomes 10.
float clampCoefficient(float c) { return std::isnan(c) ? 1.0f : std::clamp(c, 0.1f, 10.0f); }

// Summed squared distance of the channels from their own luma: near zero for a grey of any
// brightness, so only the colour cast is scored.
float neutralError(float r, float g, float b) {
    const float y = vexa::luma(r, g, b);
    return (r - y) * (r - y) + (g - y) * (g - y) + (b - y) * (b - y);
}

// Bisection for the temperature (tint 0) and a scan of tints; `error` scores a candidate.
// The bisection is bounded by its step count, so a non-finite error still ends it.
template <typename Error>
void pickNeutral(float* temperature, float* tint, Error&& error) {
    // The bracket of 23000 K is halved until it is at most 1 K wide, which takes 15 steps.
    float low = 2000.0f, high = 25000.0f, mid = low;
    for (int step = 0; step < 64 && high - low > 1.0f; ++step) {
        mid = (high + low) * 0.5f;
        // The error one kelvin higher tells the slope: rising means the minimum lies below mid.
        // This relies on the error having a single valley over the range. A NaN compares false and
        // moves the search upwards.
        if (error(mid, 0.0f) < error(mid + 1.0f, 0.0f)) high = mid;
        else low = mid;
    }
    *temperature = mid;
    *tint = 0.0f;
    float best = 0.0f, bestError = 0.0f;
    bool first = true;
    for (int k = 0; k < 400; ++k) {
        // Tints run from -100 to 99.5 in steps of 0.5 with the temperature held at mid; on equal
        // errors the lower tint stays.
        const float t = -100.0f + 0.5f * float(k);
        const float e = error(mid, t);
        if (first || e < bestError) { best = t; bestError = e; first = false; }
    }
    *tint = best;
}

}  // namespace

extern "C" {

// x is a cubic in 1/T and y a cubic in that x. Both change coefficients at 4000 K, y also at 2222
// K.
bool zaze_temperature_to_xy(float temperature, float* x, float* y) {
    const float T = temperature, T2 = T * T, T3 = T2 * T;
    float xs;
    if (T < 4000.0f)
        xs = float(877.6956 / T + 0.17991 - 234358.9 / T2 - 2.661239e8 / T3);
    else
        xs = float(222.6347 / T + 0.24039 + 2107037.9 / T2 - double(3.0258468e9f / T3));
    const double xd = xs;
    double a3, a2, a1, a0;
    if (T < 2222.0f) { a3 = -1.1063814; a2 = -1.3481102; a1 = 2.18555832; a0 = -0.20219683; }
    else if (T < 4000.0f) { a3 = -0.9549476; a2 = -1.37418593; a1 = 2.09137015; a0 = -0.16748867; }
    else { a3 = 3.081758; a2 = -5.8733867; a1 = 3.75112997; a0 = -0.37001483; }
    *x = xs;
    *y = float(((a3 * xd + a2) * xd + a1) * xd + a0);
    return true;
}

void zaze_temperature_to_uv1960(float temperature, float* u, float* v) {
    const double T = temperature;
    *u = float((0.860117757 + 1.54118254e-4 * T + 1.28641212e-7 * T * T) / (1 + 8.42420235e-4 * T + 7.08145163e-7 * T * T));
    *v = float((0.317398726 + 4.22806245e-5 * T + 4.20481691e-8 * T * T) / (1 - 2.89741816e-5 * T + 1.61456053e-7 * T * T));
}

void zaze_temperature_to_XYZ(float temperature, float* X, float* Y, float* Z) {
    float x, y;
    zaze_temperature_to_xy(temperature, &x, &y);
    double dx, dy, dz;
    dng::xyToXYZ(x, y, dx, dy, dz);
    *X = float(dx);
    *Y = float(dy);
    *Z = float(dz);
}

void zaze_temperature_tint_from_xy(float x, float y, float* temperature, float* tint) {
    double t, n;
    dng::temperatureTintFromXY(x, y, t, n);
    *temperature = float(t);
    *tint = float(n);
}

void zaze_temperature_tint_to_xy(float temperature, float tint, float* x, float* y) {
    double dx, dy;
    dng::xyFromTemperatureTint(temperature, tint, dx, dy);
    *x = float(dx);
    *y = float(dy);
}

float zaze_map_tint_percents(float tint, bool) { return tint; }

// Each multiplier is the target white's response over the source white's, so a response of 0.5 at
// the source and 0.75 at the target gives 1.5.
void zaze_get_wb_coefficients(float sourceTemperature, float sourceTint, float targetTemperature, float targetTint,
                              float* cL, float* cM, float* cS) {
    float tl, tm, ts, sl, sm, ss;
    whiteLms(targetTemperature, targetTint, tl, tm, ts);
    whiteLms(sourceTemperature, sourceTint, sl, sm, ss);
    *cL = clampCoefficient(tl / sl);
    *cM = clampCoefficient(tm / sm);
    *cS = clampCoefficient(ts / ss);
}

// The same ratio with a target response of 1 in each cone.
void zaze_get_wb_coefficients_single(float temperature, float tint, float* cL, float* cM, float* cS) {
    float l, m, s;
    whiteLms(temperature, tint, l, m, s);
    *cL = clampCoefficient(1.0f / l);
    *cM = clampCoefficient(1.0f / m);
    *cS = clampCoefficient(1.0f / s);
}

void zaze_apply_wb_coefficients(float* r, float* g, float* b, float cL, float cM, float cS) {
    float x, y, z, l, m, s;
    Rgb2Xyz_ProPhoto(&x, &y, &z, *r, *g, *b);
    Xyz2Cat02lms(&l, &m, &s, x, y, z);
    // Negative responses are cut to 0 before scaling, so a colour that has one changes even when
    // the multipliers are all 1.
    l = std::max(l, 0.0f) * cL;
    m = std::max(m, 0.0f) * cM;
    s = std::max(s, 0.0f) * cS;
    Cat02lms2Xyz(&x, &y, &z, l, m, s);
    Xyz2Rgb_ProPhoto(r, g, b, x, y, z);
}

void zaze_temperature_tint_for_picked_point(float r, float g, float b, float* temperature, float* tint,
                                            float referenceTemperature, float referenceTint) {
    pickNeutral(temperature, tint, [&](float t, float n) {
        float cl, cm, cs;
        // The candidate is the source and the reference the target: the result is the light under
        // which the picked colour would have been grey.
        zaze_get_wb_coefficients(t, n, referenceTemperature, referenceTint, &cl, &cm, &cs);
        float R = r, G = g, B = b;
        zaze_apply_wb_coefficients(&R, &G, &B, cl, cm, cs);
        return neutralError(R, G, B);
    });
}

}  // extern "C"

void zaze_temperature_tint_for_picked_point_ext(float r, float g, float b, float* temperature, float* tint,
                                                std::function<void(float&, float&, float&, float, float)> render) {
    if (!render) throw std::bad_function_call();
    pickNeutral(temperature, tint, [&](float t, float n) {
        // Fresh copies for each candidate, since render overwrites its pixel; it is called about
        // 430 times per pick. If it throws during the tint scan, temperature is already written
        // and tint is 0.
        float R = r, G = g, B = b;
        render(R, G, B, t, n);
        return neutralError(R, G, B);
    });
}
