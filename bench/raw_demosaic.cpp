// The exported Bayer operations on a 24-megapixel plane (6000 x 4000): AMaZE and the automatic
// raw chromatic-aberration correction, beside OpenCV's edge-aware Bayer demosaic of the same
// samples in the same run. Megapixels per second.
#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <vexa/demosaic/Amaze.h>
#include <vexa/demosaic/RawChromaticAberration.h>

#include "BenchSupport.h"

namespace {

const int kWidth = vxbench::k24MP.width, kHeight = vxbench::k24MP.height;

int rggb(int row, int col) { return (row & 1) == 0 ? ((col & 1) == 0 ? 0 : 1) : ((col & 1) == 0 ? 1 : 2); }

// The gradient picture's channels under a fine texture (so that every tile has edges to measure
// aberration on), laid out as an RGGB mosaic, on 0 .. 65535.
const std::vector<float>& bayerPlane() {
    static const std::vector<float> plane = [] {
        const auto& picture = *vxbench::picture24MP();
        std::vector<float> p(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto& px = picture.at(x, y);
                const float texture = 0.8f + 0.2f * std::sin(0.31f * x) * std::cos(0.27f * y);
                const float v = texture * (rggb(y, x) == 0 ? px.r : (rggb(y, x) == 1 ? px.g : px.b));
                p[size_t(y) * kWidth + x] = std::clamp(v, 0.0f, 1.0f) * 65535.0f;
            }
        return p;
    }();
    return plane;
}

void BM_Amaze(benchmark::State& state) {
    const auto& raw = bayerPlane();
    std::vector<float> r(raw.size()), g(raw.size()), b(raw.size());
    for (auto _ : state) {
        vexa::amaze_demosaic(raw.data(), r.data(), g.data(), b.data(), 0, 0, kWidth, kHeight, 0, 0);
        benchmark::DoNotOptimize(g.data());
    }
    vxbench::setMegapixelRate(state, double(kWidth) * kHeight);
}

void BM_CACorrectAutomatic(benchmark::State& state) {
    std::vector<float> plane;
    for (auto _ : state) {
        state.PauseTiming();
        plane = bayerPlane();
        state.ResumeTiming();
        vexa::CA_correct_RT(true, 0, 0, 8, plane.data(), kWidth, kHeight, rggb);
        benchmark::DoNotOptimize(plane.data());
    }
    vxbench::setMegapixelRate(state, double(kWidth) * kHeight);
}

void BM_OpenCVBayerEdgeAware(benchmark::State& state) {
    const auto& raw = bayerPlane();
    cv::Mat mosaic(kHeight, kWidth, CV_16UC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) mosaic.at<uint16_t>(y, x) = uint16_t(raw[size_t(y) * kWidth + x]);
    cv::Mat out;
    for (auto _ : state) {
        // OpenCV names patterns by the second row: RGGB is its BayerBG.
        cv::demosaicing(mosaic, out, cv::COLOR_BayerBG2BGR_EA);
        benchmark::DoNotOptimize(out.data);
    }
    vxbench::setMegapixelRate(state, double(kWidth) * kHeight);
}

}  // namespace

BENCHMARK(BM_Amaze)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CACorrectAutomatic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenCVBayerEdgeAware)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
