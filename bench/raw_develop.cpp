// Developing a 24-megapixel camera-space picture (6000 x 4000) into the working space with a
// two-illuminant profile and a hue/sat map: once with the colour and tone grids rebuilt on every
// run (the white balance and exposure change each time), once with both grids current, and
// once with highlights and shadows whose maps come from the result caches. Megapixels per
// second as the rate.
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/camera_profiles/RawImageDevelop.h>

#include <Platform/DNG/DngCameraProfile.h>

#include "BenchSupport.h"

namespace {

vexa::ImageMetadata& metadata() {
    static vexa::ImageMetadata meta = [] {
        dng::CameraProfile p;
        p.calibrationIlluminant1 = 17;
        p.calibrationIlluminant2 = 21;
        p.colorMatrix1 = dng::Matrix(3, 3, {0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6});
        p.colorMatrix2 = dng::Matrix(3, 3, {0.7, -0.2, -0.05, -0.45, 1.25, 0.2, -0.08, 0.15, 0.7});
        p.hueSatMap1 = {90, 30, 1, std::vector<float>(90 * 30 * 3, 1.0f)};
        for (size_t i = 0; i < p.hueSatMap1.deltas.size(); i += 3) p.hueSatMap1.deltas[i] = float(i % 7) - 3.0f;
        auto record = std::make_shared<vexa::DCPData::profile_t>();
        record->load(&p);
        vexa::ImageMetadata m;
        m.exif.dcpData = std::make_shared<vexa::DCPData>(record, nullptr);
        return m;
    }();
    return meta;
}

void run(benchmark::State& state, bool rebuild, bool localTone) {
    const auto source = vxbench::gradientPicture(vxbench::k24MP, 0.8f, vexa::ImageDataColorProfileType_KelvraRGB);
    const auto thumbnail = source->resize({512, 341});
    auto output = std::make_shared<vexa::ImageData>(source->size(), vexa::ImageDataColorProfileType_KelvraRGB);
    vexa::RawImageDevelop developer;
    developer.params.contrast = 0.3f;
    if (localTone) {
        developer.params.highlights = -0.5f;
        developer.params.shadows = 0.4f;
    }
    // Twice: the first develop leaves the colour grid marked (its thumbnail took the step
    // directly), the second makes both grids current and settles the thumbnail's peak, which
    // the highlights maps are keyed on.
    for (int warm = 0; warm < 2; ++warm) developer.develop(source, output, thumbnail, metadata(), 1.0f, source->rect(), true);
    int i = 0;
    for (auto _ : state) {
        if (rebuild) {
            developer.params.temperature = 4000.0f + float(++i % 50) * 20.0f;
            developer.params.exposure = float(i % 5) * 0.1f;
        }
        developer.develop(source, output, thumbnail, metadata(), 1.0f, source->rect(), true);
        benchmark::DoNotOptimize(output->data());
    }
    vxbench::setMegapixelRate(state, double(source->area()));
}

void BM_DevelopGridsRebuilt(benchmark::State& state) { run(state, true, false); }
void BM_DevelopGridsCurrent(benchmark::State& state) { run(state, false, false); }
void BM_DevelopCachedHighlightsShadows(benchmark::State& state) { run(state, false, true); }

BENCHMARK(BM_DevelopGridsRebuilt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DevelopGridsCurrent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DevelopCachedHighlightsShadows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
