/*
 * Adjusts a merged HDR image in place against the photo or the exposures it came from: colour,
 * noise, saturation and overall tone. Nothing is kept between calls, and the pixel loops run in
 * parallel because a pixel's result depends on no other pixel written in the same loop. Automatic
 * tone takes two calls: estimateBrightnessContrast searches for two parameters on coarse
 * brightness maps, and applyAutoParams feeds them to AutoToneCurves, the same curves the search
 * measures.
 */
#include <vexa/hdr/HDRSingleImage.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <vexa/imaging/PowFunc.h>
#include <vexa/hdr/HDRCompression.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

using RGB = PixelRGB<float>;

// HSV saturation.
inline float saturation(const RGB& p) {
    float s;
    Rgb2sat(&s, p.r, p.g, p.b);
    return s;
}

// The brightness curve then the contrast curve of the automatic tone settings.
class AutoToneCurves {
public:
    // Brightness 0 gives exponent 1 and no change; -0.75 gives a_ = -0.15 and e_ = 0.895, which
    // darkens.
    AutoToneCurves(float brightness, float contrast)
        : a_(0.2f * brightness),
          e_(1.0f - 0.7f * std::abs(a_)),
          darken_(e_, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE),
          brighten_(1.0f / e_, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE),
          contrast_(contrastExponent(contrast), PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE) {}

    // Brightness bends the distance from white, 1 - (1 - x)^e, so an exponent below 1 darkens.
    // Contrast is an S-curve around 0.5 built from two mirrored halves. The part above 1 is split
    // off before each power and added back, so 1.5 comes out as 1.5.
    float operator()(float x) const {
        const PowFunc& pb = a_ < 0.0f ? darken_ : brighten_;
        const float over = x > 1.0f ? x - 1.0f : 0.0f;
        const float z = over + 1.0f - pb(1.0f - x + over);
        const float over2 = z > 1.0f ? z - 1.0f : std::min(z, 0.0f);
        const float t = z - over2;
        return t >= 0.5f ? over2 + 1.0f - 0.5f * contrast_(2.0f - 2.0f * t) : 0.5f * contrast_(2.0f * t) + over2;
    }

private:
    // A contrast of -0.5 gives cc = 0 and exponent 1, the neutral curve; 0 already gives 1.1.
    static float contrastExponent(float gamma) {
        const float cc = 0.2f * gamma + 0.1f;
        return cc > 0.0f ? 1.0f + std::abs(cc) : 1.0f / (1.0f + std::abs(cc));
    }

    // Must stay declared ahead of the power functions, whose initialisers read e_.
    float a_, e_;
    PowFunc darken_, brighten_, contrast_;
};

// Mean brightest clamped channel per grid cell, blurred.
void brightnessMap(const ImageData& image, float* grid, int gw, int gh) {
    // The sums accumulate in `grid`, so the caller must pass it zeroed.
    const int w = image.width(), h = image.height();
    ManagedBuffer<float> counts(size_t(gw) * gh, true);
    for (int y = 0; y < h; ++y) {
        const RGB* row = image.row(y);
        // Widened to 64 bits so the product cannot overflow; with h = 1000 and gh = 170, row 999
        // falls in grid row 169.
        const int cy = int(int64_t(gh) * y / h) * gw;
        for (int x = 0; x < w; ++x) {
            const RGB& p = row[x];
            const int cell = cy + int(int64_t(x) * gw / w);
            grid[cell] += std::max({std::clamp(p.r, 0.0f, 1.0f), std::clamp(p.g, 0.0f, 1.0f), std::clamp(p.b, 0.0f, 1.0f)});
            counts[cell] += 1.0f;
        }
    }
    // A cell that no pixel fell into becomes 0 instead of dividing by zero.
    for (size_t i = 0; i < counts.size(); ++i) counts[i] = counts[i] > 0.0f ? grid[i] / counts[i] : 0.0f;
    zaze_fast_blur_planar(grid, counts.data(), gw, gh, 10);
}

// Bisection toward the side where the error falls, until the interval is 0.01 wide.
template <typename Error>
float search(float upper, float lower, Error&& error) {
    // Compares the error at the midpoint and 0.01 above it, which finds the minimum only if there
    // is a single dip. A NaN error moves the search upward. A range of 0.75 takes seven halvings,
    // and the last midpoint is returned.
    float result = 0.0f;
    while (upper - lower > 0.01f) {
        const float m = (upper + lower) * 0.5f;
        const double e1 = error(m), e2 = error(m + 0.01f);
        const float moved = (m + 0.01f) - 0.01f;
        if (e2 < e1 || std::isnan(e1) || std::isnan(e2)) lower = moved;
        else upper = moved;
        result = moved;
    }
    return result;
}

}  // namespace

// Above ISO 100 the amount grows with the square root: ISO 6500 gives 0.75 * sqrt(0.25) = 0.375.
float getNoiseAmount(int bits, float iso) {
    if (bits < 9) return 1.0f;
    if (iso > 100.0f) return std::clamp(0.75f * std::sqrt((iso - 100.0f) * 3.90625e-5f), 0.0f, 1.0f);
    return 0.0f;
}

void postProcessSingleHDR(const std::shared_ptr<const ImageData>& photo, const ImageDataPtr& merged, float noise) {
    if (!photo || !merged || photo->size() != merged->size()) return;
    const RGB* P = photo->data();
    RGB* M = merged->data();
    const int w = merged->width(), h = merged->height();
    forEachPixel(w, h, [&](size_t k) {
        // The more saturated either pixel is, the more of the photo is taken. The result is then
        // scaled by 0.75 + 0.25 * V, so dark areas of the photo lose up to a quarter.
        const float o = std::max(saturation(P[k]), saturation(M[k]));
        const float V = std::max({P[k].r, P[k].g, P[k].b});
        auto mix = [&](float p, float m) {
            float x = (p - m) * o + m;
            x = (x * V - x) * 0.25f + x;
            return std::clamp(x, 0.0f, 2.0f);
        };
        M[k] = {mix(P[k].r, M[k].r), mix(P[k].g, M[k].g), mix(P[k].b, M[k].b)};
    });
    // Runs on the first loop's output. The photo's share is at least a quarter of `noise` and
    // grows with the lift: p = 0.1 raised to m = 0.5 gives f = 3.28 and a share of 0.82 * noise.
    // Channels at 0 are skipped, as they would divide by zero.
    forEachPixel(w, h, [&](size_t k) {
        float f = 1.0f;
        for (const auto& [p, m] : {std::pair{P[k].r, M[k].r}, std::pair{P[k].g, M[k].g}, std::pair{P[k].b, M[k].b}})
            if (p > 0.0f) f = std::max(f, std::pow(1.0f - p, 4.0f) * m / p);
        const float a = std::clamp(f * 0.25f, 0.0f, 1.0f) * noise;
        M[k] = {(P[k].r - M[k].r) * a + M[k].r, (P[k].g - M[k].g) * a + M[k].g, (P[k].b - M[k].b) * a + M[k].b};
    });
}

void applySaturationHiglights(ImageData* image, float amount) {
    if (!image) return;
    const int w = image->width(), h = image->height();
    const size_t n = size_t(image->area());
    ManagedBuffer<float> sat(n), smooth(n);
    RGB* px = image->data();
    forEachPixel(w, h, [&](size_t k) { sat[k] = saturation(px[k]); });
    zaze_guided_filter_gray_fast(sat.data(), smooth.data(), uint64_t(w), uint64_t(h), float(w) * 0.0225f, 0.06f);
    const float kappa = amount * -0.65f;
    // Divided by 1 - d below, this leaves g = (1 - d)^(0.65 * amount * d), which is 1 where the
    // surroundings are grey.
    const zaze::curve_ext_t curve([kappa](float x) { return std::pow(1.0f - x, 1.0f - x * kappa); });
    forEachPixel(w, h, [&](size_t k) {
        float hue, s, v;
        Rgb2Hsv(&hue, &s, &v, px[k].r, px[k].g, px[k].b);
        const float d = smooth[k];
        // Fully saturated surroundings would make the divisor zero, so those pixels keep their
        // saturation.
        if (1.0f - d > FLT_MIN) {
            // Shrinks the distance to full saturation: with amount 1 and d = 0.5, g is about 0.8
            // and s = 0.4 becomes about 0.52.
            const float g = curve(d) / (1.0f - d);
            s = g * s + (1.0f - g);
        }
        Hsv2Rgb(&px[k].r, &px[k].g, &px[k].b, hue, s, v);
    });
}

// Needs frames held in floats: one still in codes has no `data`, and the image is then left
// unchanged.
void colorRecovery(const ImageDataPtr& image, std::vector<hdr_frame_t>& frames) {
    if (!image) return;
    for (const hdr_frame_t& f : frames)
        if (!f.data || f.data->size() != image->size()) return;  // reading past a smaller frame
    RGB* px = image->data();
    forEachPixel(image->width(), image->height(), [&](size_t k) {
        const float Y = luma(px[k]);
        double sr = 0, sg = 0, sb = 0, sl = 0;
        for (const hdr_frame_t& f : frames) {
            const RGB& q = f.data->data()[k];
            // Bringing each frame to the image's luminance first makes chroma comparable across
            // exposures.
            const RGB p = rescaleToLuminance(q.r, q.g, q.b, Y);
            const float yp = luma(p);
            const float cr = p.r - yp, cg = p.g - yp, cb = p.b - yp;
            // The weight is the squared chroma length, so chroma of 0.2 counts four times as much
            // as 0.1. The floor keeps the sum above zero when every frame is grey.
            const float l = std::max(cr * cr + cg * cg + cb * cb, 1e-7f);
            sr += cr * l, sg += cg * l, sb += cb * l, sl += l;
        }
        if (sl > 0) px[k] = {float(Y + sr / sl), float(Y + sg / sl), float(Y + sb / sl)};
    });
}

std::pair<float, float> estimateBrightnessContrast(const std::shared_ptr<const ImageData>& photo,
                                                   const std::shared_ptr<const ImageData>& merged) {
    if (!photo || !merged || merged->width() <= 0 || photo->width() <= 0) return {0.0f, 0.0f};
    // Both maps share one grid shaped like the merged image, so cells compare one to one;
    // 6000x4000 gives 256x170.
    const int gw = std::min({merged->width(), 256, photo->width()});
    const int gh = int(int64_t(merged->height()) * gw / merged->width());
    if (gh <= 0) return {0.0f, 0.0f};  // too flat for a grid: leave the tones alone
    const size_t cells = size_t(gw) * gh;
    ManagedBuffer<float> gm(cells, true), gp(cells, true);
    loops::parallelInvoke([&] { brightnessMap(*merged, gm.data(), gw, gh); }, [&] { brightnessMap(*photo, gp.data(), gw, gh); });

    auto error = [&](const AutoToneCurves& curves) {
        double sum = 0;
        for (size_t j = 0; j < cells; ++j) {
            const float d = std::clamp(curves(gm[j]), 0.0f, 1.0f) - gp[j];
            sum += double(d * d);
        }
        return sum / double(cells);
    };
    // Each parameter is searched with the other curve neutral, which takes contrast -0.5 here and
    // brightness 0 below.
    const float brightness = search(0.0f, -0.75f, [&](float b) { return error(AutoToneCurves(b, -0.5f)); });
    const float contrast = search(0.75f, 0.0f, [&](float c) { return error(AutoToneCurves(0.0f, c)); });
    LogComment("autoBrightness, %f", double(brightness));
    LogComment("autoContrast, %f", double(contrast));
    return {brightness, contrast};
}

void applyAutoParams(const ImageDataPtr& image, float brightness, float contrast) {
    if (!image) return;
    const AutoToneCurves curves(brightness, contrast);
    const int w = image->width();
    loops::parallelFor(tbb::blocked_range<int>(0, image->height(), 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            RGB* row = image->row(y);
            for (int x = 0; x < w; ++x) row[x] = {curves(row[x].r), curves(row[x].g), curves(row[x].b)};
        }
    });
}

}  // namespace vexa
