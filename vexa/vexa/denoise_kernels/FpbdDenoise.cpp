/*
 * Denoises planes by comparing the 17x17 patch around each pixel with patches at the same relative
 * place in reduced copies of the plane, where averaging has already lowered the noise. The best
 * match, if close enough, is added over the pixel's surroundings with a weight, and the weighted
 * sums are divided at the end. The entry points differ in how they split the picture into planes:
 * three colour channels, one grey plane, or reduced chroma beside untouched luma. They reject a
 * scale above 1, since the resampling can only shrink.
 */
#include <vexa/denoise_kernels/FpbdDenoise.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <ostream>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>

namespace {

struct image_t {
    int width;
    int height;
    std::vector<float> data;
    image_t(int w, int h) : width(w), height(h), data(size_t(w) * size_t(h), 0.f) {}
};
using ImagePtr = std::shared_ptr<image_t>;

constexpr int kRadius = 8, kSide = 17, kArea = kSide * kSide;

// Gaussian falloff over the patch: 1 at the centre, about 0.027 at 8 pixels along an axis.
const std::vector<float>& spatialKernel() {
    static const std::vector<float> k = [] {
        std::vector<float> t(kArea);
        const float s = float(0.125 * 1.9027972475168871);
        for (int dy = -kRadius; dy <= kRadius; dy++)
            for (int dx = -kRadius; dx <= kRadius; dx++)
                t[(dy + kRadius) * kSide + dx + kRadius] = std::exp(-float(dx * dx + dy * dy) * (s * s));
        return t;
    }();
    return k;
}

// Maps a mean squared patch difference, scaled to 0..65535, to a weight by linear interpolation
// between the entries of T. Index i stands for x = i x 100 / 65536, so a mean of 0.005 lands near
// x = 0.5 and weighs about 0.995. From x = 10 on, the weight stays at 0.0001.
const std::vector<float>& similarityTable() {
    static const std::vector<float> table = [] {
        const float T[10] = {1.0f, 0.99f, 0.96f, 0.83f, 0.38f, 0.11f, 0.02f, 0.005f, 0.0006f, 0.0001f};
        std::vector<float> t(65536);
        for (int i = 0; i < 65536; i++) {
            const double x = i * 0.00152587890625;
            const int k = int(x);
            if (k > 9) {
                t[i] = 0.0001f;
                continue;
            }
            // The last entry has no successor to blend with, so its own value is used.
            const double u = k < 9 ? T[k + 1] : 0.0001;
            t[i] = float(T[k] + (u - T[k]) * (x - k));
        }
        return t;
    }();
    return table;
}

// Averages the source pixels that fall into each target cell. The target must not be larger than
// the source in either direction, or some cells would get no pixel and divide 0 by 0. From 100 to
// 50 columns, source columns 0 and 1 both land in cell 0.
ImagePtr fpbd_resample(const image_t& src, int w2, int h2) {
    auto out = std::make_shared<image_t>(w2, h2);
    std::vector<float> count(size_t(w2) * h2, 0.f);
    for (int y = 0; y < src.height; y++)
        for (int x = 0; x < src.width; x++) {
            // The products are taken in 64 bits, so large sides don't overflow int.
            const size_t at = size_t(int64_t(h2) * y / src.height) * w2 + size_t(int64_t(w2) * x / src.width);
            out->data[at] += src.data[size_t(y) * src.width + x];
            count[at] += 1.f;
        }
    for (size_t i = 0; i < out->data.size(); i++) out->data[i] /= count[i];
    return out;
}

// Denoises the plane in place. With no reduced level available, each pixel spreads only original
// values, and the plane comes back unchanged up to rounding.
void fpbd_denoise_plane(const ImagePtr& image, float scale100, float threshold) {
    const int w = image->width, h = image->height;
    // Level 0 is the image itself, not a copy, so it must stay unmodified until the pixel loop is
    // done. The reduced levels are each made from the full plane, not from one another.
    std::vector<ImagePtr> levels{image};
    for (auto [nw, nh] : fpbd::levelSizes(w, h, scale100)) levels.push_back(fpbd_resample(*image, nw, nh));
    const float A = threshold * threshold;
    const std::vector<float>& K = spatialKernel();
    const std::vector<float>& S = similarityTable();
    std::vector<float> sum(size_t(w) * h, 0.f), weight(size_t(w) * h, 0.f);
    std::vector<float> patches(levels.size() * kArea), weights(levels.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float best = 10000.f;
            size_t bestLevel = 0;
            for (size_t L = 0; L < levels.size(); L++) {
                const image_t& lv = *levels[L];
                // Finds the pixel's place in the level: x = 100 in a plane 200 wide is column 50
                // in a level 100 wide.
                const int cx = int(int64_t(lv.width) * x / w), cy = int(int64_t(lv.height) * y / h);
                float* patch = patches.data() + L * kArea;
                for (int dy = -kRadius; dy <= kRadius; dy++) {
                    const int r = std::clamp(cy + dy, 0, lv.height - 1);
                    for (int dx = -kRadius; dx <= kRadius; dx++)
                        patch[(dy + kRadius) * kSide + dx + kRadius] =
                            lv.data[size_t(r) * lv.width + std::clamp(cx + dx, 0, lv.width - 1)];
                }
                // Level 0 must come first: its patch is the reference for the differences of the
                // other levels. It carries full weight.
                if (L == 0) {
                    weights[0] = 1.f;
                    continue;
                }
                float D = 0.f;
                for (int i = 0; i < kArea; i++) {
                    const float d = patch[i] - patches[i];
                    D += d * d;
                }
                // A mean squared difference of 1 or more would index past the table's tail.
                const float at = D * 226.761246f;
                weights[L] = S[at < 65535.f ? size_t(at) : 65535];
                const float mean = D * 0.00346020772f;
                // Compares with the old best, so it has to run before best is updated; on a tie
                // the finer level stays.
                if (mean < best) bestLevel = L;
                best = std::min(best, mean);
            }
            // If even the best level differs too much, the pixel falls back to its own patch. A
            // threshold of 0.1 accepts mean squared differences up to 0.01.
            const size_t c = best <= A ? bestLevel : 0;
            const float* patch = patches.data() + c * kArea;
            for (int dy = -kRadius; dy <= kRadius; dy++) {
                if (y + dy < 0 || y + dy >= h) continue;
                for (int dx = -kRadius; dx <= kRadius; dx++) {
                    if (x + dx < 0 || x + dx >= w) continue;
                    const int k = (dy + kRadius) * kSide + dx + kRadius;
                    // The similarity weight belongs to the whole patch, the kernel weight to the
                    // position in it, so a poor match counts little and edges of the patch fade
                    // out.
                    const float g = K[k] * weights[c];
                    const size_t at = size_t(y + dy) * w + x + dx;
                    sum[at] += patch[k] * g;
                    weight[at] += g;
                }
            }
        }
    // Each pixel has received at least the centre of its own chosen patch, with a weight of about
    // 0.0001 or more, so the divisor is not zero.
    for (size_t i = 0; i < sum.size(); i++) image->data[i] = sum[i] / weight[i];
}

bool scaleAccepted(float scale) {
    // A NaN fails this comparison and is refused as well.
    if (scale <= 1.f) return true;
    vexa::writeDiagnosticf(std::source_location::current(), "scale %g above 1 would enlarge the levels", scale);
    return false;
}

}  // namespace

namespace fpbd {

// Lists the reduced sizes, largest first, in at most 8 rounds. The scale counts in whole percent.
// At 50, a 256 x 200 plane gives 128 x 100 and 64 x 50; the next, 32 x 25, falls below 32 and ends
// the list.
std::vector<std::pair<int, int>> levelSizes(int w, int h, float scale100) {
    const float f = std::trunc(scale100) * 0.01f;
    std::vector<std::pair<int, int>> sizes;
    float fw = float(w), fh = float(h);
    int lw = w, lh = h;
    for (int i = 0; i < 8; i++) {
        // The running size stays fractional, so truncation to whole pixels doesn't add up from
        // level to level.
        fw *= f;
        fh *= f;
        const int nw = int(fw), nh = int(fh);
        // A factor near 1 may not change the size yet; the round is skipped, and at exactly 1 the
        // list stays empty.
        if (nw == lw && nh == lh) continue;
        if (nh < 32 || nw < 32) break;
        sizes.push_back({nw, nh});
        lw = nw;
        lh = nh;
    }
    return sizes;
}

}  // namespace fpbd

extern "C" {

// Works on channels 1 to 3 of four and leaves channel 0 of out as it was. The planes are copies,
// so in and out may be the same buffer.
void fpbd_denoise(const float* in, const float*, float* out, int width, int height, float scale, float,
                  float amount) {
    if (width <= 0 || height <= 0 || !scaleAccepted(scale)) return;
    const size_t n = size_t(width) * height;
    ImagePtr planes[3];
    for (int k = 0; k < 3; k++) {
        planes[k] = std::make_shared<image_t>(width, height);
        for (size_t i = 0; i < n; i++) planes[k]->data[i] = in[i * 4 + 1 + k];
    }
    // Each index has a plane of its own. An amount of 1 means a threshold of 0.2 here, whereas the
    // grey version uses its amount directly.
    vexa::forEachIndex(3, [&](size_t k) { fpbd_denoise_plane(planes[k], 100.f * scale, 0.2f * amount); });
    for (int k = 0; k < 3; k++)
        for (size_t i = 0; i < n; i++) out[i * 4 + 1 + k] = planes[k]->data[i];
}

// Takes one value per pixel. `smooth` appears only in the trace line, which is written even for
// calls that are then refused.
void fpbd_denoise_gray(const float* in, const float*, float* out, int width, int height, float scale, float smooth,
                       float amount) {
    zaze::cout << "fpbd gray:" << "[" << width << "x" << height << "]" << " amount:" << amount << " scale:" << scale
               << " smooth:" << smooth << std::endl;
    if (width <= 0 || height <= 0 || !scaleAccepted(scale)) return;
    auto plane = std::make_shared<image_t>(width, height);
    std::copy(in, in + plane->data.size(), plane->data.begin());
    fpbd_denoise_plane(plane, 100.f * scale, amount);
    std::copy(plane->data.begin(), plane->data.end(), out);
}

void fpbd_denoise_color_only(const float* in, const float*, float* out, int width, int height, float scale,
                             float smooth, float, float, float, float amount, float chroma_scale) {
    if (width <= 0 || height <= 0 || !scaleAccepted(scale)) return;
    const int sw = int(float(width) * chroma_scale), sh = int(float(height) * chroma_scale);
    // Reduced chroma needs 2 pixels each way because the sampler below reads a pixel and its
    // neighbour; a factor above 1 would leave empty cells in fpbd_resample.
    if (!(chroma_scale <= 1.f) || sw < 2 || sh < 2) {
        vexa::writeDiagnosticf(std::source_location::current(), "chroma scale %g gives no usable %d x %d chroma",
                               chroma_scale, sw, sh);
        return;
    }
    const size_t n = size_t(width) * height;
    image_t Y(width, height), Cb(width, height), Cr(width, height);
    for (size_t i = 0; i < n; i++) {
        const float R = in[i * 4 + 1], G = in[i * 4 + 2], B = in[i * 4 + 3];
        Y.data[i] = vexa::luma(R, G, B);
        // Chroma is signed and centred on 0 with no offset: the coefficients of each row add up to
        // 0, so grey gives 0 in both.
        Cb.data[i] = -0.169f * R - 0.331f * G + 0.5f * B;
        Cr.data[i] = 0.5f * R - 0.419f * G - 0.081f * B;
    }
    ImagePtr cb = fpbd_resample(Cb, sw, sh), cr = fpbd_resample(Cr, sw, sh);
    // Index 0, the luma, is left alone on purpose: only the chroma planes are denoised.
    vexa::forEachIndex(3, [&](size_t k) {
        if (k == 1) fpbd_denoise_plane(cb, 100.f * scale, 0.2f * amount);
        if (k == 2) fpbd_denoise_plane(cr, 100.f * scale, 0.2f * amount);
    });
    if (smooth > 0.f) {
        zaze_guided_filter_gray(cb->data.data(), cb->data.data(), sw, sh, 5.f * smooth, 0.07f);
        zaze_guided_filter_gray(cr->data.data(), cr->data.data(), sw, sh, 5.f * smooth, 0.07f);
    }
    // Bilinear lookup in a reduced plane. The fractions are taken after the index is clamped, so
    // at the borders they leave 0..1 and the line through the two nearest pixels is extended: X =
    // -0.5 gives 1.5 times the first minus 0.5 times the second.
    auto sample = [sw, sh](const image_t& p, float X, float Yc) {
        int ix = int(std::floor(X)), iy = int(std::floor(Yc));
        if (ix < 0) ix = 0;
        if (ix + 1 >= sw) ix = sw - 2;
        if (iy < 0) iy = 0;
        if (iy + 1 >= sh) iy = sh - 2;
        const float fx = X - float(ix), fy = Yc - float(iy);
        auto at = [&](int x, int y) { return p.data[size_t(y) * sw + x]; };
        return (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
               (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
    };
    // Puts the full-size luma back together with the enlarged chroma. Results are not limited to
    // 0..1, and channel 0 of out is not written.
    vexa::forEachRow(height, [&](int y) {
        const float Yc = float(sh) * (float(y) / float(height)) - 0.5f;
        for (int x = 0; x < width; x++) {
            const float X = float(sw) * (float(x) / float(width)) - 0.5f;
            const float b = sample(*cb, X, Yc), r = sample(*cr, X, Yc), l = Y.data[size_t(y) * width + x];
            float* o = out + (size_t(y) * width + x) * 4;
            o[1] = l + 1.402f * r;
            o[2] = l - 0.344f * b - 0.714f * r;
            o[3] = l + 1.772f * b;
        }
    });
}
}
