/*
 * Builds a stack of progressively smoother gray planes from a colour image, for callers that hold
 * planes either as raw pointers or as vectors. Both entry points make luma in parallel when level
 * 0 is absent, then run one shared smoothing step level by level, in ascending order because each
 * level reads the one before it. Planes already present are reused as they are, so a partly filled
 * stack can be extended.
 */
#include <vexa/denoise/BaseDetailSplit.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/denoise/BilateralGrid.h>
#include <vexa/denoise/TruncatedBilateral.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace {

inline float interleavedLuma(const float* p) { return vexa::luma(p[0], p[1], p[2]); }

void smooth(float* in, float* out, unsigned long width, unsigned long height, float sigmaS, float sigmaR,
            int useGrid) {
    if (useGrid) dt_bilateral_gray(in, out, width, height, sigmaS, sigmaR);
    else truncated_kernel_bf_gray(in, out, width, height, sigmaS, sigmaR);
}

}  // namespace

void split_color_image_to_gray_details_f(const float* source, float** levels, const float* spatialSigmas,
                                         const float* rangeSigmas, unsigned long count, unsigned long width,
                                         unsigned long height, int useGrid, int channels) {
    if (count == 0 || width == 0 || height == 0) return;
    // Checked before any plane is allocated: with 2 channels the unsigned c - 3 below would wrap
    // round to a huge offset.
    if (channels < 3) {
        vexa::writeDiagnosticf(std::source_location::current(), "%d channels: a colour needs at least 3", channels);
        return;
    }
    const size_t n = size_t(width) * height;
    auto* mm = vexa::MemoryManager::instance();
    if (!levels[0]) {
        levels[0] = reinterpret_cast<float*>(mm->allocate(n * sizeof(float), false));
        float* y0 = levels[0];
        const size_t c = size_t(channels);
        loops::parallelFor(tbb::blocked_range<size_t>(0, height, 1), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t y = r.begin(); y != r.end(); ++y)
                for (size_t x = 0; x < width; ++x) {
                    const size_t i = y * width + x;
                    // With 4 channels the offset is 1, so pixel i is read from floats 4i + 1 to 4i
                    // + 3 and its first float is skipped.
                    y0[i] = interleavedLuma(source + i * c + (c - 3));
                }
        });
    }
    for (unsigned long i = 1; i < count; ++i) {
        // A supplied level is kept even if the level below it was just built, and it becomes the
        // input of the next one.
        if (levels[i]) continue;
        levels[i] = reinterpret_cast<float*>(mm->allocate(n * sizeof(float), false));
        smooth(levels[i - 1], levels[i], width, height, spatialSigmas[i], rangeSigmas[i], useGrid);
    }
}

namespace vexa {

void split_rgb_image_to_gray_details(const PixelRGB<float>* source, std::vector<std::vector<float>>& levels,
                                     const float* spatialSigmas, const float* rangeSigmas, unsigned long count,
                                     int width, int height, int useGrid) {
    if (count == 0 || width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);  // no 32-bit overflow for large pictures
    if (levels.empty()) {
        std::vector<float> y0(n);
        loops::parallelFor(tbb::blocked_range<size_t>(0, n, 1), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) y0[i] = interleavedLuma(&source[i].r);
        });
        levels.push_back(std::move(y0));
    }
    // Starts at 1 or later, so the sigmas at index 0 are never read. With 2 planes present and
    // count 4, levels 2 and 3 are added, level 2 from the existing level 1.
    for (unsigned long i = levels.size(); i < count; ++i) {
        levels.emplace_back(n);
        // The plane pointers are taken after the append, which may move the vector objects.
        smooth(levels[i - 1].data(), levels[i].data(), static_cast<unsigned long>(width), static_cast<unsigned long>(height), spatialSigmas[i],
               rangeSigmas[i], useGrid);
    }
}

}  // namespace vexa
