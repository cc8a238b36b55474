// Object removal and superpixels on full-size frames, each with the peak resident memory of the
// process during the call (peak_MiB, VmHWM reset before it) and what the call added on top of the
// input it was given (extra_MiB, the peak less the resident memory before it, with the memory
// pool emptied first): PatchMatch on 24 MP with a 400 x 300 hole at
// quality 0.5 (worked at most 1024 pixels wide) and 1.0 (full resolution), the exemplar engine on
// 2 MP with a 100 x 100 hole, each beside OpenCV's cv::inpaint (Telea) on the same pixels; then
// _smoothGroup and vexa::slic with K = 1000 on 12 MP.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <vexa/inpainting/ImageInpainting.h>
#include <vexa/superpixels/SuperpixelExports.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

using RGB = vexa::PixelRGB<float>;

// Brackets one timed call: empties the pool, resets the peak, and on stop() reports both numbers.
struct MemoryProbe {
    explicit MemoryProbe(benchmark::State& s) : state(s) {
        vexa::MemoryManager::instance()->trim();
        vxbench::resetPeakMemory();
        before = vxbench::statusMiB("VmRSS:");
    }
    void stop() {
        const double peak = vxbench::statusMiB("VmHWM:");
        state.counters["peak_MiB"] = peak;
        state.counters["extra_MiB"] = peak - before;
    }
    benchmark::State& state;
    double before = 0;
};

// A photograph-like scene: smooth light, a periodic texture and fine noise, with a dark object
// in the hole that the fill has to remove.
struct Scene {
    vexa::ImageDataPtr image;
    vexa::MaskImagePtr mask;
    cv::Mat image8;
    cv::Mat mask8;
};

Scene makeScene(int w, int h, vexa::Rect hole) {
    Scene s;
    s.image = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
    s.mask = std::make_shared<vexa::MaskImage>(vexa::Size{w, h}, 0.0f);
    s.image8.create(h, w, CV_8UC3);
    s.mask8 = cv::Mat::zeros(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
        RGB* row = s.image->row(y);
        for (int x = 0; x < w; ++x) {
            const float light = 0.35f + 0.25f * std::sin(x * 0.0011f) * std::cos(y * 0.0017f);
            const float weave = 0.12f * std::sin(x * 0.52f) * std::sin(y * 0.47f);
            const float grain = 0.03f * float(((x * 7919) ^ (y * 104729)) & 255) / 255.0f;
            float v = light + weave + grain;
            const bool inHole = x >= hole.x && y >= hole.y && x < hole.x + hole.width && y < hole.y + hole.height;
            if (inHole) v = 0.05f;
            row[x] = {v, 0.9f * v, 0.75f * v};
            cv::Vec3b& p = s.image8.at<cv::Vec3b>(y, x);
            p = {uchar(row[x].b * 255), uchar(row[x].g * 255), uchar(row[x].r * 255)};
            if (inHole) {
                s.mask->at(x, y) = 1.0f;
                s.mask8.at<uchar>(y, x) = 255;
            }
        }
    }
    return s;
}

Scene scene24MP() { return makeScene(6000, 4000, {2800, 1850, 400, 300}); }
Scene scene2MP() { return makeScene(1920, 1080, {910, 490, 100, 100}); }

void noProgress(double, void*) {}

void runInpaint(benchmark::State& state, const Scene& scene, vexa::EImageInpaintMethod method, float quality) {
    auto out = std::make_shared<vexa::ImageData>(scene.image->size(), vexa::ImageDataColorProfileType_sRGB);
    for (auto _ : state) {
        MemoryProbe probe(state);
        const auto status = vexa::inpaint_image(scene.image, out, scene.mask, method, quality, nullptr, noProgress,
                                                nullptr, nullptr);
        probe.stop();
        if (status != vexa::EImageInpaintStatusOk) state.SkipWithError("inpainting failed");
        benchmark::DoNotOptimize(out->data());
    }
}

void runOpenCV(benchmark::State& state, const Scene& scene) {
    cv::Mat out;
    for (auto _ : state) {
        MemoryProbe probe(state);
        cv::inpaint(scene.image8, scene.mask8, out, 3.0, cv::INPAINT_TELEA);
        probe.stop();
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_PatchMatch24MP(benchmark::State& state) {
    runInpaint(state, scene24MP(), vexa::EImageInpaintMethodPatchMatch, float(state.range(0)) / 10.0f);
}
void BM_OpenCVTelea24MP(benchmark::State& state) { runOpenCV(state, scene24MP()); }
void BM_Exemplar2MP(benchmark::State& state) {
    runInpaint(state, scene2MP(), vexa::EImageInpaintMethodExemplar, 0.5f);
}
void BM_OpenCVTelea2MP(benchmark::State& state) { runOpenCV(state, scene2MP()); }

// 12 MP in ARGB floats: flat sky over textured ground.
std::vector<float> argb12MP() {
    const int w = 4000, h = 3000;
    std::vector<float> v(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const float g = y < h / 2 ? 0.6f + 0.00002f * y
                                      : 0.3f + 0.2f * float(((x * 7919) ^ (y * 104729)) & 255) / 255.0f;
            v[4 * i] = 1.0f;
            v[4 * i + 1] = g;
            v[4 * i + 2] = g * 0.95f;
            v[4 * i + 3] = g * 0.9f;
        }
    return v;
}

void BM_SmoothGroup12MP(benchmark::State& state) {
    const std::vector<float> in = argb12MP();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        MemoryProbe probe(state);
        _smoothGroup(in.data(), out.data(), 4000, 3000, 2000, 2000, 0.001f * 5.0f);
        probe.stop();
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Slic12MP(benchmark::State& state) {
    const std::vector<float> argb = argb12MP();
    std::vector<RGB> pixels(argb.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = {argb[4 * i + 1], argb[4 * i + 2], argb[4 * i + 3]};
    std::vector<int> labels(pixels.size());
    for (auto _ : state) {
        MemoryProbe probe(state);
        vexa::slic(pixels.data(), labels.data(), 4000, 3000, 1000, 10.0f, nullptr);
        probe.stop();
        benchmark::DoNotOptimize(labels.data());
    }
}

}  // namespace

BENCHMARK(BM_PatchMatch24MP)->Arg(5)->Arg(10)->ArgName("quality_x10")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenCVTelea24MP)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Exemplar2MP)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenCVTelea2MP)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SmoothGroup12MP)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Slic12MP)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
