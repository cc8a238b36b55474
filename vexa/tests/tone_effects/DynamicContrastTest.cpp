/*
 * Renders small synthetic pictures through the dynamic contrast effect and calls its histogram,
 * curve and mapping helpers directly. The fixture saves the global settings before a test and puts
 * them back afterwards. A test first writes its settings, then builds an effect that reads them,
 * then runs one call with the log captured. Derived strengths and cache behaviour are judged from
 * the words in that log, so the tests depend on its exact wording. Curves live in caches shared by
 * the whole process, which is why most fixture tests draw fresh pictures. The plain TEST cases at
 * the end need no settings and check numbers worked out by hand.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <vexa/effects/EffectFactory.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/tone_effects/DynamicContrastEffect.h>
#include <vexa/tone_effects/DynamicContrastTiles.h>
#include <vexa/utils/Settings/TuningTree.h>

#include "ToneTestSupport.h"

namespace {

using namespace tonetest;
using namespace vexa::dyncontrast;
using Impl = DynamicContrastEffect::Implementation;

// A picture no other test renders, so the process-wide caches start cold for it.
ImageDataPtr uniquePicture(Size size, float gain = 1.0f) {
    // The seed moves on with every call, so two calls with the same size and gain still differ.
    // Only green gets noise, between 0 and 0.05.
    static unsigned seed = 1;
    std::mt19937 rng(seed++);
    std::uniform_real_distribution<float> noise(0.0f, 0.05f);
    auto img = scene(size, gain);
    for (int64_t i = 0; i < img->area(); ++i) img->data()[i].g += noise(rng);
    return img;
}

// Global settings for the duration of a test; the effects read them through readSettings.
class DynamicContrast : public testing::Test {
protected:
    // Keeps a copy of the whole settings tree, so a test may add or overwrite keys without undoing
    // them one by one.
    void SetUp() override { saved_ = vexa::settings_mutable(); }
    void TearDown() override {
        vexa::settings_mutable() = saved_;
        zaze::cout.muted = true;
    }
    void set(const std::string& key, const std::string& value) { vexa::settings_mutable().put(key, value); }

    // Settings are read here, once, so set() has to come before effect(). The transform settings
    // tell the effect the size of the full picture, which can be larger than the input of a call.
    // A regionWidth of 0 selects the full width.
    static std::shared_ptr<DynamicContrastEffect> effect(const char* id, float boost, Size full, float regionWidth = 0) {
        auto e = std::make_shared<DynamicContrastEffect>(id);
        setValue(*e, "Boost", boost);
        auto ts = std::make_shared<ImageTransformSettings>();
        ts->size = full;
        ts->roi = RectF{0, 0, regionWidth > 0 ? regionWidth : float(full.width), float(full.height)};
        auto extra = std::make_shared<EffectAdditionalSettings>();
        extra->transformSettings = ts;
        e->setAdditionalSettings(extra);
        e->readSettings("");
        return e;
    }
    // One call with standard output captured.
    static std::string render(Effect& e, EffectCallContext& ctx, bool* ok = nullptr) {
        // The log is muted except during the call. If processImage throws, the line that mutes it
        // again is skipped, and TearDown makes up for that.
        zaze::cout.muted = false;
        testing::internal::CaptureStdout();
        const bool result = e.processImage(ctx);
        const std::string text = testing::internal::GetCapturedStdout();
        zaze::cout.muted = true;
        if (ok) *ok = result;
        return text;
    }
    static EffectCallContext call(const ImageDataPtrConst& input, Rect roi, ImageDataPtrConst reference) {
        EffectCallContext ctx = callFor(input);
        ctx.roi = roi;
        ctx.reference = std::move(reference);
        return ctx;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        // The search resumes one character after each match, so overlapping matches count too:
        // "aa" occurs twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    boost::property_tree::ptree saved_;
};

TEST_F(DynamicContrast, IdentifiersParametersAndDerivedStrengths) {
    DynamicContrastEffect expert(DynamicContrastEffect::kExpertIdentifier), plain;
    const auto list = expert.getCurrentParameters();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front().name, "Histogram smoothing");
    EXPECT_EQ(list.back().name, "Boost");
    ASSERT_EQ(plain.getCurrentParameters().size(), 1u);
    EXPECT_EQ(plain.getCurrentParameters()[0].name, "Boost");
    for (const char* id : {"VEXADynamicContrastEffect", "VEXAVantixAIExpertEffect"}) {
        const auto made = EffectFactory::instance().makeEffectWithID(id, nullptr);
        ASSERT_TRUE(made) << id;
        EXPECT_EQ(made->id(), id);
    }

    set("verbose_level", "1");
    struct Case {
        const char* id;
        const char* parameter;
        float value;
        // The line break at the end of each expected text is part of the check. Without it
        // "shadows = 1" would also be found in "shadows = 10000", and a wrong strength would pass.
        std::string expected;
    };
    const Case cases[] = {
        {DynamicContrastEffect::kExpertIdentifier, "Boost", 50, "histogram_filtering_mode = 1\n"},
        {DynamicContrastEffect::kIdentifier, "Boost", 50, "histogram_filtering_mode = 2\n"},
        {DynamicContrastEffect::kExpertIdentifier, "Shadows", 200, "histogram_filter_curve_power_shadows = 10000\n"},
        {DynamicContrastEffect::kExpertIdentifier, "Shadows", 100, "histogram_filter_curve_power_shadows = 1\n"},
        {DynamicContrastEffect::kExpertIdentifier, "Histogram correction", 100, "hist_correction_power = 10000\n"},
        {DynamicContrastEffect::kExpertIdentifier, "Histogram correction", -100, "hist_correction_power = 0\n"},
        {DynamicContrastEffect::kExpertIdentifier, "Boost", 50, "histogram_filter_sigma_amplitude = 0.3\n"},
    };
    const auto in = uniquePicture({24, 16});
    for (const Case& c : cases) {
        auto e = effect(c.id, 50, in->size());
        // The value is set after effect() has read the settings, so the logged strengths must
        // follow the parameter as it stands now, not as it stood at construction.
        setValue(*e, c.parameter, c.value);
        EffectCallContext ctx = call(in, in->rect(), nullptr);
        const std::string text = render(*e, ctx);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.parameter << " " << c.value << ":\n" << text;
    }
}

TEST_F(DynamicContrast, GridAndMargins) {
    const auto e = effect(DynamicContrastEffect::kIdentifier, 10, {6000, 4000});
    Impl impl(*e);
    int nx = 0, ny = 0;
    // The longer side gets 15 tiles and the other side as many of the same size as fit: 6000 / 15
    // = 400 pixels, and 4000 / 400 = 10. A side of one pixel still gets one tile, never none.
    const std::tuple<Size, int, int> grids[] = {
        {{6000, 4000}, 15, 10}, {{4000, 6000}, 10, 15}, {{500, 500}, 15, 15}, {{6000, 1}, 15, 1}};
    for (const auto& [size, ex, ey] : grids) {
        impl.getGridSize(nx, ny, size);
        EXPECT_EQ(nx, ex) << size.width << "x" << size.height;
        EXPECT_EQ(ny, ey) << size.width << "x" << size.height;
    }
    // Half a tile plus three tile sigmas: 3.5 tiles of 400 pixels.
    EXPECT_EQ(e->getInRectForOutRect({2000, 2000, 100, 100}), (Rect{600, 600, 2900, 2900}));
    // The margin is 3.5 x 400 = 1400 pixels on every side: 2000 - 1400 = 600 for the origin and
    // 100 + 2 x 1400 = 2900 for the extent. Both directions use the same margin.
    EXPECT_EQ(e->getOutRectForInRect({2000, 2000, 100, 100}), (Rect{600, 600, 2900, 2900}));
    // Even after growing, this rectangle starts at 9000 - 1400 = 7600, beyond the width of 6000,
    // so nothing is left and the result is the zero rectangle.
    EXPECT_EQ(e->getInRectForOutRect({9000, 100, 100, 100}), (Rect{0, 0, 0, 0}));
}

TEST_F(DynamicContrast, APartialRegionNeedsAThumbnail) {
    set("verbose_level", "1");
    // The input covers 20 x 10 pixels of a 40 x 20 picture and no reference is given. Curves need
    // the whole picture, so the call has to fail instead of using the part.
    const auto in = uniquePicture({20, 10});
    auto e = effect(DynamicContrastEffect::kIdentifier, 50, {40, 20});
    EffectCallContext ctx = call(in, {10, 5, 20, 10}, nullptr);
    testing::internal::CaptureStderr();
    // Starts as true so that the false expected below can only come from the call.
    bool ok = true;
    render(*e, ctx, &ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("No valid histogram source!"), std::string::npos) << err;
}

TEST_F(DynamicContrast, BoostZeroPassesTheInputAndBoostChangesIt) {
    const auto in = uniquePicture({64, 48}, 1.2f);
    // At boost 0 the output must equal the input byte for byte, not just within a tolerance.
    auto neutral = effect(DynamicContrastEffect::kIdentifier, 0, in->size());
    EffectCallContext a = call(in, in->rect(), nullptr);
    render(*neutral, a);
    EXPECT_TRUE(sameBytes(*a.output, *in));

    auto strong = effect(DynamicContrastEffect::kIdentifier, 100, in->size());
    EffectCallContext b = call(in, in->rect(), nullptr);
    bool ok = false;
    render(*strong, b, &ok);
    EXPECT_TRUE(ok);
    // A render that merely copied its input would also return true, so the picture has to differ
    // visibly as well.
    EXPECT_GT(maxAbsDiff(*b.output, *in), 0.01f);
    for (int64_t i = 0; i < b.output->area(); ++i) ASSERT_TRUE(std::isfinite(b.output->data()[i].r));

    // Too few bins for a curve are refused rather than divided by.
    set("histogram_bins_number", "1");
    // Built after the bin count is changed, because an effect picks up settings only when it reads
    // them.
    auto refused = effect(DynamicContrastEffect::kIdentifier, 50, in->size());
    EffectCallContext c = call(in, in->rect(), nullptr);
    // Captured only to keep the expected error message out of the test output; its text is not
    // checked.
    testing::internal::CaptureStderr();
    render(*refused, c, &ok);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
}

TEST_F(DynamicContrast, CurvesAreSharedBetweenRendersOfOnePicture) {
    set("verbose_level", "2");
    // These texts are the only view the test has of the cache. They must match the log letter for
    // letter, or the counts of 0 would pass for the wrong reason.
    const std::string miss = "Cache miss! Calculate histogram", hit = "Cache hit! Got histograms",
                      updated = "Cache entry is updated!";
    {  // Full render, then a preview of a region: the preview uses the full-size curves.
        const auto full = uniquePicture({160, 120});
        const auto thumb = uniquePicture({40, 30});
        // One effect serves both calls, so boost and settings stay the same and only the input and
        // region change.
        auto e = effect(DynamicContrastEffect::kIdentifier, 60, full->size());
        EffectCallContext first = call(full, full->rect(), thumb);
        EXPECT_EQ(count(render(*e, first), miss), 1);
        // The part is a new picture with noise of its own, while the thumbnail is the one from the
        // first call. A hit therefore shows that the record is found through the thumbnail and not
        // through the input.
        const auto part = uniquePicture({40, 30});
        EffectCallContext preview = call(part, {40, 30, 80, 60}, thumb);
        const std::string text = render(*e, preview);
        EXPECT_EQ(count(text, miss), 0) << text;
        EXPECT_EQ(count(text, hit), 1) << text;
    }
    {  // Preview first: the larger full render recomputes and grows the record.
        // New pictures again, so the record left by the block above cannot answer the preview.
        const auto full = uniquePicture({160, 120});
        const auto thumb = uniquePicture({40, 30});
        auto e = effect(DynamicContrastEffect::kIdentifier, 60, full->size());
        const auto part = uniquePicture({40, 30});
        EffectCallContext preview = call(part, {40, 30, 80, 60}, thumb);
        EXPECT_EQ(count(render(*e, preview), miss), 1);
        // The preview had only the 40 x 30 thumbnail to build curves from. The full render brings
        // 160 x 120 pixels under the same thumbnail, so it replaces the curves with finer ones.
        EffectCallContext whole = call(full, full->rect(), thumb);
        std::string text = render(*e, whole);
        EXPECT_EQ(count(text, updated), 1) << text;
        EXPECT_NE(text.find("will be updated using curent 160 x 120 image"), std::string::npos) << text;
        // Now the record is as large as the picture: a second full render hits.
        EffectCallContext again = call(full, full->rect(), thumb);
        text = render(*e, again);
        EXPECT_EQ(count(text, hit), 1) << text;
        EXPECT_EQ(count(text, updated), 0) << text;
    }
    {  // A very large render accepts curves from a source of at least 1.5 megapixels.
        // The thumbnail has 1225 x 1225 = 1,500,625 pixels, just over the 1.5 megapixels, and the
        // picture 2451 x 2451 = 6,007,401. Making either smaller may move the case to the other
        // side of a limit.
        const Size big{2451, 2451};
        const auto thumb = uniquePicture({1225, 1225});
        auto e = effect(DynamicContrastEffect::kIdentifier, 60, big);
        EffectCallContext preview = call(uniquePicture({100, 100}), {0, 0, 1000, 1000}, thumb);
        EXPECT_EQ(count(render(*e, preview), miss), 1);
        // A flat picture is enough here, since the thumbnail decides which record is used and the
        // curves must not be rebuilt from this input.
        const auto full = filled(big, {0.3f, 0.4f, 0.5f});
        EffectCallContext whole = call(full, full->rect(), thumb);
        const std::string text = render(*e, whole);
        EXPECT_EQ(count(text, miss), 0) << text;
        EXPECT_EQ(count(text, updated), 0) << text;
        EXPECT_EQ(count(text, hit), 1) << text;
    }
}

TEST_F(DynamicContrast, ConcurrentRendersOfANewPictureComputeOnce) {
    set("verbose_level", "2");
    const auto in = uniquePicture({200, 150});
    // Two separate effects with equal settings, so the work can be shared only through the
    // process-wide cache and the outputs can be compared byte for byte.
    auto a = effect(DynamicContrastEffect::kIdentifier, 60, in->size());
    auto b = effect(DynamicContrastEffect::kIdentifier, 60, in->size());
    EffectCallContext ca = call(in, in->rect(), nullptr), cb = call(in, in->rect(), nullptr);
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    // The capture is set up once around both threads instead of through render(), because
    // GoogleTest allows only one capture of standard output at a time. Both threads must be joined
    // before the text is read.
    std::thread t1([&] { a->processImage(ca); }), t2([&] { b->processImage(cb); });
    t1.join();
    t2.join();
    const std::string text = testing::internal::GetCapturedStdout();
    zaze::cout.muted = true;
    EXPECT_EQ(count(text, "Cache miss! Calculate histogram"), 1) << text;
    EXPECT_TRUE(sameBytes(*ca.output, *cb.output));
}

TEST(DynamicContrastCaches, LimitEvictsTheOldestAndFailuresAreDropped) {
    Impl::NormCache cache;
    cache.setLimit(4);
    int runs = 0;
    // The counter rises only when the cache really calls the maker, so it tells a miss from a hit.
    auto make = [&] {
        ++runs;
        return std::make_shared<Impl::norm_cache_data_t>();
    };
    // Five keys against a limit of 4: five runs, and "a", the oldest, is dropped. Asking for "b"
    // then adds no run, while asking for "a" brings the sixth. The get() on each result waits
    // until it is ready.
    for (const char* key : {"a", "b", "c", "d", "e"}) cache.get(key, make).get();
    EXPECT_EQ(cache.size(), 4u);
    cache.get("b", make).get();
    EXPECT_EQ(runs, 5);
    cache.get("a", make).get();
    EXPECT_EQ(runs, 6);
    cache.setLimit(0);
    EXPECT_EQ(cache.size(), 0u);

    // Gives the cache room again, so that the later run for "x" comes from the failure being
    // dropped and not from a lack of space.
    cache.setLimit(4);
    auto fails = []() -> std::shared_ptr<Impl::norm_cache_data_t> { throw std::runtime_error("no curves"); };
    EXPECT_THROW(cache.get("x", fails).get(), std::runtime_error);
    runs = 0;
    EXPECT_NO_THROW(cache.get("x", make).get());
    EXPECT_EQ(runs, 1);
}

TEST(DynamicContrastHistograms, BoxFilterUnderBothBorderRules) {
    struct Case {
        std::vector<float> in;
        int r;
        bool zero;
        std::vector<float> out;
    };
    // With the flag true, the window counts as full and missing samples are zero: the last bin of
    // {3, 6, 9} is (6 + 9 + 0) / 3 = 5. With it false, the sum is divided by the samples really
    // inside: (6 + 9) / 2 = 7.5. Radius 0 changes nothing, and a window may be wider than the
    // data: 10 / 7.
    const Case cases[] = {
        {{3, 6, 9}, 1, true, {3, 6, 5}},
        {{3, 6, 9}, 1, false, {4.5f, 6, 7.5f}},
        {{1, 2, 3, 4}, 0, true, {1, 2, 3, 4}},
        {{4, 0, 0, 0, 0}, 2, false, {4 / 3.0f, 1, 0.8f, 0, 0}},
        {{5, 5}, 3, true, {10 / 7.0f, 10 / 7.0f}},
    };
    for (const Case& c : cases) {
        std::vector<float> v = c.in;
        boxFilterInPlace(v.data(), v.data() + v.size(), c.r, c.zero);
        for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.out[i], 1e-5f) << "r " << c.r << " at " << i;
    }
}

TEST(DynamicContrastHistograms, SmoothingModes) {
    std::vector<float> delta(9, 0.0f);
    // The peak is 3 cubed, so three passes of width 3 stay whole numbers: 9 9 9, then 3 6 9 6 3,
    // then 1 3 6 7 6 3 1.
    delta[4] = 27.0f;
    {  // Mode 0 at amplitude 0 still smooths three times at radius 1.
        auto h = delta;
        smoothHistogram(h, {}, 0, 0.0f, true);
        const float expected[] = {0, 1, 3, 6, 7, 6, 3, 1, 0};
        for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(h[i], expected[i], 1e-4f) << i;
    }
    {  // Mode 1 with a bin sigma below 0.5 keeps the histogram.
        auto h = delta;
        smoothHistogram(h, filterWeights(9, 1.0f, 2.0f, 1, 0.05f), 1, 0.05f, true);
        EXPECT_EQ(h, delta);
    }
    {  // Mode 2: bin 0 has weight 0 and keeps its value.
        // Bin 0 holds 8 next to a 1, so the slightest smoothing there would show.
        std::vector<float> h = {8, 1, 2, 3, 4, 5, 6, 7, 0};
        const auto w = filterWeights(9, 1.0f, 2.0f, 2, 0.3f);
        EXPECT_EQ(w[0], 0.0f);
        smoothHistogram(h, w, 2, 0.3f, true);
        EXPECT_FLOAT_EQ(h[0], 8.0f);
        EXPECT_NE(h[4], 4.0f);
    }
    {  // Trimming clips the peak and spreads its excess over every bin; the sum is kept.
        auto h = delta;
        trimHistogram(h, 1.5f, 0);
        float sum = 0;
        for (float v : h) sum += v;
        // The sum alone would also hold if nothing were trimmed, so the peak has to be lower as
        // well.
        EXPECT_NEAR(sum, 27.0f, 1e-3f);
        EXPECT_LT(h[4], 27.0f);
    }
}

TEST(DynamicContrastHistograms, WhiteInTheLastBinBlackInTheFirstAndEmptyIsIdentity) {
    // Smoothing and trimming are off, so a flat picture fills exactly one bin and the curve can be
    // compared without a tolerance.
    TileSettings s;
    s.bins = 16;
    s.method = 0;
    s.trim = false;
    s.mode = 1;
    s.sigmaA = 0.01f;  // bin sigma below 0.5: no smoothing
    s.pC = 1.0f;
    // 2.0 divided by the divider 2.0 gives exactly 1, which must land in bin 15 and not past the
    // end. The curve is a running share, so it is 0 up to bin 14 and 1 at bin 15.
    const auto white = filled({4, 4}, {2.0f, 2.0f, 2.0f});
    const auto curves = computeTileCurves(*white, 2.0f, s);
    ASSERT_TRUE(curves);
    ASSERT_EQ(curves->size(), 1u);
    EXPECT_EQ((*curves)[0][14], 0.0f);
    EXPECT_EQ((*curves)[0][15], 1.0f);
    const auto black = filled({4, 4}, {0.0f, 0.0f, 0.0f});
    const auto dark = computeTileCurves(*black, 1.0f / 65536, s);
    EXPECT_EQ((*dark)[0][0], 1.0f);
    EXPECT_EQ((*dark)[0][15], 1.0f);
    // One bin cannot form a curve, so the result is null and callers have to test it before use.
    s.bins = 1;
    EXPECT_FALSE(computeTileCurves(*black, 1.0f, s));

    // A tile without samples has no total to divide by. It gets the straight ramp instead: 1/8 in
    // the first bin up to 1 in the last.
    std::vector<float> empty(8, 0.0f);
    histogramToCurve(empty, 0.75f);
    for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(empty[i], float(i + 1) / 8);
    // The identity curve maps a lightness onto itself.
    EXPECT_NEAR(curveValue(empty, 0.5f, 8 * 0.99998474f), 0.5f, 1e-4f);
}

TEST(DynamicContrastMapping, CoordinatesAndDivider) {
    const CoordinateMap whole = coordinateMap({100, 50}, {0, 0, 100, 50}, {100, 50});
    EXPECT_FLOAT_EQ(whole.sx * 99 + whole.ox, 1.0f);
    // A side of one pixel has no span to divide by, so its scale is 0 and it sits at the middle,
    // 0.5.
    const CoordinateMap single = coordinateMap({100, 1}, {0, 0, 100, 1}, {100, 1});
    EXPECT_FLOAT_EQ(single.oy, 0.5f);
    EXPECT_FLOAT_EQ(single.sy, 0.0f);
    // Columns 50 to 100 of 101 cover 0.5 to 1. Shown as a single output column, they are
    // represented by their middle, 0.75.
    const CoordinateMap part = coordinateMap({101, 101}, {50, 0, 51, 101}, {1, 101});
    EXPECT_FLOAT_EQ(part.ox, 0.75f);

    const auto img = greys({0.5f, 2.0f, 3.0f, 4.0f});
    // A share of 0, a count of 0 and a null pointer all give the neutral divider 1, although the
    // largest value here is 4.
    EXPECT_EQ(normalisationDivider(img->data(), 4, 0.0f), 1.0f);
    EXPECT_EQ(normalisationDivider(img->data(), 0, 1.0f), 1.0f);
    EXPECT_EQ(normalisationDivider(nullptr, 4, 1.0f), 1.0f);
    // K = trunc(0.5 x 4 + 1) = 3: the third largest of twelve channel values.
    EXPECT_EQ(normalisationDivider(img->data(), 4, 0.5f), 4.0f);
    // Now K = trunc(1 x 4 + 1) = 5. The values in falling order are 4, 4, 4, 3, 3, so the fifth is
    // 3.
    EXPECT_EQ(normalisationDivider(img->data(), 4, 1.0f), 3.0f);
    // The value picked here is 0, which cannot serve as a divider, so 1 is returned.
    const auto zeros = greys({0.0f, 0.0f});
    EXPECT_EQ(normalisationDivider(zeros->data(), 2, 1.0f), 1.0f);
}

TEST(DynamicContrastMapping, ShadowLiftKeepsThePartAboveOne) {
    const auto bright = scene({48, 32}, 1.6f);
    // liftShadows works in place, so each variant gets its own copy and the source stays available
    // for comparison.
    auto clamped = std::make_shared<ImageData>(*bright);
    for (int64_t i = 0; i < clamped->area(); ++i) {
        auto& p = clamped->data()[i];
        p = {std::min(p.r, 1.0f), std::min(p.g, 1.0f), std::min(p.b, 1.0f)};
    }
    auto lifted = std::make_shared<ImageData>(*bright);
    liftShadows(lifted, 0.5f, 3.0f);
    liftShadows(clamped, 0.5f, 3.0f);
    bool changed = false;
    for (int64_t i = 0; i < bright->area(); ++i) {
        const auto &b = bright->data()[i], &l = lifted->data()[i], &c = clamped->data()[i];
        // A channel at 1.6 must come out as the lifted value of 1.0 plus 0.6. This holds only if
        // the lift itself does not depend on how far the picture goes above 1.
        EXPECT_NEAR(l.r, c.r + std::max(b.r - 1.0f, 0.0f), 1e-5f);
        EXPECT_NEAR(l.b, c.b + std::max(b.b - 1.0f, 0.0f), 1e-5f);
        // If the lift did nothing, the sums above would still agree, so at least one green value
        // has to move.
        changed = changed || std::abs(l.g - b.g) > 1e-3f;
    }
    EXPECT_TRUE(changed);
    // A black picture (smoothed luma 0) stays black.
    auto black = filled({8, 8}, {0, 0, 0});
    liftShadows(black, 0.5f, 2.0f);
    EXPECT_EQ(black->data()[10].r, 0.0f);
}

}  // namespace
