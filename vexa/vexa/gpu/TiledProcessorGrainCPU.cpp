/*
 * Makes film grain and blends it into pictures on the CPU, tile by tile. Grain is computed from
 * full-image coordinates, so a pixel's value does not depend on how the plane was cut into tiles.
 * Blending blurs the grain, stretches it to the range 0 to 1, blurs the picture and then applies
 * the grain to the blurred picture in place. The processor classes only size the arrays and pass
 * their tile and settings to the free functions, which do the work. For blending, the picture, the
 * grain and the nucleus must be filled in before applyGrain runs.
 */
#include <vexa/gpu/TiledProcessorGrainCPU.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <tbb/blocked_range.h>

#include <vexa/gpu/GrainNoise.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace {

// ceil(radius) for a radius that can be used as a kernel half-width; 0 otherwise.
int kernelHalf(float radius) { return radius > 0.0f && std::isfinite(radius) ? int(std::ceil(radius)) : 0; }

}  // namespace

void _gen_grain(float* out, int x, int y, int width, int height, int bufferWidth, int bufferHeight, int rectX,
                int rectY, int rectWidth, int rectHeight, int imageWidth, int imageHeight) {
    if (width <= 0 || height <= 0 || bufferWidth <= 0 || bufferHeight <= 0) return;
    // Image pixels per buffer pixel: a 4000-pixel rectangle over a 1000-pixel buffer gives 4.
    const float sx = float(rectWidth) / float(bufferWidth), sy = float(rectHeight) / float(bufferHeight);
    const bool supersample = rectWidth > bufferWidth || rectHeight > bufferHeight;
    vexa::forEachRow(height, [&](int j) {
        float* row = out + size_t(j) * size_t(width);
        if (!supersample) {
            const int gy = int(float(y + j) * sy + float(rectY));
            for (int i = 0; i < width; ++i)
                row[i] = riri::grainPointValue(int(float(x + i) * sx + float(rectX)), gy, imageWidth, imageHeight);
            return;
        }
        // The end of each interval is computed by the same formula as the start of the next, so
        // neighbouring pixels share no samples when shrinking. With sx = 4 and rectX = 100, column
        // 10 averages image columns 140 to 143. With sy = 0.5 and rectY = 0, row 10 gives 5 for
        // both ends, and y1 is raised to 6.
        const int y0 = int(float(y + j) * sy + float(rectY));
        // Where one direction is enlarged its interval can be empty; it then takes its first
        // pixel, so every buffer pixel is a mean of at least one sample.
        const int y1 = std::max(int(float(y + j + 1) * sy + float(rectY)), y0 + 1);
        for (int i = 0; i < width; ++i) {
            const int x0 = int(float(x + i) * sx + float(rectX));
            const int x1 = std::max(int(float(x + i + 1) * sx + float(rectX)), x0 + 1);
            float sum = 0.0f, count = 0.0f;
            for (int gx = x0; gx < x1; ++gx)
                for (int gy = y0; gy < y1; ++gy) {
                    sum += riri::grainSuperValue(gx, gy, imageWidth);
                    count += 1.0f;
                }
            row[i] = sum / count;
        }
    });
}

// Reads reach R pixels beyond the tile on each side without a bounds check, so the buffer
// rectangle must include that margin. The sum is not divided by the total weight, so the nucleus
// sets the scale of the result.
void gausBlurF(const float* in, float* out, const float* nucleus, float radius, int x, int y, int width, int height,
               int bufferX, int bufferY, int bufferWidth, int /*bufferHeight*/) {
    if (width <= 0 || height <= 0) return;
    const int R = kernelHalf(radius), side = 2 * R + 1;
    // Offset of the tile inside its buffer: with x = 100, bufferX = 90 and R = 3, the first pixel
    // reads from buffer column 7.
    const int ox = x - bufferX, oy = y - bufferY;
    vexa::forEachRow(height, [&](int j) {
        for (int i = 0; i < width; ++i) {
            float sum = 0.0f;
            for (int dx = -R; dx <= R; ++dx)
                for (int dy = -R; dy <= R; ++dy)
                    sum += in[size_t(j + dy + oy) * size_t(bufferWidth) + size_t(i + dx + ox)] *
                           nucleus[size_t(R + dy) * size_t(side) + size_t(R + dx)];
            out[size_t(j) * size_t(width) + size_t(i)] = sum;
        }
    });
}

// Needs the same margin of R pixels around the tile as gausBlurF. The plain sum over the window
// costs (2R + 1)^2 reads per pixel.
void boxBlurRGB(const vexa::PixelRGB<float>* in, vexa::PixelRGB<float>* out, float radius, int x, int y, int width,
                int height, int bufferX, int bufferY, int bufferWidth, int /*bufferHeight*/) {
    if (width <= 0 || height <= 0) return;
    const int R = kernelHalf(radius);
    const int ox = x - bufferX, oy = y - bufferY;
    // A radius of 1.5 gives R = 2 and a weight of 1/25 = 0.04; R = 0 gives a weight of 1.
    const float norm = 1.0f / float((2 * R + 1) * (2 * R + 1));
    vexa::forEachRow(height, [&](int j) {
        for (int i = 0; i < width; ++i) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            for (int dx = -R; dx <= R; ++dx)
                for (int dy = -R; dy <= R; ++dy) {
                    const vexa::PixelRGB<float>& p = in[size_t(j + dy + oy) * size_t(bufferWidth) + size_t(i + dx + ox)];
                    r += p.r;
                    g += p.g;
                    b += p.b;
                }
            out[size_t(j) * size_t(width) + size_t(i)] = {r * norm, g * norm, b * norm};
        }
    });
}

void _apply_grain(const float* image, float* output, const float* grain, float* blurredGrain, const float* nucleus,
                  int x, int y, int width, int height, int bufferX, int bufferY, int bufferWidth, int bufferHeight,
                  float amount, float /*grainSize*/, float roughness, float /*scale*/, float grainRadius,
                  float imageRadius) {
    if (width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    gausBlurF(grain, blurredGrain, nucleus, grainRadius, x, y, width, height, bufferX, bufferY, bufferWidth,
              bufferHeight);

    // The extremes come from the blurred values, since blurring narrows the range. Stretching by
    // them also cancels any positive overall scale of the nucleus.
    const auto range = loops::extremes(blurredGrain, n);
    const float lo = range.first, span = range.second - range.first;

    // The test keeps the division by span valid, and an infinite or NaN range also takes the
    // constant branch. With lo = 0.2 and span = 0.5, a value of 0.45 enters the contrast function
    // as 0.5.
    if (span > 0.0f && std::isfinite(span)) {
        const zaze::curve_ext_t curve(
            [&](float t) { return riri::nonDestructiveContrast((t - lo) / span, roughness); });
        vexa::forEachRun(0, n, [&](size_t first, size_t last) {
            // The clamp ensures that curve results slightly outside the range do not reach the
            // blend.
            for (size_t i = first; i != last; ++i) blurredGrain[i] = std::clamp(curve(blurredGrain[i]), 0.0f, 1.0f);
        });
    } else {
        std::fill_n(blurredGrain, n, 0.5f);
    }

    // Pixels are three packed floats, the layout that output + 3 * i relies on below. The blur
    // must finish first because the grain is applied to its result in place.
    auto* out = reinterpret_cast<vexa::PixelRGB<float>*>(output);
    boxBlurRGB(reinterpret_cast<const vexa::PixelRGB<float>*>(image), out, imageRadius, x, y, width, height, bufferX,
               bufferY, bufferWidth, bufferHeight);
    vexa::forEachRun(0, n, [&](size_t first, size_t last) {
        for (size_t i = first; i != last; ++i) riri::applyGrainToPixel(output + 3 * i, blurredGrain[i], amount);
    });
}

namespace riri {

// The result is packed from the start of buffer with t->width values per row, not the width of the
// whole grain buffer.
void TiledProcessorGrainCPU::generateGrain() {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    _gen_grain(buffer.data(), t->x, t->y, t->width, t->height, bufferSize.width, bufferSize.height, processedRect.x,
               processedRect.y, processedRect.width, processedRect.height, imageSize.width, imageSize.height);
}

TiledProcessorGrainApplyCPU::TiledProcessorGrainApplyCPU() {
    name = "GrainApplyCPU";
    channels = 3;
    blurredGrain.resize(size_t(maxTileWidth) * size_t(maxTileHeight));
}

// The grain covers the buffer rectangle because its blur needs the margin, while the output covers
// the tile alone. A 256 x 256 tile with a margin of 16 takes 288 x 288 grain values and 256 x 256
// x 3 output floats.
void TiledProcessorGrainApplyCPU::beginTile(tile_t* tile) {
    TiledProcessor::beginTile(tile);
    const size_t buffered = size_t(tile->bufferWidth) * size_t(tile->bufferHeight);
    grainTile.resize(buffered);
    outputTile.resize(size_t(tile->width) * size_t(tile->height) * 3);
}

// nucleus must hold (2 ceil(grainRadius) + 1)^2 weights: a radius of 2.3 needs 7 x 7 = 49.
void TiledProcessorGrainApplyCPU::applyGrain() {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    // The tile limits are public and may have grown since construction.
    const size_t tileArea = size_t(t->width) * size_t(t->height);
    // The scratch only grows here, so smaller tiles reuse it.
    if (blurredGrain.size() < tileArea) blurredGrain.resize(tileArea);
    _apply_grain(buffer.data(), outputTile.data(), grainTile.data(), blurredGrain.data(), nucleus.data(), t->x, t->y,
                 t->width, t->height, t->bufferX, t->bufferY, t->bufferWidth, t->bufferHeight, amount, grainSize,
                 roughness, scale, grainRadius, imageRadius);
}

}  // namespace riri
