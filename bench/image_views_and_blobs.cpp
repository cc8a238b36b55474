// Affine copies of a 24-MP RGB float frame at 1:1 and at a quarter of each side, and mask
// blob writing and reading of a 24-MP mask, in megapixels per second of the frame.
// Measured on 15 cores (Release): affine copy 1:1 about 176 MP/s, 1/4 about 400 MP/s (twelve
// samples a pixel over a sixteenth of the pixels); mask blob write about 42 MP/s (zlib's one
// thread dominates), read about 630 MP/s.
#include <cmath>

#include <benchmark/benchmark.h>

#include <vexa/image/Compressor/ImageCompressorProxy.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>

using namespace vexa;

namespace {

constexpr Size kFrame{6000, 4000};  // 24 MP

ImageDataPtr frame() {
    auto img = std::make_shared<ImageData>(kFrame, ImageDataColorProfileType_LinearSRGB);
    for (int y = 0; y < kFrame.height; ++y)
        for (int x = 0; x < kFrame.width; ++x)
            img->at(x, y) = {float(x % 251) / 251.0f, float(y % 241) / 241.0f, float((x + y) % 239) / 239.0f};
    return img;
}

// A soft brush-like mask: smooth blobs, so the zlib stream is as compressible as real masks.
std::shared_ptr<MaskImage> softMask() {
    auto m = std::make_shared<MaskImage>(kFrame, 0.0f);
    for (int y = 0; y < kFrame.height; ++y)
        for (int x = 0; x < kFrame.width; ++x)
            m->at(x, y) = 0.5f + 0.5f * std::sin(float(x) * 0.003f) * std::cos(float(y) * 0.002f);
    return m;
}

// Arg: the view's reduction (1: 1:1, 4: a quarter of each side). Items are source pixels.
void BM_AffineCopyRgb(benchmark::State& state) {
    const int reduction = int(state.range(0));
    const ImageDataPtr src = frame();
    ImageDataPtr dst = std::make_shared<ImageData>(Size{kFrame.width / reduction, kFrame.height / reduction},
                                                   ImageDataColorProfileType_LinearSRGB);
    const RectF whole{0, 0, float(kFrame.width), float(kFrame.height)};
    for (auto _ : state) {
        src->copyAffineTransformedTo(dst, whole, AffineTransform(), Rect());
        benchmark::DoNotOptimize(dst->data());
    }
    state.SetItemsProcessed(state.iterations() * kFrame.area());
    state.counters["MP/s"] = benchmark::Counter(double(kFrame.area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AffineCopyRgb)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MaskBlobWrite(benchmark::State& state) {
    const auto mask = softMask();
    std::vector<unsigned char> blob;
    for (auto _ : state) {
        ImageCompressorProxy::compressMask(*mask, blob);
        benchmark::DoNotOptimize(blob.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kFrame.area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["blob_MB"] = double(blob.size()) / 1e6;
}
BENCHMARK(BM_MaskBlobWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MaskBlobRead(benchmark::State& state) {
    std::vector<unsigned char> blob;
    ImageCompressorProxy::compressMask(*softMask(), blob);
    MaskImagePtr mask;
    for (auto _ : state) {
        ImageCompressorProxy::uncompressMask(blob, mask);
        benchmark::DoNotOptimize(mask->data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kFrame.area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MaskBlobRead)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
