/*
 * Measures the colour temperature of a reference image from the mean XYZ of its brighter pixels
 * and, when that lies outside a fixed window, applies one set of white-balance gains to another
 * image. CTcorrectionApply drives the work: it marks the usable pixels, averages X, Y and Z
 * separately through getAverageCoord, then turns the means into chromaticity, temperature and
 * gains. The checks that can return false come before the first write to the pixels.
 */
#include "vexa/camera_profiles/ColorTemperatureCorrection.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/WhiteBalance.h>

namespace vexa {

float getAverageCoord(std::vector<int>& include, std::vector<float> values) {
    float threshold = 1.0f;
    // The sum runs over excluded entries too, so a value whose include flag is 0 must itself be 0.
    // Values {1, 1, 1, 1, 20} give mean 4.8 and limit 14.4, which drops the 20; the next pass has
    // mean 1, drops nothing and returns 1.
    for (;;) {
        const float count = float(std::accumulate(include.begin(), include.end(), 0LL));
        // With nothing left to average there is no mean to settle on.
        if (!(count > 0.0f)) return std::numeric_limits<float>::quiet_NaN();
        const float sum = std::accumulate(values.begin(), values.end(), 0.0f);
        const float mean = sum / count;
        const float t = 3.0f * mean;
        const float d = std::fabs(t - threshold);
        threshold = t;
        if (double(d) <= 0.1) return mean;
        std::atomic<bool> rejected{false};
        forEachPixel(int(include.size()), 1, [&](size_t i) {
            if (values[i] > t) {
                include[i] = 0;
                values[i] = 0.0f;
                rejected.store(true, std::memory_order_relaxed);
            }
        });
        // An infinite mean rejects nothing and would never settle.
        if (!rejected.load()) return mean;
    }
}

void XYZ2XsYs(float X, float Y, float Z, float& xs, float& ys) {
    const float s = 1.0f / ((Y + X) + Z);
    xs = X * s;
    ys = s * Y;
}

void XsYs2UsVs(float, float, float&, float&) {}

bool CTcorrectionApply(PixelRGB<float>* pixels, unsigned long n, const PixelRGB<float>* reference, unsigned long m) {
    if (!reference || m == 0) return false;
    std::vector<int> include(m, 0);
    std::vector<float> X(m, 0.0f), Y(m, 0.0f), Z(m, 0.0f);
    forEachPixel(int(m), 1, [&](size_t i) {
        float x, y, z;
        Rgb2Xyz(&x, &y, &z, reference[i].r, reference[i].g, reference[i].b);
        if (y > 0.05f) {
            include[i] = 1;
            X[i] = x;
            Y[i] = y;
            Z[i] = z;
        }
    });
    std::vector<int> work = include;
    // Averaging clears flags in the list it is given, so Y and Z start again from the full
    // selection; an outlier in X does not remove that pixel from the other two means.
    const float mx = getAverageCoord(work, X);
    work = include;
    const float my = getAverageCoord(work, Y);
    work = include;
    const float mz = getAverageCoord(work, Z);
    if (!std::isfinite(mx) || !std::isfinite(my) || !std::isfinite(mz)) return false;
    const float s = 1.0f / (my + mx + mz);
    const float x = mx * s, y = s * my;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    float temperature = 0.0f, tint = 0.0f;
    zaze_temperature_tint_from_xy(x, y, &temperature, &tint);
    // The sign is kept while the size is limited: a tint of -12 becomes -5.
    if (std::fabs(tint) > 5.0f) tint = std::copysign(5.0f, tint);
    if (temperature >= 5000.0f && temperature <= 9000.0f) return false;
    float kR = 1.0f, kG = 1.0f, kB = 1.0f;
    zaze_get_wb_coefficients(temperature, tint, 6500.0f, 0.0f, &kR, &kG, &kB);
    if (n > 0 && pixels)
        forEachPixel(int(n), 1, [&](size_t i) { zaze_apply_wb_coefficients(&pixels[i].r, &pixels[i].g, &pixels[i].b, kR, kG, kB); });
    return true;
}

}  // namespace vexa
