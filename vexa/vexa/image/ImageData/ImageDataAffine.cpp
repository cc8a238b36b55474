/*
 * Draws an image through an affine view into a target buffer that already exists.
 * copyAffineTransformedTo clips the rectangle to write, gets the map from target to source
 * positions from adaptAffineTransformForCoppying, and passes both to one of two samplers: a
 * filtering one for RGB float and a crisp one for float masks. Both go through the target pixels
 * and fetch from the source, so no written pixel is left unset, and a pixel whose samples all miss
 * the source gets a fixed value.
 */
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/ImageData/Halton.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// Integer coordinates are taken only after this test, so NaN and huge values never convert.
inline bool insideSource(float x, float y, int w, int h) { return x >= 0.0f && x < float(w) && y >= 0.0f && y < float(h); }

// The four corners of the pixel come first, led by its origin (0, 0). copyRgb depends on this
// order when it stops at the first hit.
std::vector<PointF> sampleOffsets(int haltonCount) {
    std::vector<PointF> offsets = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < haltonCount; ++i) offsets.push_back(halton2(i));
    return offsets;
}

// An empty roi means the whole target, while a roi lying outside the target clips to nothing and
// the caller then draws nothing.
Rect targetRows(Rect roi, Size target) { return roi.isEmpty() ? Rect(0, 0, target.width, target.height) : roi.clipped(target); }

void copyRgb(const _ImageData<PixelRGB<float>>& src, _ImageData<PixelRGB<float>>& dst, const AffineTransform& m,
             float maxScale, Rect roi) {
    const bool supersample = maxScale >= 1.1f;
    // At a maxScale of 3 this adds 6 points to the 4 corners; from 10 upwards it stays at 20,
    // which bounds the cost of a pixel.
    const int extra = supersample ? int(std::lround(std::min(2.0f * maxScale, 20.0f))) : 0;
    const std::vector<PointF> offsets = sampleOffsets(extra);
    const int sw = src.width(), sh = src.height();
    forEachRowOf(roi, [&](int y) {
        PixelRGB<float>* out = dst.row(y);
        for (int x = roi.x; x < roi.right(); ++x) {
            float r = 0, g = 0, b = 0;
            int count = 0;
            for (const PointF& o : offsets) {
                const PointF s = m.transformPoint({float(x) + o.x, float(y) + o.y});
                if (!insideSource(s.x, s.y, sw, sh)) continue;
                const float fx0 = std::floor(s.x), fy0 = std::floor(s.y);
                const int ix = int(fx0), iy = int(fy0);
                const float fx = s.x - fx0, fy = s.y - fy0;
                // In the last column or row the pixel serves as its own neighbour, so the filter
                // does not read past the buffer.
                const int x1 = std::min(ix + 1, sw - 1), y1 = std::min(iy + 1, sh - 1);
                const PixelRGB<float>& p00 = src.at(ix, iy);
                const PixelRGB<float>& p10 = src.at(x1, iy);
                const PixelRGB<float>& p01 = src.at(ix, y1);
                const PixelRGB<float>& p11 = src.at(x1, y1);
                const auto lerp2 = [fx, fy](float a, float b2, float c, float d) {
                    const float top = a + (b2 - a) * fx, bottom = c + (d - c) * fx;
                    return top + (bottom - top) * fy;
                };
                r += lerp2(p00.r, p10.r, p01.r, p11.r);
                g += lerp2(p00.g, p10.g, p01.g, p11.g);
                b += lerp2(p00.b, p10.b, p01.b, p11.b);
                ++count;
                // Without supersampling the first position inside the source decides. That is the
                // pixel's origin, or another corner where the origin falls just outside the
                // border.
                if (!supersample) break;
            }
            // Dividing by the hits alone keeps the picture's border from darkening.
            out[x] = count ? PixelRGB<float>{r / float(count), g / float(count), b / float(count)}
                           : PixelRGB<float>{0.2f, 0.2f, 0.2f};
        }
    });
}

void copyMask(const _ImageData<float>& src, _ImageData<float>& dst, const AffineTransform& m, Rect roi) {
    const std::vector<PointF> offsets = sampleOffsets(10);
    const bool smoothEdges = std::fabs(double(m.m01)) > 1e-5;
    const int sw = src.width(), sh = src.height();
    const auto value = [&](PointF p) { return src.at(int(p.x), int(p.y)); };
    forEachRowOf(roi, [&](int y) {
        float* out = dst.row(y);
        for (int x = roi.x; x < roi.right(); ++x) {
            const float fx = float(x), fy = float(y);
            const PointF corners[4] = {m.transformPoint({fx, fy}), m.transformPoint({fx + 1, fy}),
                                       m.transformPoint({fx + 1, fy + 1}), m.transformPoint({fx, fy + 1})};
            int first = -1, inside = 0;
            for (int k = 0; k < 4; ++k) {
                if (!insideSource(corners[k].x, corners[k].y, sw, sh)) continue;
                if (first < 0) first = k;
                ++inside;
            }
            if (first < 0) {
                out[x] = 0.0f;
            } else if (!smoothEdges || inside == 4) {
                // One source value is taken unblended, so a mask holding only 0 and 1 gets no
                // values in between here.
                out[x] = value(corners[first]);
            } else {
                float sum = 0.0f;
                for (const PointF& o : offsets) {
                    const PointF s = m.transformPoint({fx + o.x, fy + o.y});
                    if (insideSource(s.x, s.y, sw, sh)) sum += value(s);
                }
                // Misses count as 0, because the divisor is all 14 samples: 7 hits on a value of 1
                // give an edge pixel of 0.5.
                out[x] = sum / float(offsets.size());
            }
        }
    });
}

}  // namespace

template <typename T>
AffineTransform _ImageData<T>::adaptAffineTransformForCoppying(const AffineTransform& transform, RectF rect, Size size,
                                                               float& minScale, float& maxScale) const {
    // Target positions are scaled and moved into rect, then taken back through the inverse. With
    // rect.x 200 and a width of 1000 on a target 500 wide, x = 10 becomes 200 + 10 * 2 = 220
    // before the inverse. Both dimensions of size must be non-zero.
    AffineTransform m;
    m.translate(std::round(rect.x), std::round(rect.y));
    m.scale(std::round(rect.width) / float(size.width), std::round(rect.height) / float(size.height));
    AffineTransform inverse = transform;
    inverse.invert();  // a singular transform is reported there and used as it is
    m.append(inverse);
    // p and q are the squared column lengths and r is the columns' dot product, so h + s and h - s
    // are the squared singular values. A scale of 3 by 2 gives p = 9, q = 4, r = 0, h = 6.5 and s
    // = 2.5, hence 3 and 2.
    const float p = m.m00 * m.m00 + m.m10 * m.m10, q = m.m01 * m.m01 + m.m11 * m.m11;
    const float r = m.m00 * m.m01 + m.m10 * m.m11;
    const float h = (p + q) / 2.0f, half = (p - q) / 2.0f;
    const float s = std::sqrt(half * half + r * r);
    maxScale = std::sqrt(h + s);
    minScale = std::sqrt(std::max(h - s, 0.0f));  // rounding must not turn a flat map into NaN
    return m;
}

template <typename T>
void _ImageData<T>::copyAffineTransformedTo(Ptr& target, RectF rect, const AffineTransform& transform, Rect roi) const {
    if constexpr (!std::is_same_v<T, PixelRGB<float>> && !std::is_same_v<T, float>) {
        writeDiagnostic("Unsupported pixel type");
    } else {
        if (!target) {
            writeDiagnostic("no target buffer");
            return;
        }
        const Rect rows = targetRows(roi, target->size());
        if (rows.width > 0 && rows.height > 0) {
            float minScale = 0, maxScale = 0;
            // The map is built from the full target size, not from the clipped rectangle, so a
            // partial redraw lines up with the pixels around it.
            const AffineTransform m = adaptAffineTransformForCoppying(transform, rect, target->size(), minScale, maxScale);
            if constexpr (std::is_same_v<T, float>) copyMask(*this, *target, m, rows);
            else copyRgb(*this, *target, m, maxScale, rows);
        }
        target->setLoadState(loadState_);
    }
}

// The member bodies are in this source file, so a pixel type used elsewhere must be instantiated
// here to link.
#define VX_AFFINE_INSTANCES(T)                                                                                      \
    template void _ImageData<T>::copyAffineTransformedTo(Ptr&, RectF, const AffineTransform&, Rect) const;         \
    template AffineTransform _ImageData<T>::adaptAffineTransformForCoppying(const AffineTransform&, RectF, Size, \
                                                                            float&, float&) const;
VX_AFFINE_INSTANCES(PixelRGB<float>)
VX_AFFINE_INSTANCES(float)
VX_AFFINE_INSTANCES(PixelRGBA<float>)
VX_AFFINE_INSTANCES(PixelRGB<unsigned char>)
#undef VX_AFFINE_INSTANCES

}  // namespace vexa
