/*
 * Checks the zoom blur at two levels: the effect, with its settings, geometry and opacity, and the
 * pixel engine beneath it, driven directly from hand-set parameters. Effect tests set values by
 * name and then call geometry or processImage, while engine tests fill GradientBlur::Parameters.
 * Noise serves as input because averaging it shows twice, as changed pixels and as a smaller
 * spread of values.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <vexa/blur_detail_effects/ZoomBlur.h>
#include <vexa/blur_detail_effects/ZoomBlurEffect.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>

#include "BlurTestSupport.h"
#include "support/EffectParameters.h"

namespace {

using vexa::GradientBlur;
using vexa::PixelRGB;
using vexa::ZoomBlurEffect;
using namespace vxtest;

TEST(ZoomBlurEffect, WholePictureGeometry) {
    ZoomBlurEffect e;
    setValue(e, "Amount", 50);
    ZoomBlurEffect::Geometry g = e.geometry({1620, 1080}, {0, 0, 1620, 1080}, nullptr);
    // Half of the last column and row, cut down: 1619 / 2 = 809.5 gives 809 and 1079 / 2 = 539.5
    // gives 539.
    EXPECT_EQ(g.centerX, 809);
    EXPECT_EQ(g.centerY, 539);
    EXPECT_EQ(g.minSide, 1080);
    EXPECT_EQ(g.innerRadius, 420);
    EXPECT_EQ(g.outerRadius, 1206);
    EXPECT_EQ(g.markerRadius, 846);
    EXPECT_EQ(g.blurRadius, 50);
    setValue(e, "Amount", 100);
    // An empty rectangle still gives geometry for the whole size. The radius follows the shorter
    // side relative to 1080: an amount of 100 gives 100 here, and 100 · 4000 / 1080 = 370.4, cut
    // to 370, for the larger picture.
    EXPECT_EQ(e.geometry({1620, 1080}, {}, nullptr).blurRadius, 100);
    EXPECT_EQ(e.geometry({6000, 4000}, {}, nullptr).blurRadius, 370);
    setValue(e, "Inner radius", 10);
    setValue(e, "Radius difference", 10);
    g = e.geometry({1620, 1080}, {}, nullptr);
    EXPECT_EQ(g.innerRadius, 0);
    EXPECT_EQ(g.outerRadius, 200);
    setValue(e, "X", -100);
    EXPECT_EQ(e.geometry({1620, 1080}, {}, nullptr).centerX, 0);
    setValue(e, "X", 100);
    EXPECT_EQ(e.geometry({1620, 1080}, {}, nullptr).centerX, 1619);
}

TEST(ZoomBlurEffect, NothingToDoPrintsPassAndCopies) {
    // With 100 the effect keeps its defaults, which ask for no blur. With 0 an amount is set as
    // well, so that the zero opacity alone must cause the pass.
    for (float opacity : {100.0f, 0.0f}) {
        ZoomBlurEffect e;
        if (opacity == 0.0f) {
            setValue(e, "Amount", 60);
            setValue(e, "Opacity", 0);
        }
        vexa::EffectCallContext ctx;
        auto in = noiseImage(40, 30);
        ctx.input = in;
        ctx.output = std::make_shared<ImageData>(in->size(), vexa::ImageDataColorProfileType_sRGB);
        EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(e.processImage(ctx)); }), "PASS\n");
        EXPECT_EQ(maxDiff(ctx.output->data(), in->data(), size_t(in->area())), 0.0f);
    }
}

TEST(ZoomBlurEffect, BlursOutsideTheDiscRepeatablyAndHalfOpacityIsTheMean) {
    const int w = 240, h = 160;
    auto in = noiseImage(w, h);
    // A new effect for each call, so that equal results cannot come from state kept by an earlier
    // run.
    auto run = [&](float opacity) {
        ZoomBlurEffect e;
        setValue(e, "Amount", 100);
        setValue(e, "Opacity", opacity);
        setValue(e, "Inner radius", 30);
        vexa::EffectCallContext ctx;
        ctx.input = in;
        ctx.output = std::make_shared<ImageData>(in->size(), vexa::ImageDataColorProfileType_sRGB);
        EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(e.processImage(ctx)); }), "");
        return ctx.output;
    };
    auto full = run(100), again = run(100), half = run(50);
    // Rays that cross one pixel leave the same one's value on every run.
    EXPECT_EQ(maxDiff(full->data(), again->data(), size_t(full->area())), 0.0f);
    // The centre lies inside the inner disc and must come through exactly; the corner pixel lies
    // outside it and must change.
    EXPECT_EQ(full->at(w / 2, h / 2), in->at(w / 2, h / 2));
    EXPECT_NE(full->at(2, h - 3), in->at(2, h - 3));
    const PixelRGB<float>* i = in->data();
    double moved = 0, was = 0;
    for (int64_t k = 0; k < full->area(); ++k) {
        const PixelRGB<float>& o = full->data()[k];
        // A mean of samples stays within their range, so a value beyond the noise's bounds would
        // mean a sample from elsewhere; 1e-5 leaves room for rounding.
        ASSERT_TRUE(o.r >= 0.05f - 1e-5f && o.r <= 0.95f + 1e-5f) << k;
        ASSERT_NEAR(half->data()[k].g, i[k].g + 0.5f * (o.g - i[k].g), 1e-6f) << k;
    }
    // Far out the blur averages many samples: the corner's spread about 0.5 shrinks.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            moved += std::fabs(full->at(x, y).g - 0.5f);
            was += std::fabs(in->at(x, y).g - 0.5f);
        }
    EXPECT_LT(moved, 0.8 * was);
}

TEST(ZoomBlurEngine, RegionsSmallerThanTheRadiusReadOnlyTheRegion) {
    // Centre far outside a tiny region and a radius many times its size: front samples mirror
    // back inside more than once.
    for (const auto& [cx, cy] : {std::pair{-50, 2}, std::pair{3, -40}, std::pair{60, 60}, std::pair{2, 2}}) {
        const int w = 6, h = 5;
        auto src = noiseImage(w, h);
        auto dst = src->copy();
        GradientBlur::Parameters p;
        p.width = w;
        p.height = h;
        p.centerX = cx;
        p.centerY = cy;
        p.innerDistance = 0;
        p.outerDistance = 3;
        p.radius = 40;
        vexa::ZoomBlur(src->data(), dst->data(), p).process();
        for (int64_t k = 0; k < dst->area(); ++k) {
            const PixelRGB<float>& o = dst->data()[k];
            ASSERT_TRUE(o.r >= 0.05f - 1e-5f && o.r <= 0.95f + 1e-5f) << cx << "," << cy << " pixel " << k;
        }
    }
}

TEST(ZoomBlurEngine, ConcurrentClearsOfOneWordKeepEveryBit) {
    const int w = 64, h = 1;
    GradientBlur::Parameters p;
    p.width = w;
    p.height = h;
    vexa::ZoomBlur blur(nullptr, nullptr, p);
    std::atomic<uint64_t> word;
    blur.pending = &word;
    for (int round = 0; round < 200; ++round) {
        word.store(~uint64_t(0));
        // Each index clears its own bit of the shared word. A plain read, change and write would
        // let one thread put back a bit another had just cleared, leaving the word nonzero. The
        // rounds repeat because such a race shows by chance.
        vexa::forEachIndex(64, [&](size_t i) { blur.clearPending(int(i), 0); });
        ASSERT_EQ(word.load(), 0u) << round;
    }
    // The word is declared after the blur and so dies first; the pointer is taken back before
    // that.
    blur.pending = nullptr;
}

TEST(ZoomBlurEngine, ACoveringDiscLeavesThePictureUntouched) {
    const int w = 50, h = 40;
    auto src = noiseImage(w, h);
    auto dst = src->copy();
    GradientBlur::Parameters p;
    p.width = w;
    p.height = h;
    p.centerX = 25;
    p.centerY = 20;
    // The farthest corner, (0, 0), is √(25² + 20²) ≈ 32 from the centre, well within 100, so no
    // pixel reaches the blurred zone.
    p.innerDistance = 100;
    p.outerDistance = 150;
    p.markerDistance = 120;
    p.radius = 10;
    p.baseSize = 800;  // once large enough for position squares
    vexa::ZoomBlur(src->data(), dst->data(), p).process();
    for (int64_t k = 0; k < dst->area(); ++k) ASSERT_EQ(dst->data()[k], src->data()[k]) << k;
}

}  // namespace
