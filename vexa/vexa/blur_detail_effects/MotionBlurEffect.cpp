/*
 * Blurs along rows only, and reaches other directions by turning the picture before and after.
 * processImage takes the radius from radius(), then either calls blurRows directly or goes through
 * smoothBorders, a warp into a larger buffer, blurRows and a warp back. In the turned case an
 * unblurred copy makes the same round trip and serves as the base of the final mix.
 */
#include <vexa/blur_detail_effects/MotionBlurEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

// The bounding box of a turned region, with the cosine and sine kept for working out the shift
// back.
struct Corners {
    float minX, maxX, minY, maxY, c, s;
};

// Turns the four corners about the origin by (x * c - y * s, x * s + y * c) and takes their
// extremes. At 90 degrees a 100 x 50 region spans x from -50 to 0 and y from 0 to 100.
Corners rotatedCorners(int w, int h, int angle) {
    const float theta = float(angle) * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float W = float(w), H = float(h);
    const float xs[4] = {0.0f, W * c, W * c - H * s, -H * s};
    const float ys[4] = {0.0f, W * s, W * s + H * c, H * c};
    return {*std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4), *std::min_element(ys, ys + 4),
            *std::max_element(ys, ys + 4), c, s};
}

float& channel(PixelRGB<float>& p, int c) { return c == 0 ? p.r : c == 1 ? p.g : p.b; }
float channel(const PixelRGB<float>& p, int c) { return c == 0 ? p.r : c == 1 ? p.g : p.b; }

// One channel of one row. Rows shorter than the window take each mean over the pixels the row
// has, so nothing outside the row is read.
void blurRow(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int radius, int ch) {
    if (width <= 0) return;
    // The running sum below needs one full window in the row; with radius 2 that is 5 pixels.
    if (width < 2 * radius + 1) {
        for (int j = 0; j < width; ++j) {
            const int a = std::max(0, j - radius), b = std::min(width - 1, j + radius);
            float S = 0.0f;
            for (int i = a; i <= b; ++i) S += channel(src[i], ch);
            channel(dst[j], ch) = S / float(b - a + 1);
        }
        return;
    }
    // S first holds the pixels before the window's leading edge. Each step then adds one pixel, so
    // the divisor grows from radius + 1 to 2 * radius + 1 as the window slides in.
    float S = 0.0f;
    for (int j = 0; j < radius; ++j) S += channel(src[j], ch);
    for (int j = 0; j <= radius; ++j) {
        S += channel(src[j + radius], ch);
        channel(dst[j], ch) = S / float(j + radius + 1);
    }
    const float full = float(2 * radius + 1);
    for (int j = radius + 1; j <= width - radius - 1; ++j) {
        // The pixel leaving the window is read again from src long after its own place was
        // handled, which is why dst cannot share its memory.
        S = S - channel(src[j - radius - 1], ch) + channel(src[j + radius], ch);
        channel(dst[j], ch) = S / full;
    }
    // Past the last full window pixels only leave, so the divisor falls by one each step and ends
    // at radius + 1 on the last pixel.
    int count = 2 * radius + 1;
    for (int j = width - radius; j <= width - 1; ++j) {
        count -= 1;
        S -= channel(src[j - radius - 1], ch);
        channel(dst[j], ch) = S / float(count);
    }
}

// The mean of n values starting at first, stride apart.
float edgeMean(const PixelRGB<float>* first, size_t stride, int n, int ch) {
    float S = 0.0f;
    for (int i = 0; i < n; ++i) S += channel(first[size_t(i) * stride], ch);
    return S / float(n);
}

}  // namespace

void blurRows(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, int radius) {
    if (width <= 0 || height <= 0) return;
    // A negative radius counts as 0, a window of one pixel.
    radius = std::max(radius, 0);
    forEachIndex(3, [&](size_t ch) {
        forEachRow(height, [&](int y) {
            const size_t o = size_t(y) * size_t(width);
            blurRow(src + o, dst + o, width, radius, int(ch));
        });
    });
}

void smoothBorders(PixelRGB<float>* data, int width, int height, int radius) {
    if (width <= 0 || height <= 0 || radius <= 0) return;
    // Capped at the side length so that the mean stays inside the picture; both counts are at
    // least 1, as edgeMean divides by them.
    const int nx = std::min(radius, width), ny = std::min(radius, height);
    forEachIndex(3, [&](size_t c) {
        const int ch = int(c);
        forEachRow(height, [&](int y) {
            PixelRGB<float>* row = data + size_t(y) * size_t(width);
            // The mean includes the edge pixel itself: with radius 3, a row starting 0.9, 0.3, 0.3
            // gets 0.5 as its first pixel.
            channel(row[0], ch) = edgeMean(row, 1, nx, ch);
            channel(row[width - 1], ch) = edgeMean(row + (width - nx), 1, nx, ch);
        });
        // Runs after the rows and reads their results, so a corner ends up as a mean over both
        // directions.
        forEachRow(width, [&](int x) {
            PixelRGB<float>* top = data + x;
            const size_t stride = size_t(width);
            channel(top[0], ch) = edgeMean(top, stride, ny, ch);
            channel(top[size_t(height - 1) * stride], ch) = edgeMean(top + size_t(height - ny) * stride, stride, ny, ch);
        });
    });
}

const EffectDescription& MotionBlurEffect::description() {
    static const EffectDescription d{"VEXAMotionBlurEffect",
                                     {{"Amount", 0, 100, 0},
                                      {"Distance", 0, 100, 30},
                                      {"Angle", 0, 180, 0}}};
    return d;
}

// For a partial region the length is cut to whole pixels of the full picture, then scaled to the
// input. Distance 30 on a 6000 x 4000 picture gives 111; a 3000 x 2000 region shown at 1500 x 1000
// halves that to 55. When the region has the picture's size, the input's own short side is used:
// 27 at 1500 x 1000.
int MotionBlurEffect::radius(int distance, Size input, const Rect& rect, Size picture) {
    float scale = 1.0f;
    int minSide = std::min(input.width, input.height);
    if (rect.width != picture.width || rect.height != picture.height) {
        scale = rect.width > 0 ? float(input.width) / float(rect.width) : 1.0f;
        minSide = std::min(picture.width, picture.height);
    }
    const float r = scale * float(int(float(distance) * 0.00092592591f * float(minSide)));
    // Zero, negative and NaN lengths give 0. The upper limit keeps the conversion, and the 2 *
    // radius + 1 in blurRow, within int.
    return r > 0.0f ? (r < 1e8f ? int(r) : 100000000) : 0;
}

Size MotionBlurEffect::rotatedSize(int w, int h, int angle) {
    const Corners k = rotatedCorners(w, h, angle);
    return {int(k.maxX - k.minX), int(k.maxY - k.minY)};
}

bool MotionBlurEffect::processImage(EffectCallContext& ctx) {
    const float amount = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    const Parameter* pd = Parameters::get(parameters, "Distance");
    const Parameter* pa = Parameters::get(parameters, "Angle");
    const int distance = pd ? int(pd->value) : 0;
    const int angle = pa ? int(pa->value) : 0;
    if (amount == 0.0f) return look::passThrough(ctx.input, ctx.output);
    const int r = radius(distance, ctx.input->size(), look::callRegion(ctx), look::pictureSize(ctx));
    if (r == 0) return look::passThrough(ctx.input, ctx.output);
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    const size_t n = size_t(w) * size_t(h);
    PixelRGB<float>* out = ctx.output->data();
    const PixelRGB<float>* base = input->data();
    ManagedBuffer<PixelRGB<float>> back;
    // The window is symmetric, so a half turn smears exactly like no turn and needs no resampling.
    if (angle == 0 || angle == 180) {
        blurRows(input->data(), out, w, h, r);
    } else {
        const Corners k = rotatedCorners(w, h, angle);
        // At least one pixel each way: a one-pixel region may round its turned side down to 0.
        const Size turned{std::max(1, int(k.maxX - k.minX)), std::max(1, int(k.maxY - k.minY))};
        const size_t m = size_t(turned.width) * size_t(turned.height);
        // Every pixel of each buffer is written before it is read: the warps replicate the edge
        // into every destination pixel no source pixel reaches.
        // Each buffer goes back as soon as the next step no longer reads it.
        ManagedBuffer<PixelRGB<float>> rotated(m);
        // tx and ty move the box's smallest corner to the origin; bx and by are that corner turned
        // back, which undoes the shift. For 100 x 50 at 90 degrees they are 50, 0 and 0, 50.
        const int tx = int(-k.minX), ty = int(-k.minY);
        const int bx = int(k.minX * k.c + k.minY * k.s), by = int(k.minY * k.c - k.minX * k.s);
        {
            ManagedBuffer<PixelRGB<float>> copy(n);
            std::memcpy(copy.data(), input->data(), n * sizeof(PixelRGB<float>));
            smoothBorders(copy.data(), w, h, r);
            warpAffineIpp(copy.data(), {w, h}, rotated.data(), turned, float(-angle), tx, ty, true);
        }
        // The base has been through the same border smoothing and both warps as the blurred
        // picture, so the mix combines equally resampled images. It is declared outside this
        // branch because base points into it until the mix is done.
        back = ManagedBuffer<PixelRGB<float>>(n);
        warpAffineIpp(rotated.data(), turned, back.data(), {w, h}, float(angle), bx, by, true);
        ManagedBuffer<PixelRGB<float>> blurred(m);
        blurRows(rotated.data(), blurred.data(), turned.width, turned.height, r);
        rotated.reset();
        warpAffineIpp(blurred.data(), turned, out, {w, h}, float(angle), bx, by, true);
        base = back.data();
    }
    if (amount < 1.0f) {
        forEachPixel(w, h, [&](size_t i) {
            out[i] = {base[i].r + amount * (out[i].r - base[i].r), base[i].g + amount * (out[i].g - base[i].g),
                      base[i].b + amount * (out[i].b - base[i].b)};
        });
    }
    return true;
}

}  // namespace vexa
