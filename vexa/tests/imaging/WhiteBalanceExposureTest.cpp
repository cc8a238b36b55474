#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include <Platform/DNG/DngTemperature.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/LibraryCurves.h>
#include <vexa/imaging/WhiteBalance.h>

namespace {

TEST(WhiteBalance, TemperatureToXyBranchLimits) {
    // Reference values from the published spline of the Planckian locus, evaluated by hand.
    auto xOf = [](double T) {
        return T < 4000 ? 877.6956 / T + 0.17991 - 234358.9 / (T * T) - 2.661239e8 / (T * T * T)
                        : 222.6347 / T + 0.24039 + 2107037.9 / (T * T) - 3.0258468e9 / (T * T * T);
    };
    auto yOf = [](double T, double x) {
        if (T < 2222) return -1.1063814 * x * x * x - 1.3481102 * x * x + 2.18555832 * x - 0.20219683;
        if (T < 4000) return -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867;
        return 3.081758 * x * x * x - 5.8733867 * x * x + 3.75112997 * x - 0.37001483;
    };
    for (float T : {1000.0f, 2221.0f, 2222.0f, 3999.0f, 4000.0f, 6500.0f, 40000.0f}) {
        float x, y;
        EXPECT_TRUE(zaze_temperature_to_xy(T, &x, &y));
        EXPECT_NEAR(x, xOf(T), 2e-6) << T;
        EXPECT_NEAR(y, yOf(T, x), 2e-6) << T;
    }
    float X, Y, Z;
    zaze_temperature_to_XYZ(5000.0f, &X, &Y, &Z);
    EXPECT_EQ(Y, 1.0f);
}

TEST(WhiteBalance, RobertsonTemperatureAndTintRoundTrip) {
    struct Case { float T, tint; };
    for (const Case c : {Case{2000, 0}, Case{3200, 10}, Case{5003, 0}, Case{6504, -20}, Case{10000, 35}, Case{20000, 5}}) {
        float x, y, T, tint;
        zaze_temperature_tint_to_xy(c.T, c.tint, &x, &y);
        zaze_temperature_tint_from_xy(x, y, &T, &tint);
        EXPECT_NEAR(T, c.T, c.T * 1e-4f) << c.T;
        EXPECT_NEAR(tint, c.tint, 0.01f) << c.T;
    }
    // Beyond the table's 600-mired end the line at 600 mired is used.
    float x, y;
    zaze_temperature_tint_to_xy(1000.0f, 0.0f, &x, &y);
    float T0, tint0;
    zaze_temperature_tint_from_xy(x, y, &T0, &tint0);
    EXPECT_NEAR(T0, 1e6f / 600.0f, 0.5f);
    // D65 (0.3127, 0.3290) sits near 6504 K, slightly above the locus.
    float T, tint;
    zaze_temperature_tint_from_xy(0.3127f, 0.3290f, &T, &tint);
    EXPECT_NEAR(T, 6504.0f, 10.0f);
    EXPECT_GT(tint, 0.0f);
    // Planckian points from the independent uv approximation have no tint.
    for (float K : {2500.0f, 4000.0f, 7000.0f}) {
        float u, v;
        zaze_temperature_to_uv1960(K, &u, &v);
        const float d = u - 4 * v + 2;
        zaze_temperature_tint_from_xy(1.5f * u / d, v / d, &T, &tint);
        EXPECT_NEAR(T, K, K * 0.003f);
        EXPECT_NEAR(tint, 0.0f, 0.5f);
    }
}

TEST(WhiteBalance, CoefficientsAndPercents) {
    EXPECT_EQ(zaze_map_tint_percents(37.5f, true), 37.5f);
    EXPECT_EQ(zaze_map_tint_percents(37.5f, false), 37.5f);
    float l, m, s;
    zaze_get_wb_coefficients(5000, 10, 5000, 10, &l, &m, &s);
    EXPECT_FLOAT_EQ(l, 1.0f); EXPECT_FLOAT_EQ(m, 1.0f); EXPECT_FLOAT_EQ(s, 1.0f);
    zaze_get_wb_coefficients(2000, 0, 1e6f, 150, &l, &m, &s);
    for (float c : {l, m, s}) { EXPECT_GE(c, 0.1f); EXPECT_LE(c, 10.0f); }
    zaze_get_wb_coefficients(1000, -3000, 40000, 3000, &l, &m, &s);
    EXPECT_EQ(l, 0.1f);
    zaze_get_wb_coefficients(1000, 0, 40000, 0, &l, &m, &s);
    EXPECT_EQ(s, 10.0f);
}

TEST(WhiteBalance, PickerMakesTheColourNeutral) {
    // A grey lit by 3000 K, seen with a 5000 K reference white.
    float cl, cm, cs;
    zaze_get_wb_coefficients(5000, 0, 3000, 0, &cl, &cm, &cs);
    float r = 0.5f, g = 0.5f, b = 0.5f;
    zaze_apply_wb_coefficients(&r, &g, &b, cl, cm, cs);
    float T = 0, tint = 99;
    zaze_temperature_tint_for_picked_point(r, g, b, &T, &tint, 5000, 0);
    EXPECT_NEAR(T, 3000.0f, 60.0f);
    EXPECT_LE(std::fabs(tint), 3.0f);
    EXPECT_EQ(std::fmod(tint * 2.0f, 1.0f), 0.0f);

    zaze_temperature_tint_for_picked_point_ext(0.3f, 0.4f, 0.5f, &T, &tint, [](float&, float&, float&, float, float) {});
    EXPECT_GE(T, 2000.0f); EXPECT_LE(T, 25000.0f);
    EXPECT_EQ(tint, -100.0f);  // every tint ties
    zaze_temperature_tint_for_picked_point(NAN, 0.4f, 0.5f, &T, &tint, 5000, 0);
    EXPECT_GE(T, 2000.0f); EXPECT_LE(T, 25000.0f);
    EXPECT_GE(tint, -100.0f); EXPECT_LE(tint, 99.5f);

    T = 1; tint = 2;
    EXPECT_THROW(zaze_temperature_tint_for_picked_point_ext(0.3f, 0.4f, 0.5f, &T, &tint, {}), std::bad_function_call);
    EXPECT_EQ(T, 1.0f); EXPECT_EQ(tint, 2.0f);
}

TEST(Exposure, IdentityLiftsAndTableEnds) {
    for (float v = 0.0f; v <= 1.0f; v += 0.01f) EXPECT_NEAR(apply_exposure(v, 1.0f, 0.9f, 0.5f), v, 2e-4f) << v;
    EXPECT_NEAR(apply_exposure(0.5f, 2.0f, 0.9f, 0.5f), 1.056f, 2e-3f);
    EXPECT_NEAR(apply_exposure(0.5f, 0.5f, 0.9f, 0.5f), 0.004f, 2e-3f);
    for (float e : {0.5f, 1.0f, 2.0f}) EXPECT_NEAR(apply_exposure(1.5f, e, 0.9f, 0.5f), apply_exposure(1.0f, e, 0.9f, 0.5f) + 0.5f, 1e-5f);
    for (float v : {-1.0f, 0.0f, 0.1f}) EXPECT_GE(apply_exposure(v, 0.1f, 0.8f, 0.5f), 0.0f);
    EXPECT_EQ(pixel_value_from_exposure(-3.0f), pixel_value_from_exposure(0.0f));
    EXPECT_EQ(exposure_from_pixel_value(2.0f), exposure_from_pixel_value(65534.0f / 65535.0f));
    EXPECT_EQ(pixel_value_from_exposure(0.0f), 0.0f);
}

std::vector<float> gradient(int w, int h, int channels, float gain) {
    std::vector<float> v(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                v[(size_t(y) * w + x) * channels + c] = channels == 4 && c == 0 ? 0.25f + 0.001f * x : gain * float(x + y) / float(w + h);
    return v;
}

TEST(Exposure, IdenticalImagesEstimateNearIdentity) {
    const auto img = gradient(300, 200, 3, 1.0f);
    float p[4] = {0, 0, 0, 0};
    const float contrast = autoExposureEstimateRGB(img.data(), img.data(), 300, 200, p);
    EXPECT_NEAR(p[0], 1.0f, 0.03f);
    EXPECT_NEAR(contrast, 0.0f, 0.03f);  // the search stops within two steps of 0
    EXPECT_EQ(contrast, p[3]);
}

TEST(Exposure, AdjustBringsADarkerCopyTowardTheReference) {
    const int w = 120, h = 80;
    const auto ref = gradient(w, h, 4, 1.0f);
    auto img = gradient(w, h, 4, 0.5f);
    const auto before = img;
    autoExposureAdjustARGB(ref.data(), img.data(), w, h);
    double errBefore = 0, errAfter = 0;
    for (size_t i = 0; i < img.size(); ++i) {
        if (i % 4 == 0) { ASSERT_EQ(img[i], before[i]); continue; }
        errBefore += std::fabs(before[i] - ref[i]);
        errAfter += std::fabs(img[i] - ref[i]);
    }
    EXPECT_LT(errAfter, errBefore * 0.5);

    float p[4] = {7, 8, 0, 0};
    autoScaleEstimateARGB(ref.data(), before.data(), w, h, p);
    EXPECT_EQ(p[0], 7.0f); EXPECT_EQ(p[1], 8.0f);
    EXPECT_GT(p[2], 0.0f);

    float q[4] = {7, 8, 9, 10};
    testing::internal::CaptureStderr();
    EXPECT_EQ(autoExposureEstimateRGB(ref.data(), ref.data(), 0, 5, q), 0.0f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no luminance grid"), std::string::npos);
    EXPECT_EQ(q[0], 7.0f);
    autoExposureEstimateRGB(ref.data(), ref.data(), 3000, 1, q);  // a one-row grid
    EXPECT_TRUE(std::isfinite(q[0]));
}

}  // namespace

TEST(Exposure, ApplyingGivesThePerValueExposureAndContrastBitForBit) {
    // Values across the encoded range, past white and odd ones, through a few parameter sets;
    // each must come out as the exposure, contrast and decoding applied to it on its own.
    std::vector<float> values;
    for (int i = 0; i <= 4000; ++i) values.push_back(float(i) / 2000.0f);  // 0 .. 2
    for (float v : {-0.5f, -0.0f, 1e-8f, 0.99999994f, 1.0000001f, 7.0f, NAN}) values.push_back(v);
    while (values.size() % 3) values.push_back(0.5f);
    const auto& enc = zaze::gammaEncodeCurve();
    const auto& dec = zaze::gammaDecodeCurve();
    constexpr double kPi = 3.14159265358979323846;
    const float sets[][4] = {{1.0f, 0.9f, 0.5f, 0.0f}, {0.37f, 0.93f, 0.62f, 0.41f}, {1.9f, 0.87f, 0.4f, 1.0f}};
    for (const auto& p : sets) {
        std::vector<float> img = values, prepared = values;
        autoExposureApplyRGB(nullptr, img.data(), int(values.size() / 3), 1, p);
        // The set prepared once and applied to runs of any length maps every value alike.
        const vexa::ExposureAdjustment adjust(p);
        for (size_t at = 0, run = 1; at < prepared.size(); at += run, run = run * 3 + 1)
            adjust.apply(prepared.data() + at, std::min(run, prepared.size() - at));
        EXPECT_EQ(std::memcmp(prepared.data(), img.data(), img.size() * sizeof(float)), 0);
        // From their gamma encoding, in runs of any length (eight at a time where the processor
        // allows, a run with a value past white on its own), alike.
        std::vector<float> encoded(values.size()), fromEncoded(values.size(), -1.0f);
        vexa::ExposureAdjustment::encode(values.data(), encoded.data(), values.size());
        for (size_t at = 0, run = 1; at < encoded.size(); at += run, run = run * 2 + 3)
            adjust.applyEncoded(encoded.data() + at, fromEncoded.data() + at, std::min(run, encoded.size() - at));
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(std::memcmp(&fromEncoded[i], &img[i], sizeof(float)) == 0 || (std::isnan(fromEncoded[i]) && std::isnan(img[i])))
                << "encoded value " << values[i];
        // One value at a time alike; a value said to map finitely does.
        for (size_t i = 0; i < values.size(); ++i) {
            const float one = adjust.map(values[i]);
            EXPECT_TRUE(std::memcmp(&one, &img[i], sizeof one) == 0 || (std::isnan(one) && std::isnan(img[i])));
            if (adjust.mapsToFinite(values[i])) {
                EXPECT_TRUE(std::isfinite(one)) << values[i];
            }
        }
        // Odd values among values up to 1, which are mapped four at a time, come out as alone.
        const float odd[] = {0.25f, -0.5f, -0.0f, NAN, 1e-8f, 0.5f, 0.99999994f, 1.0f, 0.0f, -7.0f, 0.3f, 0.1f};
        float together[std::size(odd)];
        std::copy(std::begin(odd), std::end(odd), together);
        adjust.apply(together, std::size(odd));
        for (size_t i = 0; i < std::size(odd); ++i) {
            const float alone = adjust.map(odd[i]);
            EXPECT_TRUE(std::memcmp(&alone, &together[i], sizeof alone) == 0 || (std::isnan(alone) && std::isnan(together[i])))
                << odd[i];
        }
        EXPECT_TRUE(adjust.mapsToFinite(0.5f));
        EXPECT_FALSE(adjust.mapsToFinite(NAN));
        EXPECT_FALSE(adjust.mapsToFinite(1.5f));
        for (size_t i = 0; i < values.size(); ++i) {
            const float w = apply_exposure(enc(values[i]), p[0], p[1], p[2]);
            const float c = w + (0.5f + 0.5f * std::cos(float(kPi * double(w) + kPi)) - w) * p[3];
            const float want = dec(std::max(c, 0.0f));
            EXPECT_TRUE(std::memcmp(&img[i], &want, sizeof(float)) == 0 || (std::isnan(img[i]) && std::isnan(want)))
                << "value " << values[i] << " gives " << img[i] << ", not " << want << " (set " << p[0] << ")";
        }
    }
}

TEST(Exposure, AFixedCurveMapsAPlaneAsApplyExposureMapsEachValue) {
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 1.0000001f, 3.5f, -2.0f, std::nanf(""), 0.49999997f, 1e-30f};
    for (int i = 0; i <= 20000; ++i) values.push_back(-0.05f + 1.1f * float(i) / 20000.0f);
    const float sets[][3] = {{1.0016f, 0.8f, 0.5f}, {2.0f, 0.8f, 0.5f}, {0.3f, 1.7f, 0.2f}, {1.0f, 1.0f, 0.9f}};
    for (const auto& p : sets) {
        std::vector<float> mapped = values;
        vexa::ExposureCurve(p[0], p[1], p[2]).map(mapped.data(), mapped.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const float one = apply_exposure(values[i], p[0], p[1], p[2]);
            ASSERT_EQ(0, std::memcmp(&mapped[i], &one, sizeof one)) << values[i] << " with " << p[0];
        }
    }
}

TEST(Exposure, APreparedTargetEstimatesAsTheOneCallDoes) {
    // Pictures of several shapes (a one-row grid, fewer columns than grid cells, an odd size);
    // the target side read once must give the very parameters of the one call, of another
    // picture and of its own.
    const int shapes[][2] = {{300, 200}, {3000, 1}, {37, 53}};
    for (const auto& shape : shapes) {
        const int w = shape[0], h = shape[1];
        std::vector<float> target(size_t(w) * h * 3), other(target.size());
        unsigned seed = 7;
        for (size_t i = 0; i < target.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            target[i] = float(seed >> 8) / float(1 << 24) * 1.2f;
            other[i] = target[i] * 0.55f + 0.01f * float(i % 5);
        }
        float once[4] = {}, prepared[4] = {};
        const float contrast = autoExposureEstimateRGB(other.data(), target.data(), w, h, once);
        const vexa::ExposureTarget read(target.data(), w, h);
        EXPECT_EQ(read.estimate(other.data(), prepared), contrast);
        EXPECT_EQ(std::memcmp(once, prepared, sizeof once), 0) << w << "x" << h;
        // The target's own picture, from the means it holds, as the one call fits it to itself.
        float self[4] = {}, own[4] = {};
        const float selfContrast = autoExposureEstimateRGB(target.data(), target.data(), w, h, self);
        EXPECT_EQ(read.estimateOwn(own), selfContrast) << w << "x" << h;
        EXPECT_EQ(std::memcmp(self, own, sizeof self), 0) << w << "x" << h;
    }
}

TEST(Exposure, TheFitKeepsItsRecordedParametersAndBlueFirstTriplesFitAlike) {
    // Parameters recorded from the fit that tried every cell one at a time: the fit four cells
    // at a time must find them to the bit, on a grid 512 cells wide, one of 301 (a lone cell
    // after the groups of four) and one narrower than the grid.
    struct Case {
        int w, h;
        float p[4];
    };
    const Case cases[] = {{1365, 1024, {0x1.128p+0f, 0x1.c3f8f6p-1f, 0x1.1p-1f, 0x1.8p-6f}},
                          {301, 203, {0x1.164cccp+0f, 0x1.d3f666p-1f, 0x1.29999cp-1f, 0x1.ap-4f}},
                          {37, 53, {0x1.164cccp+0f, 0x1.d3e5c2p-1f, 0x1.29999cp-1f, 0x1.6p-4f}}};
    for (const Case& c : cases) {
        std::vector<float> target(size_t(c.w) * c.h * 3), other(target.size());
        unsigned seed = 11;
        for (size_t i = 0; i < target.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            target[i] = float(seed >> 8) / float(1 << 24) * 1.3f;
            other[i] = target[i] * 1.7f + 0.02f * float(i % 7);
        }
        float p[4] = {};
        autoExposureEstimateRGB(other.data(), target.data(), c.w, c.h, p);
        EXPECT_EQ(std::memcmp(p, c.p, sizeof p), 0) << c.w << "x" << c.h << ": " << p[0] << " " << p[1] << " " << p[2]
                                                    << " " << p[3];
        // The same pictures stored blue first give the same parameters without being swapped.
        for (size_t i = 0; i < target.size(); i += 3) {
            std::swap(target[i], target[i + 2]);
            std::swap(other[i], other[i + 2]);
        }
        float q[4] = {};
        autoExposureEstimateBGR(other.data(), target.data(), c.w, c.h, q);
        EXPECT_EQ(std::memcmp(p, q, sizeof p), 0) << c.w << "x" << c.h;
    }
}

TEST(Exposure, FitsOfManyPairsKeepTheirRecordedBits) {
    // Bisections whose two errors of a step are close are where a difference in the last bit of
    // an error changes the fit: the parameters of many pairs (gains from darker to brighter, a
    // lift, clipped highlights, widths that leave lone cells after groups of four and eight)
    // keep the bits recorded from the fit that took four cells at a time.
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 24; ++k) {
        const int w = 97 + 61 * k, h2 = 71 + 23 * (k % 7);
        const float gain = 0.35f + 0.13f * float(k), lift = 0.004f * float(k % 5);
        std::vector<float> target(size_t(w) * size_t(h2) * 3), other(target.size());
        unsigned seed = 5u + unsigned(k);
        for (size_t i = 0; i < target.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float v = float(seed >> 8) / float(1 << 24);
            target[i] = v * v * 1.1f;
            other[i] = std::min(target[i] * gain + lift, 1.6f);
        }
        float p[4] = {};
        autoExposureEstimateRGB(other.data(), target.data(), w, h2, p);
        for (size_t b = 0; b < sizeof p; ++b) h = (h ^ reinterpret_cast<const unsigned char*>(p)[b]) * 1099511628211ull;
    }
    EXPECT_EQ(h, 0xc3207245e66601bdull) << std::hex << h;
}
