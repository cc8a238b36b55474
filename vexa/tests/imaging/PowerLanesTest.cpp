#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <tbb/blocked_range.h>
#include <Platform/Parallel/ParallelLoops.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/imaging/PowerLanes.h>

using vexa::powerSpan;

namespace {

uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

// std::pow's answer and powerSpan's agree to the bit (any NaN for a NaN).
bool same(float got, float want) { return bitsOf(got) == bitsOf(want) || (std::isnan(got) && std::isnan(want)); }

// The exponents the colour transforms hand to powerSpan: sRGB's decode and encode, and the
// gamma and inverse gamma of every built-in power-curve space (the working space among them).
std::vector<float> exponentsInUse() {
    std::vector<float> ys{2.4f, 1.0f / 2.4f};
    for (int type = 0; type <= 6; ++type) {
        vexa::MatrixShaper shaper;
        if (vexa::builtinMatrixShaper(vexa::ImageDataColorProfileType(type), shaper) &&
            shaper.curve == vexa::MatrixShaper::Power)
            for (float y : {float(shaper.gamma), float(1.0 / shaper.gamma)})
                if (std::find(ys.begin(), ys.end(), y) == ys.end()) ys.push_back(y);
    }
    return ys;
}

}  // namespace

// glibc sends a processor with AVX2 and FMA down the powf road the lanes copy: there they must
// be taken (lanes that went wrong would otherwise hide behind the fallback to std::pow).
TEST(PowerLanes, TakenWhereGlibcTakesItsFmaRoad) {
#if defined(__x86_64__) && defined(__GLIBC__)
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no AVX2 and FMA here";
    for (float y : exponentsInUse()) EXPECT_TRUE(vexa::powerLanesTaken(y)) << y;
    EXPECT_TRUE(vexa::powerLanesTaken(-4.0f));
#else
    GTEST_SKIP() << "glibc on x86-64 only";
#endif
    for (float y : {0.0f, -0.0f, 4.5f, -5.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_FALSE(vexa::powerLanesTaken(y)) << y;
}

// Every float of the lanes' range, for every exponent in use and a negative one, has std::pow's
// bits.
TEST(PowerLanes, EveryArgumentOfTheRangeGivesStdPowsBits) {
    std::vector<float> ys = exponentsInUse();
    ys.push_back(-1.5f);
    const uint32_t first = bitsOf(vexa::kPowerLanesLow), last = bitsOf(vexa::kPowerLanesHigh);
    for (float y : ys) {
        if (!vexa::powerLanesTaken(y)) GTEST_SKIP() << "the lanes are not taken here";
        std::atomic<uint64_t> differing{0};
        std::atomic<uint32_t> example{0};
        loops::parallelFor(tbb::blocked_range<uint32_t>(first, last, 1u << 16), [&](const tbb::blocked_range<uint32_t>& r) {
            std::vector<float> x(r.size()), out(r.size());
            for (uint32_t b = r.begin(); b < r.end(); ++b) x[b - r.begin()] = std::bit_cast<float>(b);
            powerSpan(x.data(), out.data(), x.size(), y);
            for (size_t i = 0; i < x.size(); ++i)
                if (!same(out[i], std::pow(x[i], y))) {
                    differing.fetch_add(1);
                    example.store(bitsOf(x[i]));
                }
        });
        EXPECT_EQ(differing.load(), 0u) << "y " << y << ", e.g. x " << std::bit_cast<float>(example.load());
    }
}

// Arguments outside the range, special values, a length that is no multiple of four and an
// in-place run all come out as std::pow gives them.
TEST(PowerLanes, ArgumentsOutsideTheRangeAndInPlaceRuns) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> xs{0.5f,        0.0f,       -0.0f,          1e-45f,      1e-39f,      0x1p-20f,
                                0x1.fffffep-21f, 0x1p4f, 0x1.fffffep3f, 1.0f,        1e30f,       inf,
                                -1.0f,       -0.25f,     std::nanf(""),  0.7f,        3.0f,        0x1p-30f,
                                0.125f,      -inf,       2.0f,           0x1p-126f,   15.99f};
    for (float y : {1.0f / 2.4f, 2.4f, 0.45454544f, -2.0f, 1.0f, 0.0f, 5.0f, inf, std::nanf("")}) {
        std::vector<float> out(xs.size()), inplace = xs;
        powerSpan(xs.data(), out.data(), xs.size(), y);
        powerSpan(inplace.data(), inplace.data(), inplace.size(), y);
        for (size_t i = 0; i < xs.size(); ++i) {
            EXPECT_TRUE(same(out[i], std::pow(xs[i], y))) << "x " << xs[i] << " y " << y << " gave " << out[i];
            EXPECT_TRUE(same(inplace[i], out[i])) << "in place, x " << xs[i] << " y " << y;
        }
    }
    powerSpan(nullptr, nullptr, 0, 0.5f);  // an empty run touches nothing
}
