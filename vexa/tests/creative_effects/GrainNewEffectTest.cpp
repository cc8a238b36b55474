/*
 * Tests film grain whose noise plane is built once per geometry and kept in one of two slots,
 * chosen by whether the call has a reference image. A noise value depends on the pixel's position
 * in the full picture, so tiles match the full render and a reduced render averages the values
 * that fall into each cell. Some tests build a plane directly and read its slot; others run
 * processImage and count the builds. Amount, Size and Roughness change how the noise is applied,
 * not the stored plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CreativeTestSupport.h"

#include <vexa/creative_effects/GrainNewEffect.h>
#include <vexa/gpu/GrainNoise.h>

using namespace vexa;
using namespace vxtest;

namespace {

// Carries the return value along, so that a test can check it apart from the pixels.
struct Render {
    ImageDataPtr output;
    bool ok = false;
};

// An input of `out` showing `region` of a picture of `full`.
Render render(Effect& e, Size full, Size out, Rect region, bool withReference) {
    // The effect belongs to the caller and keeps its slots between calls, which the reuse tests
    // depend on.
    EffectCallContext ctx;
    ctx.input = picture(out.width, out.height, ramp);
    ctx.output = std::make_shared<ImageData>(out, PixelRGB<float>{9, 9, 9}, ImageDataColorProfileType_KelvraRGB);
    // The input doubles as the reference; these tests need it only to select the slot.
    if (withReference) ctx.reference = ctx.input;
    ctx.roi = region;
    ctx.image = imageOf(picture(full.width, full.height, ramp));
    Render r;
    r.ok = e.processImage(ctx);
    r.output = ctx.output;
    return r;
}

std::vector<float> slotCopy(const GrainNewEffect& e, bool noReference, Size out) {
    // A bare pointer without a length, so the size passed in must be the one the plane was built
    // for. The copy stays valid when the slot is rebuilt.
    const float* d = e.slotData(noReference);
    return std::vector<float>(d, d + size_t(out.width) * out.height);
}

TEST(FilmGrain, KeyIsBuiltAsInTheExample) {
    // Three parts make up the key: output size, full size and region. No parameter value is among
    // them.
    EXPECT_EQ(GrainNewEffect::grainKey({1000, 750}, {4000, 3000}, {0, 0, 4000, 3000}),
              "(w:1000 h:750)(w:4000 h:3000)(x:0 y:0 w:4000 h:3000)");
}

TEST(FilmGrain, AmountZeroIsAnExactCopy) {
    GrainNewEffect e;
    setValues(e, {{"Amount", 0}, {"Size", 80}, {"Roughness", 90}});
    const Render r = render(e, {120, 80}, {60, 40}, {0, 0, 120, 80}, false);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(samePixels(*r.output, *picture(60, 40, ramp)));
    // With nothing to apply, the noise isn't even generated.
    EXPECT_EQ(e.grainBuilds(), 0);
}

TEST(FilmGrain, ReRendersReuseTheNoiseAndEachKindKeepsItsOwnSlot) {
    GrainNewEffect e;
    const Size full{200, 150}, out{100, 75};
    const Rect whole{0, 0, 200, 150};
    setValues(e, {{"Amount", 60}});
    const Render first = render(e, full, out, whole, false);
    // Kept to show later that the plane stayed in the same memory.
    const float* noise = e.slotData(true);
    // Other values give another picture from the same plane, as the key hasn't changed.
    setValues(e, {{"Amount", 90}, {"Size", 70}, {"Roughness", 5}});
    const Render other = render(e, full, out, whole, false);
    EXPECT_FALSE(samePixels(*first.output, *other.output));
    // The first render only set Amount, so these are the values it ran with by default. They must
    // be set again because the effect keeps its last ones.
    setValues(e, {{"Amount", 60}, {"Size", 20}, {"Roughness", 30}});
    const Render again = render(e, full, out, whole, false);
    EXPECT_EQ(e.grainBuilds(), 1);
    EXPECT_EQ(e.slotData(true), noise);
    EXPECT_TRUE(samePixels(*first.output, *again.output));

    // The same geometry with a reference image fills the other slot, once.
    render(e, full, out, whole, true);
    EXPECT_EQ(e.grainBuilds(), 2);
    // The keys are equal while the planes are separate, so a match in one slot doesn't fill the
    // other.
    EXPECT_EQ(e.slotKey(false), e.slotKey(true));
    EXPECT_NE(e.slotData(false), e.slotData(true));
    // Alternates the two kinds in both orders; neither may push the other out of its slot.
    for (int k = 0; k < 3; ++k) {
        render(e, full, out, whole, k % 2 == 0);
        render(e, full, out, whole, k % 2 == 1);
    }
    EXPECT_EQ(e.grainBuilds(), 2);
    // A new geometry replaces only its own kind's slot.
    render(e, full, {50, 40}, whole, true);
    EXPECT_EQ(e.grainBuilds(), 3);
    // The slot for calls without a reference still has the 100 x 75 key, although the other was
    // just rebuilt for 50 x 40.
    EXPECT_EQ(e.slotKey(true), GrainNewEffect::grainKey({100, 75}, full, whole));
}

TEST(FilmGrain, FullRenderAndFullSizeTilesShareTheNoise) {
    GrainNewEffect e;
    const Size full{160, 120};
    // At full size each cell covers exactly one pixel, so it holds the point value itself and no
    // mean.
    e.generateGrainBuf(full, full, {0, 0, 160, 120}, true);
    const std::vector<float> whole = slotCopy(e, true, full);
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 160; x += 5) ASSERT_EQ(whole[size_t(y) * 160 + x], riri::grainPointValue(x, y, 160, 120));
    // An inner tile, a strip along the bottom and the very last pixel. Each output has its tile's
    // size, so the scale stays 1; the first value of the inner tile must equal whole[21 * 160 +
    // 37].
    for (const Rect tile : {Rect{37, 21, 50, 40}, Rect{0, 100, 160, 20}, Rect{159, 119, 1, 1}}) {
        e.generateGrainBuf(tile.size(), full, tile, false);
        const std::vector<float> t = slotCopy(e, false, tile.size());
        for (int y = 0; y < tile.height; ++y)
            for (int x = 0; x < tile.width; ++x)
                ASSERT_EQ(t[size_t(y) * tile.width + x], whole[size_t(tile.y + y) * 160 + tile.x + x]) << x << "," << y;
    }
}

TEST(FilmGrain, ReducedCellsHoldTheMeanOfTheirPixels) {
    GrainNewEffect e;
    const Size full{1400, 1100}, out{64, 48};
    const Rect region{30, 20, 1000, 900};
    e.generateGrainBuf(out, full, region, true);
    const std::vector<float> cells = slotCopy(e, true, out);
    // Sequential reference, summed in the same order: one writer per cell in any schedule.
    std::vector<float> sum(cells.size(), 0.0f), count(cells.size(), 0.0f);
    // The expected values must use the same float factors, or a pixel near a border could fall
    // into another cell. The last column, 999, gives 63.9 and so lands in cell 63.
    const float sx = 64.0f / 1000.0f, sy = 48.0f / 900.0f;
    for (int c = 0; c < region.height; ++c)
        for (int i = 0; i < region.width; ++i) {
            const size_t k = size_t(int(float(c) * sy)) * 64 + size_t(int(float(i) * sx));
            // The cell follows from the position within the region, but the noise needs the
            // position in the full picture, hence the added offset.
            sum[k] += riri::grainPointValue(region.x + i, region.y + c, full.width, full.height);
            count[k] += 1.0f;
        }
    for (size_t k = 0; k < cells.size(); ++k) {
        ASSERT_GT(count[k], 0.0f);
        // Exact equality holds only because the floats are summed in the same order.
        ASSERT_EQ(cells[k], sum[k] / count[k]) << k;
    }
}

TEST(FilmGrain, CellsWithoutSamplesAndConstantPlanesAreDefined) {
    GrainNewEffect e;
    // Wider region than input, shorter than input: many cells get no sample.
    e.generateGrainBuf({40, 90}, {300, 200}, {0, 0, 300, 30}, true);
    // 30 region rows spread over 90 output rows reach at most every third one. The cells in
    // between have a count of zero and must still hold a finite value from 0 up to, but not
    // including, 1.
    for (float v : slotCopy(e, true, {40, 90})) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
    // A one-pixel input has a constant grain plane: neutral grain leaves the pixel as it is.
    setValues(e, {{"Amount", 100}});
    const Render one = render(e, {1, 1}, {1, 1}, {0, 0, 1, 1}, false);
    EXPECT_TRUE(samePixels(*one.output, *picture(1, 1, ramp)));
    // Sends the same sparse geometry through the whole effect, where a bad cell would spread into
    // the pixels.
    const Render mixed = render(e, {300, 200}, {40, 90}, {0, 0, 300, 30}, false);
    for (int64_t i = 0; i < mixed.output->area(); ++i) ASSERT_TRUE(std::isfinite(mixed.output->data()[i].r));
}

TEST(FilmGrain, SizeZeroOnAPictureRendered2560WideHasRadiusOne) {
    GrainNewEffect e;
    setValues(e, {{"Size", 0}});
    // grainRadius takes the mapped value, not the raw Size, so the test maps the 0 first.
    const float Sz = Effect::Parameters::_mapParameter(Effect::Parameters::get(e.getCurrentParameters(), "Size"), 0.1f, 0.4f, 0.25f);
    EXPECT_FLOAT_EQ(GrainNewEffect::grainRadius(Sz, 2560, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(GrainNewEffect::grainRadius(Sz, 1280, 2.0f), 1.0f);  // half of it shown at full scale
}

TEST(FilmGrain, GrainChangesThePictureWithinItsRange) {
    GrainNewEffect e;
    setValues(e, {{"Amount", 100}, {"Roughness", 100}});
    const Render r = render(e, {400, 300}, {200, 150}, {0, 0, 400, 300}, false);
    const ImageDataPtr in = picture(200, 150, ramp);
    double change = 0;
    for (int64_t i = 0; i < r.output->area(); ++i) {
        const PixelRGB<float> p = r.output->data()[i];
        // Both parameters are at 100 here, so the grain is at its strongest when the range is
        // checked.
        for (float v : {p.r, p.g, p.b}) {
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
        change += std::fabs(p.r - in->data()[i].r);
    }
    // Averages the change in red over the picture, so a few altered pixels wouldn't be enough.
    EXPECT_GT(change / double(r.output->area()), 0.01);
    EXPECT_FALSE(e.usesOpenCL());
}

}  // namespace
