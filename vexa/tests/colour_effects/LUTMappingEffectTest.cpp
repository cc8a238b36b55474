/*
 * Checks an effect that maps colours through a table read from a file. Tests write small tables
 * into a temporary folder, hand the path to the effect with setTable, and compare pixels from run
 * or pixel. The table is loaded and converted to a grid when the effect processes a picture, and
 * converted grids are kept in a cache shared between effects, looked up by path. Tests that care
 * about loading therefore use fresh file names, or rewrite a file on purpose. The rest covers
 * blending, colour shaping, failed loads, parallel renders and the four file formats.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestData.h"

#include <lcms2.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/colour_effects/LUTMappingEffect.h>
#include <vexa/effects/EffectFactory.h>

#include "../tone_effects/ToneTestSupport.h"

namespace {

using namespace tonetest;

// A table file of side n whose entry at grid colour c is f(c), red fastest.
template <typename F>
std::string writeCube(const vxtest::TempDir& dir, const std::string& name, int n, F f) {
    // Red is the innermost loop because the cube format lists red fastest. The side n has to be at
    // least 2, since grid positions are divided by n - 1: with n = 33, index 16 stands for 0.5.
    std::ofstream out(dir / name, std::ios::binary);
    out << "LUT_3D_SIZE " << n << "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const PixelRGB<float> c = f(PixelRGB<float>{float(r) / float(n - 1), float(g) / float(n - 1),
                                                            float(b) / float(n - 1)});
                out << c.r << ' ' << c.g << ' ' << c.b << '\n';
            }
    return (dir / name).string();
}

std::string identityCube(const vxtest::TempDir& dir, const std::string& name) {
    return writeCube(dir, name, 33, [](PixelRGB<float> c) { return c; });
}

// Halves every channel: easy to tell from the input whichever table is in force.
std::string darkerCube(const vxtest::TempDir& dir, const std::string& name, float factor = 0.5f) {
    return writeCube(dir, name, 9, [factor](PixelRGB<float> c) { return PixelRGB<float>{c.r * factor, c.g * factor, c.b * factor}; });
}

// The path travels as optional data on parameter 0, the one named Texture, while the sliders are
// found by name. All four settings are written on each call, so a slider left out of the arguments
// goes back to the value given here.
void setTable(Effect& effect, const std::string& path, float amount = 100, float contrast = 0, float saturation = 0) {
    auto list = effect.getCurrentParameters();
    list[0].setOptionalData(path);
    for (auto& p : list) {
        if (p.name == "Amount") p.setValue(amount);
        if (p.name == "Contrast") p.setValue(contrast);
        if (p.name == "Saturation") p.setValue(saturation);
    }
    effect.setParameters(list);
}

// Index 2 is a neutral grey, and indices 3 and 4 hold values above 1 and below 0, so a copy test
// also covers colours outside the table's range.
ImageDataPtr colours() {
    auto img = std::make_shared<ImageData>(Size{6, 1}, ImageDataColorProfileType_KelvraRGB);
    const PixelRGB<float> c[] = {{0.2f, 0.4f, 0.6f}, {0.9f, 0.1f, 0.3f}, {0.5f, 0.5f, 0.5f},
                                 {1.4f, 0.3f, 0.2f}, {-0.2f, 0.6f, 2.0f}, {0.05f, 0.7f, 0.45f}};
    std::copy(std::begin(c), std::end(c), img->data());
    return img;
}

// Runs a picture of one pixel, which lets a test state a single colour and read back its result.
PixelRGB<float> pixel(Effect& effect, PixelRGB<float> c) { return run(effect, std::make_shared<ImageData>(Size{1, 1}, c, ImageDataColorProfileType_KelvraRGB))->data()[0]; }

TEST(LUTMappingEffect, AmountBlendsAndTheExcessPassesThrough) {
    vxtest::TempDir dir;
    const std::string dark = darkerCube(dir, "dark.cube");
    LUTMappingEffect none;
    // The table is usable, so an unchanged picture can only come from the zero amount.
    setTable(none, dark, 0);
    const auto in = colours();
    EXPECT_TRUE(sameBytes(*run(none, in), *in));

    LUTMappingEffect full;
    setTable(full, dark);
    const auto out = run(full, in);
    EXPECT_LT(out->data()[2].g, 0.4f);  // the table is in force on the grey
    // 1.4 is looked up as 1 and keeps its 0.4.
    const PixelRGB<float> over = pixel(full, {1.4f, 0.3f, 0.2f}), at = pixel(full, {1.0f, 0.3f, 0.2f});
    EXPECT_NEAR(over.r - at.r, 0.4f, 1e-6f);
    // Only red was over the range, so both colours make the same lookup and green has to match
    // exactly.
    EXPECT_EQ(over.g, at.g);

    LUTMappingEffect half;
    setTable(half, dark, 50);
    const PixelRGB<float> h = pixel(half, {0.9f, 0.1f, 0.3f}), f = pixel(full, {0.9f, 0.1f, 0.3f});
    // Amount 50 lands half way between the input and the fully mapped value, which is why the full
    // result is measured first.
    EXPECT_NEAR(h.r, 0.9f + 0.5f * (f.r - 0.9f), 1e-6f);
}

TEST(LUTMappingEffect, IdentityTableKeepsColoursInsideSRgb) {
    vxtest::TempDir dir;
    LUTMappingEffect effect;
    setTable(effect, identityCube(dir, "identity.cube"));
    // Colours of little chroma lie in cells whose corners are all inside sRGB.
    const cmsHTRANSFORM toWorking = createSRgbKelvraTransformFloat();
    // The samples are given in sRGB and converted to the working space the effect expects. The
    // tolerance leaves room for interpolating in the converted grid, which does not reproduce an
    // identity table exactly.
    for (PixelRGB<float> s : {PixelRGB<float>{0.5f, 0.45f, 0.4f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.5f, 0.55f}, {0.3f, 0.3f, 0.28f}}) {
        PixelRGB<float> c;
        cmsDoTransform(toWorking, &s, &c, 1);
        const PixelRGB<float> o = pixel(effect, c);
        EXPECT_NEAR(o.r, c.r, 4e-3f);
        EXPECT_NEAR(o.g, c.g, 4e-3f);
        EXPECT_NEAR(o.b, c.b, 4e-3f);
    }
    cmsDeleteTransform(toWorking);
}

TEST(LUTMappingEffect, SaturationAndContrastShapeWhatTheTableSees) {
    vxtest::TempDir dir;
    const std::string dark = darkerCube(dir, "dark.cube");
    // All four use the same table and differ in one slider, so a difference between them comes
    // from that slider alone.
    LUTMappingEffect plain, grey, flat, steep;
    setTable(plain, dark);
    setTable(grey, dark, 100, 0, -100);
    setTable(flat, dark, 100, -100, 0);
    setTable(steep, dark, 100, 100, 0);
    // Saturation -100 feeds the table the grey of the colour.
    const PixelRGB<float> c{0.8f, 0.3f, 0.1f};
    // For this colour the weighted sum is about 0.427. Feeding that grey to the plain effect gives
    // the reference, which holds only if desaturation happens before the lookup.
    const float y = 0.587f * 0.3f + (0.114f * 0.1f + 0.2989f * 0.8f);
    const PixelRGB<float> g = pixel(grey, c), ref = pixel(plain, {y, y, y});
    EXPECT_NEAR(g.r, ref.r, 1e-6f);
    EXPECT_NEAR(g.b, ref.b, 1e-6f);
    // Contrast -100 and 100 scale the distance from mid-grey by 0.7 and 1.3.
    const PixelRGB<float> lo = pixel(flat, {0.7f, 0.7f, 0.7f}), loRef = pixel(plain, {0.64f, 0.64f, 0.64f});
    const PixelRGB<float> hi = pixel(steep, {0.7f, 0.7f, 0.7f}), hiRef = pixel(plain, {0.76f, 0.76f, 0.76f});
    EXPECT_NEAR(lo.g, loRef.g, 1e-5f);
    EXPECT_NEAR(hi.g, hiRef.g, 1e-5f);
}

TEST(LUTMappingEffect, MissingUnknownOrBrokenTablesCopyTheInput) {
    vxtest::TempDir dir;
    const auto in = colours();
    // Side 2 calls for eight rows of three numbers, so this file ends too early. The next one has
    // a cube header under an extension that is not a table format.
    std::ofstream(dir / "broken.cube") << "LUT_3D_SIZE 2\n0 0\n";
    std::ofstream(dir / "table.png") << "LUT_3D_SIZE 2\n";
    // The first two paths name no existing file, which the effect treats as nothing to do and
    // reports as success. The last two exist and have to return false. In all four cases the
    // output is still a full copy of the input.
    for (const std::string& path : {std::string(), (dir / "missing.cube").string(), (dir / "broken.cube").string(),
                                   (dir / "table.png").string()}) {
        LUTMappingEffect effect;
        setTable(effect, path);
        EffectCallContext ctx = callFor(in);
        // GoogleTest allows one stderr capture at a time, so each one has to be closed by
        // GetCapturedStderr before the next pass opens another.
        testing::internal::CaptureStderr();
        // A file that is there but cannot be used fails the effect, with the reason logged.
        const bool present = path.find("missing") == std::string::npos && !path.empty();
        EXPECT_EQ(effect.processImage(ctx), !present) << path;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(sameBytes(*ctx.output, *in)) << path;
        EXPECT_EQ(effect.convertedGrid(), nullptr) << path;
        EXPECT_EQ(effect.loadFailure().empty(), !present) << path;
        if (present) {
            // The stored reason has to appear in the log text, so what a caller reads from
            // loadFailure and what the log says cannot drift apart.
            EXPECT_NE(log.find(effect.loadFailure()), std::string::npos) << log;
        }
    }
    // After a broken table the previous one comes back from the cache.
    const std::string dark = darkerCube(dir, "back.cube");
    LUTMappingEffect effect;
    setTable(effect, dark);
    const PixelRGB<float> first = pixel(effect, {0.6f, 0.6f, 0.6f});
    setTable(effect, (dir / "broken.cube").string());
    {
        // processImage is called directly so that its false result can be checked.
        EffectCallContext ctx = callFor(std::make_shared<ImageData>(Size{1, 1}, PixelRGB<float>{0.6f, 0.6f, 0.6f},
                                                                    ImageDataColorProfileType_KelvraRGB));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(effect.processImage(ctx));
        testing::internal::GetCapturedStderr();
        // The grey comes out as it went in, so the effect does not go on using the table from
        // before the failed load.
        EXPECT_EQ(ctx.output->data()[0].g, 0.6f);
    }
    setTable(effect, dark);
    EXPECT_EQ(pixel(effect, {0.6f, 0.6f, 0.6f}).g, first.g);
}

TEST(LUTMappingEffect, OneDimensionalTableBecomesAGridOfTwiceItsLength) {
    vxtest::TempDir dir;
    // Writes a different curve for each channel: a square, a straight line and a square root, all
    // running from 0 to 1.
    auto curve = [&](const std::string& name, int n) {
        std::ofstream out(dir / name);
        out << "LUT_1D_SIZE " << n << "\n";
        for (int i = 0; i < n; ++i) {
            const float x = float(i) / float(n - 1);
            out << x * x << ' ' << x << ' ' << std::sqrt(x) << '\n';
        }
        return (dir / name).string();
    };
    struct Case {
        int entries, side;
    };
    // Twice the length gives 34 and 128 for the first two. For 65536 entries it would be 131072,
    // so the side stops at kMaxGridSide.
    for (const Case c : {Case{17, 34}, Case{64, 128}, Case{65536, LUTMappingEffect::kMaxGridSide}}) {
        LUTMappingEffect effect;
        setTable(effect, curve("curve" + std::to_string(c.entries) + ".cube", c.entries));
        run(effect, colours());
        ASSERT_TRUE(effect.convertedGrid()) << c.entries;
        EXPECT_EQ(effect.convertedGrid()->size, c.side) << c.entries;
    }
}

TEST(LUTMappingEffect, ConvertedTablesAreSharedThroughACacheOfTwenty) {
    vxtest::TempDir dir;
    vxtest::LogCapture log;
    const std::string path = darkerCube(dir, "first.cube", 0.5f);
    const PixelRGB<float> grey{0.6f, 0.6f, 0.6f};
    LUTMappingEffect one;
    setTable(one, path);
    const float before = pixel(one, grey).g;
    // take also empties the captured log, so each later search sees just the messages written
    // since the previous one.
    EXPECT_EQ(log.take().find("from cache"), std::string::npos);

    // The file changes on disk: a second effect still gets the converted table from the cache.
    darkerCube(dir, "first.cube", 0.9f);
    LUTMappingEffect two;
    setTable(two, path);
    EXPECT_EQ(pixel(two, grey).g, before);
    EXPECT_NE(log.take().find("LUTMappingEffect. Loading LUT-table from cache!"), std::string::npos);
    // Equal pointers show that the grid is shared between the effects and not converted a second
    // time.
    EXPECT_EQ(two.convertedGrid(), one.convertedGrid());

    // A clone starts with the table and reads nothing.
    auto copy = one.clone();
    // The clone matches the old pixel without a cache message, so it received the grid from the
    // original and did not look it up.
    ASSERT_TRUE(copy);
    EXPECT_EQ(pixel(*copy, grey).g, before);
    EXPECT_EQ(log.take().find("from cache"), std::string::npos);

    // As many new paths as the cache has places push the first table out. The effects above still
    // hold its grid, but that does not keep the entry in the cache.
    for (int i = 0; i < int(LUTMappingEffect::kCachedTables); ++i) {
        LUTMappingEffect other;
        setTable(other, darkerCube(dir, "other" + std::to_string(i) + ".cube", 0.3f));
        run(other, colours());
    }
    LUTMappingEffect three;
    setTable(three, path);
    EXPECT_GT(pixel(three, grey).g, before + 0.1f);  // read again: the new contents
}

TEST(LUTMappingEffect, RendersSharingOneEffectMapThroughOneTable) {
    vxtest::TempDir dir;
    LUTMappingEffect effect;
    setTable(effect, darkerCube(dir, "shared.cube"));
    const auto in = scene({64, 48});
    constexpr int kThreads = 4;
    std::vector<ImageDataPtr> outs(kThreads);
    // The latch releases all four threads together. No picture has been processed by this effect
    // before, so the first load of the table happens while they compete for it.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            EffectCallContext ctx = callFor(in);
            start.arrive_and_wait();
            effect.processImage(ctx);
            // Each thread writes its own element of a vector that was sized beforehand, so the
            // results need no lock.
            outs[size_t(t)] = ctx.output;
        });
    for (auto& t : threads) t.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_TRUE(sameBytes(*outs[0], *outs[size_t(t)]));
    EXPECT_LT(outs[0]->data()[0].g, in->data()[0].g);
}

// One table, halving every channel, in each of the four formats: each file's own domain is
// undone, so all four give the same picture.
TEST(LUTMappingEffect, EveryFormatAppliesInItsOwnUnits) {
    vxtest::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    std::string cube = "LUT_3D_SIZE 2\n", dl = "0 4095\n", csp = "CSPLUTV100\n3D\n", look;
    // Each channel gets a two-point curve from 0 and 1 to 0 and 1, which leaves the input
    // unchanged ahead of the grid.
    for (int c = 0; c < 3; ++c) csp += "2\n0.0 1.0\n0.0 1.0\n";
    csp += "2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                // These loops run red fastest, and the cube, csp and look tables all take their
                // entries in this order.
                const std::string row = std::to_string(0.5f * r) + " " + std::to_string(0.5f * g) + " " +
                                        std::to_string(0.5f * b) + "\n";
                cube += row;
                csp += row;
                for (float v : {0.5f * r, 0.5f * g, 0.5f * b}) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    char hex[9];
                    // The look format carries floats as hex digits, lowest byte first: 0.5 has the
                    // bits 3F000000 and is written as 0000003F. Shifting the integer gives this
                    // order on any host, and the nine characters hold eight digits and the
                    // terminator.
                    for (int k = 0; k < 4; ++k) std::snprintf(hex + 2 * k, 3, "%02X", (bits >> (8 * k)) & 0xFF);
                    look += hex;
                }
            }
    for (int r = 0; r < 2; ++r)  // blue fastest, 12-bit units
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b) dl += std::to_string(2048 * r) + " " + std::to_string(2048 * g) + " " + std::to_string(2048 * b) + "\n";
    const std::string paths[] = {write("t.cube", cube), write("t.3dl", dl), write("t.csp", csp),
                                 write("t.look", "<look>\n<LUT>\n<size>\"2\"</size>\n<data>\"" + look + "\"</data>\n</LUT>\n</look>\n")};
    const auto in = colours();
    LUTMappingEffect reference;
    setTable(reference, paths[0]);
    const auto want = run(reference, in);
    // A table that fails to load copies the input, so four failures would agree with each other.
    // This check makes sure that the reference really was mapped.
    EXPECT_GT(maxAbsDiff(*want, *in), 0.1f);
    for (const std::string& path : paths) {
        LUTMappingEffect effect;
        setTable(effect, path);
        EXPECT_LT(maxAbsDiff(*run(effect, in), *want), 2e-3f) << path;
    }
}

TEST(LUTMappingEffect, FactoryMakesIt) {
    auto effect = EffectFactory::instance().makeEffectWithID("VEXALUTMappingEffect", nullptr);
    ASSERT_TRUE(dynamic_cast<LUTMappingEffect*>(effect.get()));
    const auto params = effect->getDefaultParameters();
    // setTable relies on this layout, since it puts the path on the first parameter by position.
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].name, "Texture");
    EXPECT_EQ(params[1].defaultValue, 100.0f);
}

TEST(LUTMappingEffect, SampleTablesApply) {
    for (const char* file : {"luts/kdenlive/TEAL_ORANGE.cube", "luts/opencolorio/lustre_33x33x33.3dl",
                             "luts/opencolorio/lut3d_arbitrary.csp"}) {
        const auto path = vxtest::testDataFile(file);
        // Sample files that are not present are passed over, so the test checks whichever ones it
        // finds.
        if (path.empty()) continue;
        LUTMappingEffect effect;
        setTable(effect, path.string());
        const auto in = scene({32, 16});
        EXPECT_GT(maxAbsDiff(*run(effect, in), *in), 0.01f) << file;
    }
}

}  // namespace
