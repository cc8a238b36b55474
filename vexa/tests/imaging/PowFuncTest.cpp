/*
 * Checks a power function that answers from a lookup table where one helps and from std::pow
 * otherwise. The tests cover which exponents get a table, exact values at its nodes and between
 * them, how default size and interpolation are read from a settings tree, and the lines printed
 * when tables are built. The last test changes the shared settings and has to restore them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include <vexa/imaging/PowFunc.h>
#include <vexa/utils/Settings/TuningTree.h>
#include <vexa/imaging/Brightness.h>

using vexa::PowFunc;

TEST(PowFunc, ExponentsWithoutTableEqualPowf) {
    const float exponents[] = {1.0f, 2.0f, 0.0f, -0.5f, std::numeric_limits<float>::infinity(), NAN, 1e-40f};
    const float xs[] = {0.0f, 0.3f, 1.0f, 2.5f, -0.5f};
    for (float p : exponents) {
        const PowFunc f(p, 4096, true);
        EXPECT_FALSE(f.tabulated()) << p;
        for (float x : xs) {
            const float want = std::pow(x, p);
            // NaN never equals itself, so it needs its own branch; -0.5 to the power -0.5 is one
            // such case.
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(f(x))) << p << " " << x;
            else EXPECT_EQ(f(x), want) << p << " " << x;
        }
    }
    // Size 0 turns the table off even for an exponent that would otherwise have one.
    EXPECT_FALSE(PowFunc(2.4f, 0, true).tabulated());
}

TEST(PowFunc, TableLookups) {
    for (bool interpolate : {true, false}) {
        const PowFunc f(2.4f, 4096, interpolate);
        ASSERT_TRUE(f.tabulated());
        for (int k = 1; k <= 4096; ++k) {
            const float x = float(k) / 4096.0f;
            // k / 4096 is exact in a float, so the lookup lands on an entry and must return it
            // unchanged in both modes.
            ASSERT_EQ(f(x), std::pow(float(k) * (1.0f / 4096.0f), 2.4f)) << k;
        }
        EXPECT_EQ(f(1.0f), 1.0f);
        EXPECT_EQ(f(0.0f), 0.0f);
        EXPECT_TRUE(std::isnan(f(-0.5f)));
        // Above 1 the table is used through the reciprocal, pow(x, p) = 1 / pow(1 / x, p).
        // Infinity fits the same rule, as 1 / f(0).
        EXPECT_EQ(f(4.0f), 1.0f / f(0.25f));
        EXPECT_EQ(f(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
        const float lo = f(100.0f / 4096.0f), hi = f(101.0f / 4096.0f);
        // Halfway between entries 100 and 101, interpolation gives their mean and the plain lookup
        // the lower entry.
        EXPECT_FLOAT_EQ(f(100.5f / 4096.0f), interpolate ? (lo + hi) / 2.0f : lo);
    }
    // An inexact step: 1 answers the last entry, never a value past the table.
    const PowFunc odd(1.5f, 61, true);
    EXPECT_EQ(odd(1.0f), std::pow(61.0f * (1.0f / 61.0f), 1.5f));
    // This argument is about 60.99999 steps, so it falls between the last two entries.
    EXPECT_NEAR(odd(0.9999999f), 1.0f, 1e-5f);
}

TEST(PowFunc, DefaultsFromTree) {
    struct Case { const char* size; const char* interpolate; uint64_t wantSize; bool wantInterpolate; };
    // Blanks around a number are accepted, but trailing letters, a minus sign or empty text fall
    // back to 4096. An unknown word for the flag falls back to true. A null leaves the key out of
    // the tree.
    const Case cases[] = {
        {"2048", nullptr, 2048, true}, {" 2048 ", "false", 2048, false}, {"abc", "true", 4096, true},
        {"12abc", nullptr, 4096, true}, {"-5", nullptr, 4096, true},     {nullptr, "maybe", 4096, true},
        {"", nullptr, 4096, true},
    };
    for (const Case& c : cases) {
        boost::property_tree::ptree tree;
        if (c.size) tree.put("default_lut_size", std::string(c.size));
        if (c.interpolate) tree.put("default_lut_interpolate", std::string(c.interpolate));
        const PowFunc::Defaults d = PowFunc::defaultsFrom(tree);
        EXPECT_EQ(d.size, c.wantSize) << (c.size ? c.size : "absent");
        EXPECT_EQ(d.interpolate, c.wantInterpolate) << (c.interpolate ? c.interpolate : "absent");
    }
    // Settled at load from the tuning tree (4096 and true without a tuning file).
    EXPECT_EQ(PowFunc::DEFAULT_LUT_SIZE, PowFunc::defaultsFrom(vexa::settings()).size);
    EXPECT_EQ(PowFunc::DEFAULT_LUT_INTERPOLATE, PowFunc::defaultsFrom(vexa::settings()).interpolate);
}

TEST(PowFunc, VerboseLines) {
    // The settings outlive this test, so the key is erased at the end. The checks in between are
    // EXPECT, as a failing ASSERT would return early and leave the other tests printing.
    vexa::settings_mutable().put("verbose_lut", true);
    struct Case { float p; unsigned long size; bool interpolate; const char* want; };
    const Case cases[] = {
        {2.4f, 4096, true, "Using LUT of size 4096 to calculate pow(x, 2.4)\n"},
        {0.41666666f, 256, false, "Using LUT of size 256 W/O interpolation to calculate pow(x, 0.416667)\n"},
        {1.0f, 4096, true, "Disabled LUT for calculation pow(x, 1)\n"},
        {2.4f, 0, true, "Disabled LUT for calculation pow(x, 2.4)\n"},
    };
    for (const Case& c : cases) {
        // The line is printed by the constructor, so no value needs to be computed.
        testing::internal::CaptureStdout();
        PowFunc f(c.p, c.size, c.interpolate);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
    }
    // A lightness-mode brightness builds its two tables per call.
    float px[3] = {0.2f, 0.4f, 0.6f};
    testing::internal::CaptureStdout();
    zaze_brightness_rgb(px, px, 1, 1, 0.5f, true);
    // The second exponent is the inverse of the first, 1 / 0.65 = 1.53846 in six significant
    // digits.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Using LUT of size 4096 to calculate pow(x, 0.65)\nUsing LUT of size 4096 to calculate pow(x, 1.53846)\n");
    testing::internal::CaptureStdout();
    // Amount 0 gives exponent 1, whose inverse is also 1, so neither gets a table.
    zaze_brightness_rgb(px, px, 1, 1, 0.0f, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Disabled LUT for calculation pow(x, 1)\nDisabled LUT for calculation pow(x, 1)\n");
    vexa::settings_mutable().erase("verbose_lut");
}
