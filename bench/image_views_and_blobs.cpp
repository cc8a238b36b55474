// Affine copies of a 24-MP RGB float frame at 1:1 and at a quarter of each side, mask blob
// writing and reading of a 24-MP mask, and image blobs of a 24-MP photograph-like picture, in
// megapixels per second of the frame.
// Measured on 15 cores (Release): affine copy 1:1 about 176 MP/s, 1/4 about 400 MP/s (twelve
// samples a pixel over a sixteenth of the pixels); mask blob write about 42 MP/s (zlib's one
// thread dominates), read about 630 MP/s. Image blobs at load ~12: the exact blob writes in
// 1.15 s (182 MB, 63 % of the floats: noise fills the low mantissa bytes) and reads in 0.18 s;
// the older JPEG blob took 1.19 s (21 MB) and 0.76 s.
#include <cmath>

#include <benchmark/benchmark.h>

#include <vexa/image/Compressor/ImageCompressorLossLessJPEG.h>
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

// A photograph-like picture: smooth light up to 1.3 with a sensor's noise of about 1 %.
ImageDataPtr photoLike() {
    auto img = std::make_shared<ImageData>(kFrame, ImageDataColorProfileType_LinearSRGB);
    uint32_t seed = 7;
    for (int y = 0; y < kFrame.height; ++y)
        for (int x = 0; x < kFrame.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 8) / float(1u << 24) * 0.02f - 0.01f;
            const float light = 0.65f + 0.65f * std::sin(float(x) * 0.0011f) * std::cos(float(y) * 0.0017f);
            img->at(x, y) = {light + noise, light * 0.8f + noise, light * 0.6f - noise};
        }
    return img;
}

std::vector<unsigned char> imageBlobOf(const ImageData& image, bool olderJPEG) {
    std::vector<unsigned char> blob;
    if (olderJPEG)
        ImageCompressorLossLessJPEG::compress(reinterpret_cast<const float*>(image.data()), image.height(), image.width(),
                                              image.colorProfileType(), blob);
    else
        ImageCompressorProxy::compress(image, blob);
    return blob;
}

// Arg: 0 the exact blob written today, 1 the older packages' JPEG blob.
void BM_ImageBlobWrite(benchmark::State& state) {
    const auto image = photoLike();
    std::vector<unsigned char> blob;
    for (auto _ : state) {
        blob = imageBlobOf(*image, state.range(0) == 1);
        benchmark::DoNotOptimize(blob.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kFrame.area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["blob_MB"] = double(blob.size()) / 1e6;
}
BENCHMARK(BM_ImageBlobWrite)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ImageBlobRead(benchmark::State& state) {
    const std::vector<unsigned char> blob = imageBlobOf(*photoLike(), state.range(0) == 1);
    ImageDataPtr image;
    for (auto _ : state) {
        if (!ImageCompressorProxy::uncompress(blob, image)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image->data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kFrame.area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImageBlobRead)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
