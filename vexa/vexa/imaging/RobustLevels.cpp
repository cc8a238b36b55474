#include <vexa/imaging/RobustLevels.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

constexpr int kBins = 65535;
constexpr float kBinScale = 32767.5f;
constexpr float kBinWidth = 3.0518044e-05f;

}  // namespace

std::pair<float, float> min_max_value_filtered_rgb(const float* pixels, size_t width, size_t height, double kept) {
    const size_t n = width * height;
    // Counts are exact, so per-thread histograms summed afterwards give the single pass's.
    tbb::combinable<std::vector<uint64_t>> partial([] { return std::vector<uint64_t>(kBins, 0); });
    // The library's loop, so the thread sanitizer sees the histograms handed back to this thread.
    loops::parallelFor(tbb::blocked_range<size_t>(0, height, 1), [&](const tbb::blocked_range<size_t>& rows) {
        std::vector<uint64_t>& local = partial.local();
        for (size_t i = rows.begin() * width; i < rows.end() * width; ++i) {
            const float* p = pixels + 3 * i;
            const float v = std::max(std::max(p[0], p[1]), p[2]);
            const float scaled = v * kBinScale;
            int bin;
            if (!(scaled > 0.0f)) bin = 0;
            else if (scaled >= float(kBins)) bin = kBins - 1;
            else bin = int(scaled);
            ++local[size_t(bin)];
        }
    });
    std::vector<uint64_t> histogram(kBins, 0);
    partial.combine_each([&](const std::vector<uint64_t>& local) {
        for (size_t b = 0; b < histogram.size(); ++b) histogram[b] += local[b];
    });
    const uint64_t a = uint64_t(double(n) * kept);
    if (a == 0) return {0.0f, 0.0f};
    uint64_t s = 0;
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < kBins; ++i) {
        const float value = float(i) * kBinWidth;
        s += histogram[size_t(i)];
        if (s <= n - a) low = value;
        high = value;
        if (s >= a) break;
    }
    return {low, high};
}

}  // namespace vexa
