/*
 * Exercises CTcorrectionApply with two buffers: a reference that is measured for its colour
 * temperature and a separate run of pixels that is corrected in place. The returned bool tells
 * whether a correction was due, and false goes with untouched pixels. The last test covers the
 * averaging and chromaticity helpers on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vexa/imaging/ColorConversions.h"
#include "vexa/imaging/WhiteBalance.h"
#include "vexa/camera_profiles/ColorTemperatureCorrection.h"

namespace {

using Pixel = vexa::PixelRGB<float>;

// An sRGB-encoded reference pixel whose chromaticity is that of a black body at `kelvin`.
Pixel referenceAt(float kelvin) {
    float X, Y, Z;
    // One common factor of 0.5 on X, Y and Z lowers the brightness and keeps the chromaticity.
    zaze_temperature_to_XYZ(kelvin, &X, &Y, &Z);
    float r, g, b;
    Xyz2Rgb(&r, &g, &b, X * 0.5f, Y * 0.5f, Z * 0.5f);
    return {r, g, b};
}

TEST(ColorTemperatureCorrection, InsideTheWindowLeavesPixelsAlone) {
    for (float kelvin : {5200.0f, 6500.0f, 8500.0f}) {
        const std::vector<Pixel> reference(64, referenceAt(kelvin));
        std::vector<Pixel> pixels(16, Pixel{0.2f, 0.4f, 0.6f});
        EXPECT_FALSE(vexa::CTcorrectionApply(pixels.data(), pixels.size(), reference.data(), reference.size())) << kelvin;
        EXPECT_EQ(pixels[3], (Pixel{0.2f, 0.4f, 0.6f}));
    }
}

TEST(ColorTemperatureCorrection, ACastIsCorrected) {
    const std::vector<Pixel> reference(64, referenceAt(3000.0f));
    std::vector<Pixel> pixels(16, Pixel{0.5f, 0.4f, 0.3f});
    EXPECT_TRUE(vexa::CTcorrectionApply(pixels.data(), pixels.size(), reference.data(), reference.size()));
    EXPECT_NE(pixels[0], (Pixel{0.5f, 0.4f, 0.3f}));
    // The result follows the reference, so a null pixel pointer with a count of 0 still gives
    // true.
    EXPECT_TRUE(vexa::CTcorrectionApply(nullptr, 0, reference.data(), reference.size()));  // nothing to touch
}

TEST(ColorTemperatureCorrection, NoMeasurablePixelStopsWithFalse) {
    const std::vector<Pixel> dark(64, Pixel{0.01f, 0.01f, 0.01f});
    std::vector<Pixel> pixels(4, Pixel{0.5f, 0.4f, 0.3f});
    EXPECT_FALSE(vexa::CTcorrectionApply(pixels.data(), pixels.size(), dark.data(), dark.size()));
    // A count of 0 must end like a reference that is too dark, with no average to work from.
    EXPECT_FALSE(vexa::CTcorrectionApply(pixels.data(), pixels.size(), dark.data(), 0));
    EXPECT_EQ(pixels[0], (Pixel{0.5f, 0.4f, 0.3f}));
}

TEST(ColorTemperatureCorrection, RobustMeanRejectsOutliers) {
    std::vector<int> include(10, 1);
    std::vector<float> values(10, 0.35f);
    // A plain mean would be (9 * 0.35 + 50) / 10 = 5.315. The flags are output as well as input:
    // the rejected value's flag is cleared.
    values[9] = 50.0f;
    const float mean = vexa::getAverageCoord(include, values);
    EXPECT_NEAR(mean, 0.35f, 1e-6f);
    EXPECT_EQ(include[9], 0);
    std::vector<int> none(3, 0);
    EXPECT_TRUE(std::isnan(vexa::getAverageCoord(none, {0, 0, 0})));
    float xs, ys;
    // x = X / (X + Y + Z) = 1 / 4.
    vexa::XYZ2XsYs(1, 1, 2, xs, ys);
    EXPECT_FLOAT_EQ(xs, 0.25f);
    EXPECT_FLOAT_EQ(ys, 0.25f);
}

}  // namespace
