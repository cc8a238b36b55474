// The denoise effects read their input where it lies and copy it only when the output is the
// same picture: both roads give the same bits, with the region narrower than the source so
// that the blend back towards the input counts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include <vexa/denoise_effects/DenoiseCoarseEffect.h>
#include <vexa/denoise_effects/DenoiseEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianEffect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

namespace {

using namespace vexa;
using Rgb = PixelRGB<float>;

ImageDataPtr noisyPicture(Size size) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    std::mt19937 rng(7);
    std::normal_distribution<float> n(0.f, 0.06f);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float u = float(x) / float(size.width), v = float(y) / float(size.height);
            img->at(x, y) = {0.2f + 0.6f * u * v + n(rng), 0.1f + 0.9f * u + n(rng), 0.3f + 0.5f * v * v + n(rng)};
        }
    return img;
}

TEST(DenoiseInPlace, SameBitsAsIntoAnotherPicture) {
    const auto picture = noisyPicture({150, 96});
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    const auto source = std::make_shared<Image>(std::make_shared<const ImageSource>(
        std::make_shared<ImageData>(Size{100, 64}, Rgb{0.5f, 0.5f, 0.5f}, ImageDataColorProfileType_sRGB),
        std::move(metadata)));
    struct Case {
        std::shared_ptr<Effect> effect;
        const char* slider;
    };
    const Case cases[] = {{std::make_shared<DenoiseEffect>(), "Fine"},
                          {std::make_shared<DenoiseCoarseEffect>(), "Coarse"},
                          {std::make_shared<DenoiseLaplacianEffect>(), "Luminosity"}};
    for (const Case& c : cases) {
        auto list = c.effect->getCurrentParameters();
        // The list is a local copy that reaches the effect through setParameters. A name an effect
        // lacks is skipped without a failure here.
        for (auto& p : list)
            if (p.name == c.slider || p.name == "Color") p.setValue(70);
        c.effect->setParameters(list);
        EffectCallContext apart;
        apart.input = picture;
        // The fill of -7 lies far outside the picture, so a pixel the effect failed to write would
        // differ from the second run, where it would still hold the input.
        apart.output = std::make_shared<ImageData>(picture->size(), Rgb{-7.f, -7.f, -7.f}, ImageDataColorProfileType_sRGB);
        apart.roi = picture->rect();
        apart.image = source;
        ASSERT_TRUE(c.effect->processImage(apart));

        // Copying the context keeps the same roi, source and settings, so the two runs differ only
        // in input and output being one object.
        EffectCallContext inPlace = apart;
        auto same = std::make_shared<ImageData>(*picture);
        inPlace.input = same;
        inPlace.output = same;
        ASSERT_TRUE(c.effect->processImage(inPlace));
        // The byte count below comes from the picture, so the sizes must agree before memory is
        // compared.
        ASSERT_EQ(inPlace.output->size(), picture->size()) << c.slider;
        EXPECT_EQ(std::memcmp(inPlace.output->data(), apart.output->data(), size_t(picture->area()) * sizeof(Rgb)), 0)
            << c.slider;
        // Without this check, an effect that merely copied its input would pass the comparison
        // above.
        EXPECT_NE(std::memcmp(apart.output->data(), picture->data(), size_t(picture->area()) * sizeof(Rgb)), 0)
            << c.slider;
    }
}

}  // namespace
