// The creative effects on the 24-megapixel picture (6000 x 4000): sun light rays on the whole
// picture (rays made on the input itself) and on a 1000 x 1000 tile with the downscaled source
// already cached, the skin softener at the default portrait size, and the vignette plain and
// on a straightened crop in crop mode (the renderer with the full-resolution mask).
#include <memory>

#include <vexa/creative_effects/SkinSoftenerEffect.h>
#include <vexa/creative_effects/SunLightRaysEffect.h>
#include <vexa/creative_effects/VignetteEffect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageTransformSettings.h>

#include "BenchSupport.h"

namespace {

using namespace vexa;

std::shared_ptr<Image> source(const ImageDataPtrConst& picture) {
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    metadata->properties.put("file_id", "bench-24mp");
    return std::make_shared<Image>(std::make_shared<const ImageSource>(picture, std::move(metadata)));
}

std::shared_ptr<const EffectAdditionalSettings> layer(CropDescription crop = {}) {
    auto ts = std::make_shared<ImageTransformSettings>();
    ts->size = vxbench::k24MP;
    ts->finalSize = vxbench::k24MP;
    ts->roi = RectF{0, 0, float(ts->size.width), float(ts->size.height)};
    ts->crop = crop;
    auto extra = std::make_shared<EffectAdditionalSettings>();
    extra->transformSettings = ts;
    return extra;
}

// Renders `roi` of the picture (the input being that region at full resolution).
void run(benchmark::State& state, Effect& effect, Rect roi) {
    const ImageDataPtr& picture = vxbench::picture24MP();
    static const std::shared_ptr<Image> image = source(picture);
    EffectCallContext ctx;
    ctx.image = image;
    ctx.roi = roi;
    ctx.input = roi == picture->rect() ? ImageDataPtrConst(picture) : ImageDataPtrConst(picture->copy(roi));
    ctx.output = std::make_shared<ImageData>(ctx.input->size(), ImageDataColorProfileType_sRGB);
    effect.processImageWrapper(ctx);  // warm: tables made, the downscaled source cached
    for (auto _ : state) {
        effect.processImageWrapper(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(roi.width) * double(roi.height));
}

void BM_SunLightRaysWhole(benchmark::State& state) {
    SunLightRaysEffect effect;
    effect.setAdditionalSettings(layer());
    run(state, effect, {0, 0, vxbench::k24MP.width, vxbench::k24MP.height});
}

void BM_SunLightRaysTileCached(benchmark::State& state) {
    SunLightRaysEffect effect;
    effect.setAdditionalSettings(layer());
    run(state, effect, {2000, 1000, 1000, 1000});
}

void BM_SkinSoftener(benchmark::State& state) {
    SkinSoftenerEffect effect;
    effect.setAdditionalSettings(layer());
    run(state, effect, {0, 0, vxbench::k24MP.width, vxbench::k24MP.height});
}

void BM_Vignette(benchmark::State& state) {
    VignetteEffect effect;
    vxbench::setParameter(effect, "Amount", -60);
    vxbench::setParameter(effect, "Inner Light", 30);
    const bool rotated = state.range(0) != 0;
    CropDescription crop;
    if (rotated) {
        crop.angle = 0.08f;
        crop.rect = {0, 0, vxbench::k24MP.width, vxbench::k24MP.height};
        vxbench::setParameter(effect, "CropMode", 10);
    }
    effect.setAdditionalSettings(layer(crop));
    run(state, effect, {0, 0, vxbench::k24MP.width, vxbench::k24MP.height});
}

}  // namespace

BENCHMARK(BM_SunLightRaysWhole)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SunLightRaysTileCached)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinSoftener)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vignette)->ArgName("rotated")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
