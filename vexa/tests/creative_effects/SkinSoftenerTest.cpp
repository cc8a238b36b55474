/*
 * Exercises a skin-smoothing effect on two levels: helper functions for blur scales, blurs and
 * hues are called directly, and whole renders are driven through parameters and settings. Render
 * tests put settings under the effect's id, run a small synthetic picture through the effect and
 * compare pixels or printed lines. Where the picture must stay as it was, the comparison is byte
 * for byte. Turning on "Show mask" makes the colour mask itself the output, so its values can be
 * checked.
 */
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/color/IppFilters.h>
#include <vexa/creative_effects/SkinSoftenerEffect.h>
#include <vexa/creative_effects/SkinSoftenerKernels.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/imaging/FastBlur.h>

#include "creative_effects/CreativeTestSupport.h"
#include "support/Capture.h"

namespace {

using namespace creativetest;
using Entries = std::vector<std::pair<std::string, std::map<std::string, float>>>;
const char* const kId = "VEXASkinSoftenerEffect";

// Edits a copy of the parameter list and hands the whole list back, so the other parameters keep
// their values. A name that matches nothing writes the list back as it was.
void setData(Effect& effect, const std::string& name, const ParameterOptionalData& data) {
    auto list = effect.getCurrentParameters();
    for (auto& p : list)
        if (p.name == name) p.setOptionalData(data);
    effect.setParameters(list);
}

float param(const Effect& e, const char* name) { return findParameterByName(e.getCurrentParameters(), name)->value; }

class SkinSoftener : public TuningTest {};

TEST_F(SkinSoftener, NewEffectHasElevenParametersAndTheMainColour) {
    auto effect = EffectFactory::instance().makeEffectWithID(kId, nullptr);
    ASSERT_TRUE(effect);
    auto* skin = dynamic_cast<SkinSoftenerEffect*>(effect.get());
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->id(), kId);
    const auto params = skin->getCurrentParameters();
    ASSERT_EQ(params.size(), 11u);
    EXPECT_EQ(params.front().name, "Portrait size");
    EXPECT_EQ(params.back().name, "Additional colors");
    EXPECT_TRUE(params.back().hidden);
    EXPECT_EQ(params.back().optionalData(), ParameterOptionalData(Entries{}));
    EXPECT_EQ(skin->includedColors(), (std::vector<PixelRGB<float>>{{177, 150, 111}}));
    EXPECT_TRUE(skin->excludedColors().empty());

    // Zero amounts still render.
    for (const char* n : {"Small details amount", "Medium details amount", "Large details amount"}) setValue(*skin, n, 0);
    // True even though such a render returns the input bytes, as
    // NothingChangesWithoutAmountsOrWithoutAMask checks, so this answer is no sign that pixels
    // will change.
    EXPECT_TRUE(skin->isNeedProcessing());
}

TEST_F(SkinSoftener, ControlColoursClampTheMainColourAndKeepTheRest) {
    SkinSoftenerEffect skin;
    // The first included colour becomes the main one, held in three parameters limited to 0..255:
    // 300 becomes 255 and -5 becomes 0. The second included colour and the excluded one come back
    // as given.
    skin.setControlColors({{300, -5, 20}, {10, 20, 30}}, {{1, 2, 3}});
    EXPECT_EQ(param(skin, "Skin color R"), 255);
    EXPECT_EQ(param(skin, "Skin color G"), 0);
    EXPECT_EQ(param(skin, "Skin color B"), 20);
    EXPECT_EQ(skin.includedColors(), (std::vector<PixelRGB<float>>{{255, 0, 20}, {10, 20, 30}}));
    EXPECT_EQ(skin.excludedColors(), (std::vector<PixelRGB<float>>{{1, 2, 3}}));
    // No included colour: the main colour stays, the extra ones go.
    skin.setControlColors({}, {});
    EXPECT_EQ(skin.includedColors(), (std::vector<PixelRGB<float>>{{255, 0, 20}}));
    EXPECT_TRUE(skin.excludedColors().empty());
}

TEST_F(SkinSoftener, MalformedColoursAreSkippedWithTheirMessages) {
    SkinSoftenerEffect skin;
    // Asked for included colours, the reader rejects the first entry for lacking B, passes over
    // the excluded one and takes the third, whose extra A does no harm.
    setData(skin, "Additional colors",
            Entries{{"included_color", {{"R", 1}, {"G", 2}}},
                    {"excluded_color", {{"R", 9}, {"G", 9}, {"B", 9}}},
                    {"included_color", {{"R", 3}, {"G", 4}, {"B", 5}, {"A", 7}}}});
    std::vector<PixelRGB<float>> got;
    std::string err = vxtest::stderrOf([&] { skin.readOptionalColors("included_color", got); });
    EXPECT_EQ(got, (std::vector<PixelRGB<float>>{{3, 4, 5}}));
    EXPECT_NE(err.find("Invalid color entry! Expected the following map: {\"R\" : r, \"G\": g, \"B\": b}"),
              std::string::npos);

    setData(skin, "Additional colors", std::string("not a list"));
    got.clear();
    err = vxtest::stderrOf([&] { skin.readOptionalColors("included_color", got); });
    EXPECT_TRUE(got.empty());
    EXPECT_NE(err.find("Invalid optional data! Expected std::vector<Parameter::EffectParameter>. Exception: "),
              std::string::npos);

    // The second of three array elements lacks "g"; a keyed child is skipped silently.
    boost::property_tree::ptree array, a, b, c, keyed;
    a.put("r", 200), a.put("g", 150), a.put("b", 120);
    b.put("r", 1), b.put("b", 3);
    c.put("r", 7), c.put("g", 8), c.put("b", "9");
    keyed.put("r", 1), keyed.put("g", 1), keyed.put("b", 1);
    // In a property tree, array elements are children with an empty key. That sets these apart
    // from the "named" child, which is a complete colour and still must not be read.
    array.push_back({"", a});
    array.push_back({"", b});
    array.push_back({"named", keyed});
    array.push_back({"", c});
    settings_mutable().put_child(boost::property_tree::ptree::path_type(std::string(kId) + ".included_colors", '.'),
                                 array);
    skin.readSettings("");
    got.clear();
    err = vxtest::stderrOf([&] { skin.readSettingsColors("included_colors", got); });
    EXPECT_EQ(got, (std::vector<PixelRGB<float>>{{200, 150, 120}, {7, 8, 9}}));
    EXPECT_NE(err.find("Invalid color in \"included_colors\" array"), std::string::npos);
    got.clear();
    // This test puts in no excluded array: an absent one gives no colours and no message.
    EXPECT_EQ(vxtest::stderrOf([&] { skin.readSettingsColors("excluded_colors", got); }), "");
    EXPECT_TRUE(got.empty());
}

TEST(SkinKernels, ScalesFollowThePortraitSize) {
    const std::array<float, 4> fractions{0.002f, 0.0035f, 0.01f, 0.02f};
    struct Case {
        float refWidth;
        std::array<float, 4> sigma;
    };
    // The portrait is 30 % of the reference width and the scales are fractions of it: 1000 gives
    // 300 and 300 * 0.0035 = 1.05, while 6000 gives 1800 and 6.3. The tolerance is relative
    // because the sigmas run from 0.6 to 36.
    for (const Case& c : {Case{1000, {0.6f, 1.05f, 3, 6}}, Case{6000, {3.6f, 6.3f, 18, 36}}}) {
        const auto s = skin::blurScales(c.refWidth, 30, 400, 400, fractions);
        EXPECT_FLOAT_EQ(s.portrait, c.refWidth * 0.3f);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(s.sigma[i], c.sigma[i], 1e-5f * c.sigma[i]) << i;
    }
    // A scale never falls below 1.01 times the one before it.
    const auto flat = skin::blurScales(1000, 30, 400, 400, {0.01f, 0.01f, 0.005f, 0.02f});
    // The raw scales are 3, 3, 1.5 and 6. The second is raised to 3.03 and the third to 3.0603,
    // since the floor is taken from the neighbour after it was raised.
    EXPECT_FLOAT_EQ(flat.sigma[1], 1.01f * flat.sigma[0]);
    EXPECT_FLOAT_EQ(flat.sigma[2], 1.01f * flat.sigma[1]);
    // A half-size rendering of the region halves the scales.
    EXPECT_FLOAT_EQ(skin::blurScales(1000, 30, 200, 400, fractions).portrait, 150.0f);
}

TEST(SkinKernels, WideScalesUseThreeBoxPassesAndNarrowOnesTheGaussian) {
    const ImageDataPtr src = scene({64, 48});
    // Stage 3 at reference width 6000 (sigma about 16.86): box radius 16.
    ImageDataPtr dst = std::make_shared<ImageData>(src->size(), ImageDataColorProfileType(7));
    // 16.86 is the blur still needed to go from sigma 6.3 to 18: the squares of successive blurs
    // add up, so it is sqrt(18 * 18 - 6.3 * 6.3).
    skin::blurToScale(src->data(), dst, 16.86f);
    ImageData a(src->size(), ImageDataColorProfileType(7)), b(src->size(), ImageDataColorProfileType(7));
    auto f = [](ImageData& i) { return reinterpret_cast<float*>(i.data()); };
    // The passes alternate between two buffers; the third lands back in a, which holds the
    // reference for both comparisons below.
    zaze_fast_blur_rgb(f(a), reinterpret_cast<const float*>(src->data()), 64, 48, 16);
    zaze_fast_blur_rgb(f(b), f(a), 64, 48, 16);
    zaze_fast_blur_rgb(f(a), f(b), 64, 48, 16);
    EXPECT_TRUE(sameBytes(*dst, a));

    // In place, a source that is the destination gives the same result.
    ImageDataPtr inPlace = std::make_shared<ImageData>(*src);
    skin::blurToScale(inPlace->data(), inPlace, 16.86f);
    EXPECT_TRUE(sameBytes(*inPlace, a));

    ImageDataPtr g = std::make_shared<ImageData>(*src);
    skin::blurToScale(g->data(), g, 3.0f);
    ImageData ref(src->size(), ImageDataColorProfileType(7));
    GaussianBlurRGB(ref.data(), src->data(), 64, 48, float(3.0 * 3.844230962367905));
    EXPECT_TRUE(sameBytes(*g, ref));
}

TEST(SkinKernels, HuesAcrossZeroAverageToZero) {
    // Main colour at hue 350 (0..1), one included colour at hue 10 (0..255).
    const auto st = skin::colourStats({1.0f, 0.0f, 1.0f / 6.0f}, {{255.0f, 42.5f, 0.0f}}, true, 0);
    // A plain mean of 350 and 10 would be 180, the opposite side of the circle. Averaged as angles
    // they give 0, and the spread is measured from there: 350 lies at -10 and 10 at +10.
    EXPECT_NEAR(st.H, 0.0f, 1e-3f);
    EXPECT_NEAR(st.Dmin, -10.0f, 1e-3f);
    EXPECT_NEAR(st.Dmax, 10.0f, 1e-3f);
    for (float d : {-190.0f, -180.0f, 179.0f, 180.0f, 540.0f}) {
        const float w = skin::wrapHue(d);
        // The range is half open: with whole turns taken off, 180 and 540 both have to land on
        // -180, and -190 on 170.
        EXPECT_GE(w, -180.0f) << d;
        EXPECT_LT(w, 180.0f) << d;
    }
}

struct MaskCase {
    const char* name;
    int method;
    float expected;
};
class SkinMaskOfTheMainColour : public SkinSoftener, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(SkinMaskOfTheMainColour, ShowsTheMaskAsGrey) {
    put(kId, "mask_method", GetParam().method);
    SkinSoftenerEffect skin;
    setValue(skin, "Show mask", 1);
    // The fill is the default main colour, scaled from 0..255 to 0..1, so the pixels sit at the
    // centre of the colour model: the Gaussian gives its peak of 1, while the logistic curve
    // reaches about 0.825.
    const ImageDataPtr out = runWrapped(skin, filled({24, 16}, {177.0f / 255, 150.0f / 255, 111.0f / 255}));
    for (int64_t i = 0; i < out->area(); ++i) {
        const auto& p = out->data()[i];
        ASSERT_NEAR(p.r, GetParam().expected, 2e-3f);
        ASSERT_EQ(p.r, p.g);
        ASSERT_EQ(p.r, p.b);
    }
}
INSTANTIATE_TEST_SUITE_P(Methods, SkinMaskOfTheMainColour,
                         ::testing::Values(MaskCase{"Logistic", 1, 0.825f}, MaskCase{"Gaussian", 2, 1.0f}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(SkinSoftener, NothingChangesWithoutAmountsOrWithoutAMask) {
    const ImageDataPtr input = scene({48, 32});
    {
        SkinSoftenerEffect skin;
        for (const char* n : {"Small details amount", "Medium details amount", "Large details amount"})
            setValue(skin, n, 0);
        EXPECT_TRUE(sameBytes(*runWrapped(skin, input), *input));
        put(kId, "disable_mask", true);
        EXPECT_TRUE(sameBytes(*runWrapped(skin, input), *input));
    }
    put(kId, "disable_mask", false);
    put(kId, "mask_source", 9);
    SkinSoftenerEffect skin;
    EXPECT_TRUE(sameBytes(*runWrapped(skin, input), *input));
    // Without the mask the defaults smooth a portrait-sized picture.
    put(kId, "mask_source", 4);
    put(kId, "disable_mask", true);
    // The scales follow this layer width of 1000. Taken from the 48 pixels of the input, 30 %
    // would be about 14 and the smoothing far weaker.
    skin.setAdditionalSettings(layerSettings({1000, 700}));
    const ImageDataPtr texture = textured({48, 32});
    EXPECT_GT(maxAbsDiff(*runWrapped(skin, texture), *texture), 0.05f);
}

TEST_F(SkinSoftener, ThumbnailsAreCopiedBelowTwoHundredPixels) {
    put(kId, "disable_mask", true);
    put(kId, "disable_for_thumbnails", true);
    SkinSoftenerEffect skin;
    // Both heights are under 200, so the shorter side does not decide: 199 wide is copied, 200
    // wide is processed.
    const ImageDataPtr small = scene({199, 120}), big = scene({200, 120});
    EXPECT_TRUE(sameBytes(*runWrapped(skin, small), *small));
    EXPECT_FALSE(sameBytes(*runWrapped(skin, big), *big));
}

TEST_F(SkinSoftener, BlackInBothStructureImagesCountsAsNoStructure) {
    put(kId, "threshold_coefficient", 1.0f);
    put(kId, "mask_method", 2);
    SkinSoftenerEffect skin;
    setValue(skin, "Show mask", 1);
    // With two black structure images a ratio between them would be 0 / 0, which is not a number.
    // Showing the mask brings such a value out into the pixels, where isfinite catches it.
    const ImageDataPtr out = runWrapped(skin, filled({20, 20}, {0, 0, 0}));
    for (int64_t i = 0; i < out->area(); ++i) ASSERT_TRUE(std::isfinite(out->data()[i].r));
}

TEST_F(SkinSoftener, VerboseLinesPrintTheScalesAsNumbers) {
    put(kId, "verbose_level", 2);
    SkinSoftenerEffect skin;
    skin.setAdditionalSettings(layerSettings({1000, 700}));
    const ImageDataPtr input = scene({40, 30});
    vxtest::ConsoleCapture console;
    runWrapped(skin, input);
    const std::string text = console.text();
    // The size printed is that of the 40 x 30 input, while the portrait comes from the layer: 1000
    // * 0.3 = 300, then 300 * 0.002 = 0.6 for the first sigma.
    EXPECT_NE(text.find("Skin Softener effect running on 40 x 30 picture\n"), std::string::npos);
    EXPECT_NE(text.find("  Portrait size: 300\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Sigmas: 0.6, 1.05, 3, 6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Finished Skin Softener effect on 40 x 30 image\n"), std::string::npos);
}

}  // namespace
