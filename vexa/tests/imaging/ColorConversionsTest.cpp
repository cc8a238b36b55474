/*
 * Checks sampled curves, the colour conversions that read them and the warmth adjustment against
 * worked values, written-out formulas and each other. A curve is built once from a function and
 * then read by interpolation, and its four- and eight-value forms are held to the bits of the
 * one-value form, so mixing them cannot change a result. Named transforms are looked up first and
 * applied afterwards, with the lookup's result checked in between. One curve is also built inside
 * a parallel loop, where a mistake would show as a hang and not as a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LibraryCurves.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/imaging/Warmth.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

// Sample i holds the function at i / 16382, and the last of the 16384 entries repeats the one
// before it. Scaling x by the size minus two leaves x = 1 with a right-hand neighbour to
// interpolate towards, and that equal neighbour keeps the end flat.
TEST(SampledCurve, LookupEndsFlatAboveOneAndExtendedBelowZero) {
    const zaze::curve_t identity([](float t) { return t; });
    const zaze::curve_t square([](float t) { return t * t; });
    struct Case { const zaze::curve_t* c; float x, expect, tol; };
    // Above one the value at one is held: square gives 1 at 1.2, not 1.44. Below zero the first
    // segment's line goes on: its samples are 0 and 1 / 16382², so x = -1 lies 16382 steps back
    // and gives -1 / 16382, about -6.1e-5.
    const Case cases[] = {{&identity, 0.25f, 0.25f, 1e-6f}, {&identity, 1.0f, 1.0f, 1e-6f}, {&identity, 3.0f, 1.0f, 1e-6f},
                          {&identity, -0.5f, -0.5f, 1e-5f}, {&square, 1.2f, 1.0f, 1e-6f},
                          {&square, -1.0f, -16382.0f / (16382.0f * 16382.0f), 1e-8f}};
    for (const Case& c : cases) EXPECT_NEAR(c.c->lookup(c.x), c.expect, c.tol) << c.x;
    EXPECT_EQ(square.samples.size(), 16384u);
    // The function jumps to 5 just past one, so sampling it at 16383 / 16382 would store a 5 in
    // the last entry. Equal entries show that the last one is taken from the sample at exactly
    // one.
    const zaze::curve_t jump([](float t) { return t > 1.0f ? 5.0f : t; });
    EXPECT_EQ(jump.samples[16383], jump.samples[16382]);

    zaze::curve_t stored;
    // The scale follows the length of the table in place, so a curve filled by hand may have
    // another size: 0.5 * (1024 - 2) = 511, and sample 511 holds 511.
    stored.samples.assign(1024, 0.0f);
    for (int i = 0; i < 1024; ++i) stored.samples[size_t(i)] = float(i);
    EXPECT_NEAR(stored.lookup(0.5f), 511.0f, 1e-4f);  // m = 1022
    // Construction calls the function to fill the table, so an empty std::function throws there
    // and not at the first lookup.
    EXPECT_THROW(zaze::curve_t(std::function<float(float)>()), std::bad_function_call);
}

#if defined(__SSE2__)
TEST(SampledCurve, FourValuesAtOnceGiveTheBitsOfOneAtATime) {
    const zaze::curve_ext_t curve([](float t) { return std::pow(std::max(0.0f, t), 1.7f); });
    // The list holds the inputs where a vector form most easily parts from the scalar one: both
    // zeros, the 0.85 knee and a value just past it, one sample step, the largest float below one,
    // huge magnitudes and NaN. Their order mixes lanes below and above the knee in one group of
    // four.
    std::vector<float> xs = {0.0f, -0.0f, 1.0f, -3.0f, 0.85f, 0.8500001f, 2.0f, 1e30f, -1e30f, std::nanf(""),
                             1.0f / 16382.0f, 0.99999994f};
    // The sweep runs from -0.1 to 1.2, across both ends and the knee. The padding after it keeps
    // the last unaligned load inside the vector.
    for (int i = 0; i <= 4000; ++i) xs.push_back(-0.1f + 1.3f * float(i) / 4000.0f);
    while (xs.size() % 4) xs.push_back(0.5f);
    for (size_t i = 0; i < xs.size(); i += 4) {
        alignas(16) float curved[4], looked[4];
        _mm_store_ps(curved, curve(_mm_loadu_ps(&xs[i])));
        _mm_store_ps(looked, curve.lookup(_mm_loadu_ps(&xs[i])));
        for (size_t l = 0; l < 4; ++l) {
            const float one = curve(xs[i + l]), plain = curve.lookup(xs[i + l]);
            // memcmp and not ==, because == would let -0 pass for +0 and would fail on NaN even
            // when the bits agree.
            ASSERT_EQ(0, std::memcmp(&curved[l], &one, sizeof one)) << xs[i + l];
            ASSERT_EQ(0, std::memcmp(&looked[l], &plain, sizeof plain)) << xs[i + l];
        }
    }
}
#endif

#if defined(__x86_64__)
// The attribute compiles this one function for AVX2 whatever the flags of the rest, which makes
// the intrinsics usable here. Calling it on a processor without AVX2 is an illegal instruction, so
// the caller tests for support first.
[[gnu::target("avx2")]] void curveOfEight(const zaze::curve_ext_t& curve, const float* in, float* out) {
    _mm256_storeu_ps(out, zaze::curve_ext_lookup8(curve, _mm256_loadu_ps(in)));
}

// The AVX2 loops' lookup: eight lanes with none, some or all past the knee, and the values a
// lane may meet at the ends (NaN, signed zeros, far outside [0, 1]) give the one-value bits.
TEST(SampledCurve, EightValuesAtOnceGiveTheBitsOfOneAtATime) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    const zaze::curve_ext_t curve([](float t) { return std::pow(std::max(0.0f, t), 1.7f); });
    // Three groups of eight: the first two mix lanes on both sides of the knee, the second with
    // more of them past it, and the third stays wholly below, so none, some and many lanes take
    // the straight line.
    std::vector<float> xs = {0.0f, -0.0f, 1.0f, -3.0f, 0.85f, 0.8500001f, 2.0f, 1e30f,
                             -1e30f, std::nanf(""), 1.0f / 16382.0f, 0.99999994f, 0.9f, 0.95f, 1.5f, 3.0f,
                             0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i <= 4000; ++i) xs.push_back(-0.1f + 1.3f * float(i) / 4000.0f);
    while (xs.size() % 8) xs.push_back(0.5f);
    for (size_t i = 0; i < xs.size(); i += 8) {
        float curved[8];
        curveOfEight(curve, &xs[i], curved);
        for (size_t l = 0; l < 8; ++l) {
            const float one = curve(xs[i + l]);
            ASSERT_EQ(0, std::memcmp(&curved[l], &one, sizeof one)) << xs[i + l];
        }
    }
}
#endif

// Past 0.85 the curve leaves the function and follows the line through its values at 0.85 and 1.
// For the square root the knee is about 0.92195 and the slope (1 - 0.92195) / 0.15 = 0.5203, so x
// = 2 gives 0.92195 + 1.15 * 0.5203 = 1.5203, where the true root is 1.4142.
TEST(SampledCurve, ExtendedCurveContinuesTheLineThroughTheKnee) {
    const zaze::curve_ext_t root([](float t) { return std::sqrt(t); });
    const float slope = (root.endValue - root.kneeValue) / 0.15f;
    EXPECT_NEAR(root.kneeValue, std::sqrt(0.85f), 1e-5f);
    EXPECT_NEAR(root(2.0f), root.kneeValue + 1.15f * slope, 1e-5f);
    EXPECT_NEAR(root(0.5f), std::sqrt(0.5f), 1e-4f);
}

TEST(ColorConversions, TransferCurvesGiveTheSampledValues) {
    struct Case { float (*fn)(float); float x, expect, tol; };
    // The expected values include the straight part past the knee, so they are not plain sRGB
    // results there. Decoding 0.9 by the sRGB formula gives about 0.787, but the line from 0.6921
    // at 0.85 with slope 2.0529 gives 0.7947. Encoding -0.1 continues the linear foot: 12.92 *
    // -0.1 = -1.292.
    const Case cases[] = {{apply_gamma, 0.5f, 0.735357f, 2e-5f}, {apply_gamma, 2.0f, 1.4605f, 2e-4f},
                          {apply_gamma, -0.1f, -1.292f, 1e-5f},  {apply_inv_gamma, 0.9f, 0.79471f, 2e-5f},
                          {apply_inv_gamma, 2.0f, 3.0529f, 2e-4f}};
    for (const Case& c : cases) EXPECT_NEAR(c.fn(c.x), c.expect, c.tol) << c.x;
}

// Raw development registers the default camera-raw tone curve when the library loads.
TEST(ColorConversions, ToneCurveIsTheRawDefaultAndItsInverse) {
    EXPECT_NEAR(apply_tone(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(apply_tone(1.0f), 1.0f, 1e-5f);
    float previous = -1.0f;
    // A step of 1/64 is exact in binary, so the loop ends on x = 1 itself without drift. The rise
    // must be strict, since two inputs with one output could not both be recovered by the inverse;
    // previous starts below the curve so that the first comparison holds.
    for (float x = 0.0f; x <= 1.0f; x += 1.0f / 64) {
        const float y = apply_tone(x);
        EXPECT_GT(y, previous) << x;
        previous = y;
        EXPECT_NEAR(apply_inv_tone(y), x, 2e-3f) << x;
    }
}

TEST(ColorConversions, LabOfWhites) {
    float L, a, b;
    Xyz2Lab(&L, &a, &b, 0.9642956f, 1.0f, 0.8251046f);
    EXPECT_NEAR(L, 100.0f, 1e-3f);
    EXPECT_NEAR(a, 0.0f, 1e-3f);
    EXPECT_NEAR(b, 0.0f, 1e-3f);
    // White comes out of Rgb2Lab with a clear blue cast in a and b, while Rgb2LabD65 gives it as
    // neutral. The two are therefore not interchangeable, and switching a caller from one to the
    // other shifts its colours.
    Rgb2Lab(&L, &a, &b, 1, 1, 1);
    EXPECT_NEAR(L, 100.0f, 0.01f);
    EXPECT_NEAR(a, -2.51f, 0.01f);
    EXPECT_NEAR(b, -22.49f, 0.01f);
    Rgb2LabD65(&L, &a, &b, 1, 1, 1);
    EXPECT_NEAR(a, 0.0f, 0.02f);
    EXPECT_NEAR(b, 0.0f, 0.02f);
}

TEST(ColorConversions, RoundTripsReturnTheColour) {
    // Below the 0.85 knee: above it the curves are straight lines, not exact inverses.
    const float rgb[][3] = {{0.2f, 0.5f, 0.7f}, {0.8f, 0.1f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.05f, 0.8f, 0.02f}};
    const char* spaces[] = {"yuv", "ycbcr", "jpegycbcr", "ypbpr", "ydbdr", "yiq", "hsv", "hsl", "hsi", "xyz", "lab", "luv", "lch", "cat02lms"};
    for (const char* space : spaces) {
        ColorTransform to, back;
        // These must stop the test: a failed lookup leaves a count of zero, and applying such a
        // transform copies its input. Two misspelt names would then round-trip perfectly and prove
        // nothing.
        ASSERT_EQ(GetColorTransform(&to, (std::string("rgb->") + space).c_str()), 1) << space;
        ASSERT_EQ(GetColorTransform(&back, (std::string(space) + "->rgb").c_str()), 1) << space;
        for (const auto& c : rgb) {
            float x, y, z, r, g, b;
            ApplyColorTransform(to, &x, &y, &z, c[0], c[1], c[2]);
            ApplyColorTransform(back, &r, &g, &b, x, y, z);
            EXPECT_NEAR(r, c[0], 2e-3f) << space;
            EXPECT_NEAR(g, c[1], 2e-3f) << space;
            EXPECT_NEAR(b, c[2], 2e-3f) << space;
        }
    }
}

TEST(ColorConversions, HueEdgesAndGamutLift) {
    float h, s, v;
    // Grey has no spread between its channels, so hue and saturation must be exactly 0 and not the
    // NaN of a division by zero.
    Rgb2Hsv(&h, &s, &v, 0.4f, 0.4f, 0.4f);
    EXPECT_EQ(h, 0.0f); EXPECT_EQ(s, 0.0f); EXPECT_EQ(v, 0.4f);
    Rgb2Hsv(&h, &s, &v, 0.8f, 0.8f, 0.2f);  // R and G tie: the R branch
    EXPECT_NEAR(h, 60.0f, 1e-4f);
    float a[3], b[3];
    // Hue is periodic: 360 must give the colour of 0, and -60 that of 300, so callers need not
    // wrap the angle first.
    Hsv2Rgb(&a[0], &a[1], &a[2], 360.0f, 0.5f, 0.8f);
    Hsv2Rgb(&b[0], &b[1], &b[2], 0.0f, 0.5f, 0.8f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-6f);
    Hsv2Rgb(&a[0], &a[1], &a[2], -60.0f, 0.5f, 0.8f);
    Hsv2Rgb(&b[0], &b[1], &b[2], 300.0f, 0.5f, 0.8f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f);
    // Hues a few millionths under 360 (as Rgb2Hsv gives for red with blue a hair above green)
    // round to the sixth sector: they are the colour of hue 0, not black.
    for (const float hue : {359.99997f, 359.99994f, std::nextafter(360.0f, 0.0f)}) {
        Hsv2Rgb(&a[0], &a[1], &a[2], hue, 0.5f, 0.8f);
        Hsv2Rgb(&b[0], &b[1], &b[2], 0.0f, 0.5f, 0.8f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << hue;
        Hsl2Rgb(&a[0], &a[1], &a[2], hue, 0.5f, 0.6f);
        Hsl2Rgb(&b[0], &b[1], &b[2], 0.0f, 0.5f, 0.6f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << hue;
    }

    // XYZ whose linear sRGB is (-0.1, 0.2, 0.3): all three are raised by 0.1 before encoding.
    const float lin[3] = {-0.1f, 0.2f, 0.3f};
    const float X = 0.4123956f * lin[0] + 0.35758343f * lin[1] + 0.18049265f * lin[2];
    const float Y = 0.21258622f * lin[0] + 0.7151703f * lin[1] + 0.0722005f * lin[2];
    const float Z = 0.019297216f * lin[0] + 0.11918387f * lin[1] + 0.95049715f * lin[2];
    Xyz2Rgb(&a[0], &a[1], &a[2], X, Y, Z);
    // The results are decoded before comparing, because the lift happens on linear values: -0.1,
    // 0.2 and 0.3 become 0, 0.3 and 0.4. Lifting after the encode, or clipping only the negative
    // channel, would fail the last two checks.
    EXPECT_NEAR(apply_inv_gamma(a[0]), 0.0f, 2e-3f);
    EXPECT_NEAR(apply_inv_gamma(a[1]), 0.3f, 2e-3f);
    EXPECT_NEAR(apply_inv_gamma(a[2]), 0.4f, 2e-3f);

    float L, u, w;
    // Black makes the denominator X + 15Y + 3Z zero on the way to Luv, and L zero on the way back.
    // Both directions need their own handling to return zeros; a NaN would fail even the tolerant
    // comparisons.
    Xyz2Luv(&L, &u, &w, 0, 0, 0);
    EXPECT_NEAR(L, 0.0f, 1e-4f); EXPECT_EQ(u, 0.0f); EXPECT_EQ(w, 0.0f);
    Luv2Xyz(&a[0], &a[1], &a[2], 0, 0, 0);
    for (float f : a) EXPECT_NEAR(f, 0.0f, 1e-6f);
}

TEST(ColorConversions, TransformLookupByName) {
    struct Case { const char* text; int result, count; ColorConversionFn first, second; };
    // Case and blanks are ignored, either arrow direction works, and a lone name means from RGB.
    // An alias of the same space succeeds with no function to run. Other pairs take two steps,
    // meeting in XYZ when both sides have a direct XYZ conversion and in RGB otherwise. Two names
    // without an arrow, an unknown name or an overlong one fail.
    const Case cases[] = {{"RGB -> Lab", 1, 1, Rgb2Lab, nullptr},    {"lab<-rgb", 1, 1, Rgb2Lab, nullptr},
                          {"lab", 1, 1, Rgb2Lab, nullptr},           {"hsb -> hsv", 1, 0, nullptr, nullptr},
                          {"hsv hsl", 0, 0, nullptr, nullptr},       {"yuv->hsv", 1, 2, Yuv2Rgb, Rgb2Hsv},
                          {"lab->luv", 1, 2, Lab2Xyz, Xyz2Luv},      {"xyz->yiq", 1, 2, Xyz2Rgb, Rgb2Yiq},
                          {"jpegycbcr->rgb", 1, 1, Jpegycbcr2Rgb, nullptr}, {"foo->rgb", 0, 0, nullptr, nullptr},
                          {"cielch => ciecat02lms", 1, 2, Lch2Xyz, Xyz2Cat02lms},
                          {"rgb -> labxxxxxxxxxxxxxxxxxxx", 0, 0, nullptr, nullptr}};
    for (const Case& c : cases) {
        // The transform starts with junk in its fields, so a lookup that fails, or needs fewer
        // than two functions, is seen to overwrite all of them.
        ColorTransform t{7, Rgb2Yuv, Rgb2Yuv};
        EXPECT_EQ(GetColorTransform(&t, c.text), c.result) << c.text;
        EXPECT_EQ(t.count, c.count) << c.text;
        EXPECT_EQ(t.first, c.first) << c.text;
        EXPECT_EQ(t.second, c.second) << c.text;
    }
    float o[3];
    ApplyColorTransform(ColorTransform{0, nullptr, nullptr}, &o[0], &o[1], &o[2], 1, 2, 3);
    EXPECT_EQ(o[0], 1); EXPECT_EQ(o[1], 2); EXPECT_EQ(o[2], 3);
}

TEST(Warmth, MultipliersAndNeutralAmount) {
    float r = 0.5f, g = 0.5f, b = 0.5f;
    vexa::warmthFunction(&r, &g, &b, 0.0f);
    EXPECT_EQ(r, 0.5f); EXPECT_EQ(g, 0.5f); EXPECT_EQ(b, 0.5f);
    r = g = b = 1.0f;
    // White in gives the multipliers themselves: 249/255, 240/255 and 182/255, the strongest cut
    // falling on blue.
    vexa::warmthFunction(&r, &g, &b, 1.0f);
    EXPECT_NEAR(r, 0.9764706f, 1e-6f); EXPECT_NEAR(g, 0.9411765f, 1e-6f); EXPECT_NEAR(b, 0.7137255f, 1e-6f);
    r = g = b = 0.5f;
    vexa::warmthFunction(&r, &g, &b, -1.0f);  // t = 0.4, blue: c + t * (c - c) with k = 1 -> c(1 - ... )
    // With k = 0.5 the inner term equals c and nothing changes; a smaller k darkens and a larger
    // one brightens. At c = 0.5, blue with k = 1 gives 0.5 + 0.4 * (0.75 - 0.5) = 0.6, while red
    // with k = 32/255 falls to about 0.425.
    const auto cool = [](float c, float k) { return c + 0.4f * (((1 - 2 * k) * c + 2 * k) * c - c); };
    EXPECT_NEAR(r, cool(0.5f, 32.0f / 255.0f), 1e-6f);
    EXPECT_NEAR(g, cool(0.5f, 64.0f / 255.0f), 1e-6f);
    EXPECT_NEAR(b, cool(0.5f, 1.0f), 1e-6f);
}

}  // namespace

namespace {
const zaze::curve_t& lazyCurve() {
    // Slow enough per sample that the build is still running when other tasks reach it.
    static const zaze::curve_t c([](float x) {
        float v = x;
        // Each pass adds a tiny amount under the root, so the result stays near x squared, about
        // 0.25 at x = 0.5. That is what the > 0.2 test in the loop below relies on.
        for (int k = 0; k < 4000; ++k) v = std::sqrt(v * v + 1e-7f);
        return v * v;
    });
    // A function-local static is initialised once, and other threads reaching it meanwhile block
    // until it is done. A thread that re-entered it during its own initialisation would never get
    // out.
    return c;
}
}  // namespace

// A curve made on first use inside a parallel loop builds while the loop's other tasks wait
// for it; its own parallel sampling must not take those tasks up (that would wait forever).
TEST(SampledCurve, FirstUseInsideAParallelLoopCompletes) {
    std::atomic<int> done{0};
    // A grain of 1 splits the range finely, so that several threads are likely to reach the first
    // use together. The counter is atomic because they all add to it.
    tbb::parallel_for(tbb::blocked_range<int>(0, 4096, 1), [&](const tbb::blocked_range<int>& r) {
        for (int i = r.begin(); i != r.end(); ++i)
            if (lazyCurve().lookup(0.5f) > 0.2f) ++done;
    });
    EXPECT_EQ(done, 4096);
}

#if defined(__SSE2__)
// The auto tone's exposure search takes four cells at a time through the raw tone curve and the
// sRGB encode: their four-value forms give apply_tone's and apply_gamma's bits, over the unit
// range finely, past the knee and the ends, and at NaN.
TEST(ColorConversions, RawToneCurveFourAtATimeGivesApplyTonesBits) {
    const zaze::curve_ext_t* tone = vexa::rawToneCurve();
    // Stops here when no tone curve is registered, since the pointer is dereferenced below.
    ASSERT_NE(tone, nullptr);
    std::vector<float> xs;
    // An integer counter gives steps of 0.00001 from -0.004 to 1.4 without the drift of repeated
    // float additions.
    for (int k = -400; k <= 140000; ++k) xs.push_back(float(k) / 100000.0f);
    for (float x : {std::nanf(""), 2.5f, -3.0f, 0.85f, std::nextafter(0.85f, 1.0f), 1e-30f}) xs.push_back(x);
    while (xs.size() % 4) xs.push_back(0.5f);
    const zaze::curve_ext_t& gamma = zaze::srgbEncodeCurve();
    size_t differing = 0;
    for (size_t i = 0; i < xs.size(); i += 4) {
        alignas(16) float toned[4], encoded[4];
        _mm_store_ps(toned, (*tone)(_mm_loadu_ps(&xs[i])));
        _mm_store_ps(encoded, gamma(_mm_loadu_ps(&xs[i])));
        for (size_t k = 0; k < 4; ++k) {
            const float want = apply_tone(xs[i + k]), wantEncoded = apply_gamma(xs[i + k]);
            // Bits must match except that two NaNs count as equal whatever their sign or payload.
            // Differences are counted and reported once, which keeps a broken curve from printing
            // a message for each of some 140,000 values.
            differing += std::memcmp(&toned[k], &want, sizeof want) != 0 && !(std::isnan(want) && std::isnan(toned[k]));
            differing += std::memcmp(&encoded[k], &wantEncoded, sizeof want) != 0 &&
                         !(std::isnan(wantEncoded) && std::isnan(encoded[k]));
        }
    }
    EXPECT_EQ(differing, 0u);
}
#endif
