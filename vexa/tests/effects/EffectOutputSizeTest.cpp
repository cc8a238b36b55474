#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

namespace {

using namespace vexa;

// A smooth picture with some texture, so that tone, colour and detail passes all have work.
ImageDataPtr picture() {
    auto image = std::make_shared<ImageData>(Size{9, 7}, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            image->at(x, y) = {0.1f + 0.08f * float(x), 0.15f + 0.1f * float(y),
                               0.3f + 0.05f * float((x * 5 + y * 3) % 7)};
    return image;
}

std::shared_ptr<Image> sourceOf(const ImageDataPtrConst& data) {
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(std::make_shared<ImageData>(*data), std::move(metadata)));
}

// What one call leaves: whether it succeeds and what output it hands back.
enum class Left { Nothing, TheSmallerOne, InputSized };
struct Outcome {
    bool ok;
    Left output;
};
struct Rule {
    Outcome missing, smaller;
};

constexpr Rule kSizesItsOutput{{true, Left::InputSized}, {true, Left::InputSized}};
constexpr Rule kRefusesEither{{false, Left::Nothing}, {false, Left::TheSmallerOne}};

// The effects with a rule of their own; every other factory effect sizes its output.
const std::map<std::string, Rule> kOwnRule = {
    {"VEXAAutoCTEffect", {{true, Left::InputSized}, {false, Left::TheSmallerOne}}},
    {"VEXACloneAndStampEffect", {{true, Left::InputSized}, {true, Left::TheSmallerOne}}},
    {"VEXADehazeEffect", kRefusesEither},
    {"VEXAFocusBlurFastEffect", kRefusesEither},
    {"VEXAGradientBlurEffect", kRefusesEither},
    {"VEXAZoomBlurEffect", kRefusesEither},
    {"VEXARawDevelopEffect", {{false, Left::Nothing}, {true, Left::InputSized}}},
    {"VEXARawDevelopCommonEffectID", {{false, Left::Nothing}, {true, Left::InputSized}}},
};

// Every factory effect, called with no output and with one smaller than the input, neither
// crashes nor writes past the output, and ends as its rule says. The second round moves every
// slider off its default, where many effects leave their pass-through road.
TEST(EffectOutputSize, MissingOrSmallerOutputIsSizedOrRefusedByRule) {
    const ImageDataPtr source = picture();
    const Size small{3, 2};
    const auto& factory = EffectFactory::instance();
    int checked = 0;
    for (const std::string& id : factory.supportedEffects()) {
        if (!factory.makeEffectWithID(id, nullptr)) continue;  // not part of this build
        const Rule rule = kOwnRule.count(id) ? kOwnRule.at(id) : kSizesItsOutput;
        for (const bool moved : {false, true})
            for (const bool missing : {true, false}) {
                SCOPED_TRACE(id + (moved ? " off its defaults" : "") +
                             (missing ? " with no output" : " with a smaller output"));
                auto call = [&](ImageDataPtr output, bool& ok) {
                    const auto effect = factory.makeEffectWithID(id, nullptr);
                    std::vector<Parameter> list = effect->getDefaultParameters();
                    if (moved)
                        for (Parameter& p : list) p.setValue(p.minValue + 0.7f * (p.maxValue - p.minValue));
                    effect->setParameters(list);
                    EffectCallContext ctx;
                    ctx.input = std::make_shared<ImageData>(*source);
                    ctx.output = std::move(output);
                    ctx.roi = source->rect();
                    ctx.image = sourceOf(source);
                    testing::internal::CaptureStderr();
                    ok = effect->processImage(ctx);
                    testing::internal::GetCapturedStderr();
                    return ctx.output;
                };
                // Some settings (a style number out of range) fail whatever the output: there
                // only the absence of a fault is asked for.
                bool normalOk = false;
                call(std::make_shared<ImageData>(source->size(), ImageDataColorProfileType_sRGB), normalOk);
                bool ok = false;
                const ImageDataPtr output =
                    call(missing ? nullptr
                                 : std::make_shared<ImageData>(small, PixelRGB<float>{-7, -7, -7},
                                                               ImageDataColorProfileType_sRGB),
                         ok);
                if (!normalOk) {
                    EXPECT_FALSE(ok);
                    continue;
                }
                const Outcome expected = missing ? rule.missing : rule.smaller;
                EXPECT_EQ(ok, expected.ok);
                if (expected.output == Left::Nothing) {
                    EXPECT_EQ(output, nullptr);
                    continue;
                }
                ASSERT_NE(output, nullptr);
                EXPECT_EQ(output->size(), expected.output == Left::TheSmallerOne ? small : source->size());
                if (expected.output == Left::TheSmallerOne) continue;
                bool finite = true;
                for (int64_t i = 0; i < output->area(); ++i) {
                    const PixelRGB<float>& p = output->data()[i];
                    finite = finite && std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b);
                }
                EXPECT_TRUE(finite);
            }
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

}  // namespace
