/*
 * Converts 16-bit samples to float and turns or mirrors four-float pixels, with the destination
 * rows spread over parallel tasks. Each function checks for null data, then the shape, then
 * matching sizes, and writes nothing when it returns an error. Source and destination must not
 * overlap, because some tasks read source rows while others write.
 */
#include <Platform/Accelerate/AccelerateImage.h>

#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "Platform/Parallel/ParallelLoops.h"

namespace accelerate {

namespace {

constexpr size_t kPixel = 4 * sizeof(float);

// Rows run side by side in no fixed order, so body(y) may write only what belongs to row y.
template <typename Body>
void rows(size_t n, Body body) {
    loops::parallelFor(
        tbb::blocked_range<size_t>(0, n, 1),
        [&](const tbb::blocked_range<size_t>& r) {
            for (size_t y = r.begin(); y != r.end(); ++y) body(y);
        },
        tbb::auto_partitioner());
}

bool valid(const Buffer& b, size_t pixelBytes) {
    // Padding after a row is allowed, a short row is not: 100 pixels of 16 bytes need at least
    // 1600.
    return b.data && b.width > 0 && b.height > 0 && b.rowBytes >= b.width * pixelBytes;
}

const float* pixelAt(const Buffer& b, size_t x, size_t y) {
    // Steps in bytes, since padding need not be a whole number of pixels.
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(b.data) + y * b.rowBytes + x * kPixel);
}

float* rowOf(const Buffer& b, size_t y) { return reinterpret_cast<float*>(static_cast<uint8_t*>(b.data) + y * b.rowBytes); }

}  // namespace

Error convert16UToF(const Buffer& src, const Buffer& dst, float offset, float scale) {
    if (!src.data || !dst.data) return NullPointerArgument;
    if (!valid(src, sizeof(uint16_t)) || !valid(dst, sizeof(float))) return InvalidParameter;
    if (src.width != dst.width || src.height != dst.height) return BufferSizeMismatch;
    rows(src.height, [&](size_t y) {
        const auto* s = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(src.data) + y * src.rowBytes);
        float* d = rowOf(dst, y);
        for (size_t i = 0; i < src.width; ++i) d[i] = float(s[i]) * scale + offset;
    });
    return NoError;
}

Error rotate90ARGBFFFF(const Buffer& src, const Buffer& dst, int rotation) {
    if (!src.data || !dst.data) return NullPointerArgument;
    if (!valid(src, kPixel) || !valid(dst, kPixel) || rotation < 0 || rotation > 3) return InvalidParameter;
    const bool quarter = rotation == 1 || rotation == 3;
    const size_t w = src.width, h = src.height;
    if ((quarter && (dst.width != h || dst.height != w)) || (!quarter && (dst.width != w || dst.height != h)))
        return BufferSizeMismatch;
    // Gathered per destination row, so that each task writes its own row.
    rows(dst.height, [&](size_t dy) {
        float* d = rowOf(dst, dy);
        for (size_t dx = 0; dx < dst.width; ++dx) {
            size_t sx = dx, sy = dy;
            // A source 3 wide and 2 high, turned counter-clockwise, fills a destination 2 wide and
            // 3 high; its pixel (0, 0) reads source (3 - 1 - 0, 0) = (2, 0), the top right corner.
            // Rotation 0 keeps the position and so copies.
            switch (rotation) {
                case 1: sx = w - 1 - dy; sy = dx; break;          // counter-clockwise
                case 2: sx = w - 1 - dx; sy = h - 1 - dy; break;  // half a turn
                case 3: sx = dy; sy = h - 1 - dx; break;          // clockwise
                default: break;
            }
            std::memcpy(d + 4 * dx, pixelAt(src, sx, sy), kPixel);
        }
    });
    return NoError;
}

Error verticalReflectARGBFFFF(const Buffer& src, const Buffer& dst) {
    if (!src.data || !dst.data) return NullPointerArgument;
    if (!valid(src, kPixel) || !valid(dst, kPixel)) return InvalidParameter;
    if (src.width != dst.width || src.height != dst.height) return BufferSizeMismatch;
    // Copies only the pixels' bytes, so padding in the destination stays as it was.
    rows(src.height, [&](size_t y) { std::memcpy(rowOf(dst, y), pixelAt(src, 0, src.height - 1 - y), src.width * kPixel); });
    return NoError;
}

Error horizontalReflectARGBFFFF(const Buffer& src, const Buffer& dst) {
    if (!src.data || !dst.data) return NullPointerArgument;
    if (!valid(src, kPixel) || !valid(dst, kPixel)) return InvalidParameter;
    if (src.width != dst.width || src.height != dst.height) return BufferSizeMismatch;
    rows(src.height, [&](size_t y) {
        float* d = rowOf(dst, y);
        for (size_t x = 0; x < src.width; ++x) std::memcpy(d + 4 * x, pixelAt(src, src.width - 1 - x, y), kPixel);
    });
    return NoError;
}

}  // namespace accelerate
