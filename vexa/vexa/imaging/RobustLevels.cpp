/*
 * Counts each pixel's largest channel into one histogram per thread, sums those histograms, then
 * walks the bins upwards with a running total to read off a low and a high level.
 */
#include <vexa/imaging/RobustLevels.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

constexpr int kBins = RobustLevelsHistogram::kBins;
// The reciprocal of kBinScale, so index times width gives a bin's lower edge; the two must change
// together.
constexpr float kBinWidth = 3.0518044e-05f;

}  // namespace

RobustLevelsHistogram::RobustLevelsHistogram() : counts_(kBins, 0) {}

void RobustLevelsHistogram::add(const RobustLevelsHistogram& other) {
    for (size_t b = 0; b < counts_.size(); ++b) counts_[b] += other.counts_[b];
}

void RobustLevelsHistogram::add(const uint32_t* counts, size_t bins) {
    // Surplus bins are dropped, and a shorter array leaves the upper bins as they were.
    bins = std::min(bins, counts_.size());
    for (size_t b = 0; b < bins; ++b) counts_[b] += counts[b];
}

std::pair<float, float> RobustLevelsHistogram::levels(size_t n, double kept) const {
    const uint64_t a = uint64_t(double(n) * kept);
    // No pixels, or a share that truncates to none, gives two zeros.
    if (a == 0) return {0.0f, 0.0f};
    uint64_t s = 0;
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < kBins; ++i) {
        const float value = float(i) * kBinWidth;
        s += counts_[size_t(i)];
        // With n = 1000 and kept = 0.99, a is 990: low ends at the last bin whose running total is
        // at most 10, high at the first that reaches 990.
        if (s <= n - a) low = value;
        high = value;
        if (s >= a) break;
    }
    return {low, high};
}

std::pair<float, float> min_max_value_filtered_rgb(const float* pixels, size_t width, size_t height, double kept) {
    // Counts are exact, so per-thread histograms summed afterwards give the single pass's.
    tbb::combinable<RobustLevelsHistogram> partial;
    // The library's loop, so the thread sanitizer sees the histograms handed back to this thread.
    loops::parallelFor(tbb::blocked_range<size_t>(0, height, 1), [&](const tbb::blocked_range<size_t>& rows) {
        RobustLevelsHistogram& local = partial.local();
        for (size_t i = rows.begin() * width; i < rows.end() * width; ++i) {
            const float* p = pixels + 3 * i;
            local.add(std::max(std::max(p[0], p[1]), p[2]));
        }
    });
    RobustLevelsHistogram histogram;
    partial.combine_each([&](const RobustLevelsHistogram& local) { histogram.add(local); });
    return histogram.levels(width * height, kept);
}

}  // namespace vexa
