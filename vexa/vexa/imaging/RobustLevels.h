#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vexa {

// Robust black and white point of interleaved RGB pixels from a 65535-bin histogram of the
// per-pixel maximum over [0, 2]: `kept` of the pixels lie at or below `high`.
std::pair<float, float> min_max_value_filtered_rgb(const float* pixels, size_t width, size_t height, double kept);

// That histogram, for a caller that makes the pixels' maxima itself: per-thread histograms
// added together give the single pass's counts exactly.
class RobustLevelsHistogram {
public:
    static constexpr int kBins = 65535;
    static constexpr float kBinScale = 32767.5f;

    RobustLevelsHistogram();
    // Inline: the fusion counts every pixel of a merge, and a call per pixel out of a shared
    // library costs more than the count.
    void add(float maximum) { ++counts_[size_t(binOf(maximum))]; }
    // The bin a pixel of that maximum counts in, for counts kept elsewhere.
    static int binOf(float maximum) {
        const float scaled = maximum * kBinScale;
        if (!(scaled > 0.0f)) return 0;
        if (scaled >= float(kBins)) return kBins - 1;
        return int(scaled);
    }
    // A pixel whose bin add() would have found already.
    void addToBin(int bin) { ++counts_[size_t(bin)]; }
    void add(const RobustLevelsHistogram& other);
    // Counts made elsewhere of the first `bins` bins (at most kBins).
    void add(const uint32_t* counts, size_t bins);
    // The levels of `count` pixels counted so, as min_max_value_filtered_rgb gives them.
    std::pair<float, float> levels(size_t count, double kept) const;

private:
    std::vector<uint64_t> counts_;
};

}  // namespace vexa
