#include <vexa/superpixels/SuperpixelExports.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/superpixels/SLIC.h>
#include <vexa/denoise/ProgressStep.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {


// Channel to 8 bits: truncated, and clamped so that values outside [0, 1] cannot wrap round.
unsigned int toByte(float v) {
    const float s = v * 255.0f;
    if (!(s > 0.0f)) return 0;
    return s >= 255.0f ? 255u : static_cast<unsigned int>(s);
}

// Grows regions over 8-connected pixels with two lists of open members, so a flat image of any
// size needs no deep recursion. `joins(p, q)` tells whether q joins from member p; every joining
// pixel is labelled at once. Returns the region's pixel count.
template <typename Joins>
int64_t growRegion(int* labels, int width, int height, size_t seed, int label, std::vector<size_t>& open,
                   std::vector<size_t>& more, Joins&& joins) {
    labels[seed] = label;
    int64_t count = 1;
    open.clear();
    more.clear();
    open.push_back(seed);
    while (!open.empty()) {
        while (!open.empty()) {
            const size_t p = open.back();
            open.pop_back();
            const int px = int(p % size_t(width)), py = int(p / size_t(width));
            for (int dy = -1; dy <= 1; ++dy) {
                const int y = py + dy;
                if (y < 0 || y >= height) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = px + dx;
                    if ((dx == 0 && dy == 0) || x < 0 || x >= width) continue;
                    const size_t q = size_t(y) * size_t(width) + size_t(x);
                    if (labels[q] != 0 || !joins(p, q)) continue;
                    labels[q] = label;
                    ++count;
                    more.push_back(q);
                }
            }
        }
        open.swap(more);
    }
    return count;
}

}  // namespace

extern "C" void _smoothGroup(const float* input, float* output, int width, int height, int minGroupSize,
                             int maxAreaSize, float threshold) {
    if (!input || !output || width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    vexa::ManagedBuffer<int> labels(n, true);
    vexa::ManagedBuffer<float> brightness(n);
    vexa::forEachPixel(width, height, [&](size_t i) {
        brightness[i] = vexa::luma(input[4 * i + 1], input[4 * i + 2], input[4 * i + 3]);
    });
    // Group sizes, compared as signed counts.
    std::vector<int64_t> sizes;
    std::vector<size_t> open, more;
    const float t2 = threshold * threshold;
    int group = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (labels[i] != 0) continue;
            ++group;
            sizes.push_back(growRegion(labels.data(), width, height, i, group, open, more, [&](size_t p, size_t q) {
                const float d = brightness[p] - brightness[q];
                return d * d <= t2;
            }));
        }
        on_progress_step(width / 2);
    }
    vexa::forEachPixel(width, height, [&](size_t i) { labels[i] = sizes[size_t(labels[i]) - 1] >= minGroupSize ? 1 : 0; });

    sizes.clear();
    int patch = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (labels[i] != 0) continue;
            ++patch;
            sizes.push_back(growRegion(labels.data(), width, height, i, patch, open, more, [](size_t, size_t) { return true; }));
        }
        on_progress_step(width / 2);
    }
    vexa::forEachPixel(width, height, [&](size_t i) {
        const int label = labels[i];
        output[4 * i] = (label == 1 || sizes[size_t(label) - 2] <= maxAreaSize) ? 1.0f : 0.0f;
    });
}

extern "C" int _validatePixelsARGBFFFF(const float* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return 1;
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i)
        if (std::isnan(image[4 * i + 1]) || std::isnan(image[4 * i + 2]) || std::isnan(image[4 * i + 3])) return 0;
    return 1;
}

extern "C" void _slic(const float* input, float* output, int width, int height, float size, float compactness) {
    if (!input || !output || width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    vexa::ManagedBuffer<unsigned int> words(n);
    vexa::forEachPixel(width, height, [&](size_t i) {
        words[i] = (toByte(input[4 * i + 1]) << 16) | (toByte(input[4 * i + 2]) << 8) | toByte(input[4 * i + 3]);
    });
    const float stepF = size * 0.1f * float(width);
    const int step = stepF >= 1.0f ? int(std::min(stepF, float(std::max(width, height)))) : 1;
    const double m = double(compactness * 1000.0f);
    {
        std::vector<int> labels(n);
        SLIC segmenter;
        int count = 0;
        segmenter.PerformSLICO_ForGivenStepSize(words.data(), width, height, labels.data(), count, step, m);
        segmenter.DrawContoursAroundSegmentsTwoColors(words.data(), labels.data(), width, height);
    }
    vexa::forEachPixel(width, height, [&](size_t i) {
        const unsigned int w = words[i];
        output[4 * i + 1] = float((w >> 16) & 0xFF) / 255.0f;
        output[4 * i + 2] = float((w >> 8) & 0xFF) / 255.0f;
        output[4 * i + 3] = float(w & 0xFF) / 255.0f;
    });
}

namespace vexa {

void slic(const PixelRGB<float>* pixels, int* labels, int width, int height, int K, float compactness,
          float* quantised) {
    const int64_t n = int64_t(width) * int64_t(height);
    if (n < 0 || n > INT32_MAX) throw std::length_error("vexa::slic: pixel count out of range");
    ManagedBuffer<unsigned int> words;
    if (n > 0) words = ManagedBuffer<unsigned int>(static_cast<size_t>(n));
    if (n > 0)
        forEachPixel(int(n), 1, [&](size_t i) {
            words[i] = 0xFF000000u | (toByte(pixels[i].r) << 16) | (toByte(pixels[i].g) << 8) | toByte(pixels[i].b);
        });
    {
        SLIC segmenter;
        int count = 0;
        const double m = double(compactness * 1000.0f);
        segmenter.PerformSLICO_ForGivenK(words.data(), width, height, labels, count, K, m);
    }
    if (quantised && n > 0)
        forEachPixel(int(n), 1, [&](size_t i) {
            const unsigned int w = words[i];
            quantised[3 * i] = float((w >> 16) & 0xFF) * kOneOver255;
            quantised[3 * i + 1] = float((w >> 8) & 0xFF) * kOneOver255;
            quantised[3 * i + 2] = float(w & 0xFF) * kOneOver255;
        });
}

}  // namespace vexa
