/*
 * Derives the softener's blur scales, blurs an image to a given scale, and rates how well a pixel
 * matches the picked skin colours. For the mask, colourStats condenses the main and included
 * colours into one window, which a MaskModel holds as `stats`; its `at` turns a pixel's distance
 * from that window into a weight. Window and pixel must be converted with the same `hsv` choice,
 * or their components do not compare.
 */
#include <vexa/creative_effects/SkinSoftenerKernels.h>

#include <algorithm>
#include <cmath>

#include <boost/format.hpp>

#include <vexa/color/IppFilters.h>
#include <vexa/core/ChannelSteps.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa::skin {

BlurScales blurScales(float referenceWidth, float portraitSize, int width, int roiWidth,
                      const std::array<float, 4>& fractions) {
    BlurScales s;
    // `portraitSize` counts in percent, and width / roiWidth carries the result into buffer
    // pixels: 4000 * 0.01 * 50 * 1000 / 2000 gives 1000. `roiWidth` must not be zero.
    s.portrait = referenceWidth * 0.01f * portraitSize * float(width) / float(roiWidth);
    s.sigma[0] = fractions[0] * s.portrait;
    for (size_t i = 1; i < 4; ++i) {
        const float candidate = fractions[i] * s.portrait;
        const float floor = 1.01f * s.sigma[i - 1];
        // Keeps positive scales rising when fractions are equal or out of order: after a sigma of
        // 10, a candidate of 8 becomes 10.1.
        s.sigma[i] = floor < candidate ? candidate : floor;
    }
    return s;
}

void blurToScale(const PixelRGB<float>* src, ImageDataPtr& dst, float sigma) {
    const int w = dst->width(), h = dst->height();
    if (w <= 0 || h <= 0) return;
    // Written as a negation so that a NaN sigma also ends in the plain copy.
    if (!(sigma > 0.0f)) {
        if (src != dst->data()) std::copy_n(src, size_t(dst->area()), dst->data());
        return;
    }
    if (sigma > 10.0f) {
        // Three box passes approximate the Gaussian at a cost that does not grow with sigma.
        const int r = int(std::lround(sigma - 0.5f));
        auto t = std::make_shared<ImageData>(dst->size(), dst->colorProfileType());
        auto* tp = reinterpret_cast<float*>(t->data());
        auto* dp = reinterpret_cast<float*>(dst->data());
        // Only the first pass reads `src`, so the second may overwrite dst even when both are the
        // same pixels. The third ends in the temporary, hence the swap below; a pointer taken from
        // dst->data() before the call must be fetched again.
        zaze_fast_blur_rgb(tp, reinterpret_cast<const float*>(src), w, h, r);
        zaze_fast_blur_rgb(dp, tp, w, h, r);
        zaze_fast_blur_rgb(tp, dp, w, h, r);
        dst = std::move(t);
        return;
    }
    GaussianBlurRGB(dst->data(), src, w, h, float(double(sigma) * 3.844230962367905));
}

// Subtracts whole turns, however many there are: 350 gives -10, and 180 gives -180.
float wrapHue(float d) { return d - 360.0f * std::trunc(std::floor(d * 0.0027777778f + 0.5f)); }

namespace {

void toHSx(bool hsv, const PixelRGB<float>& c, float& h, float& s, float& l) {
    if (hsv) Rgb2Hsv(&h, &s, &l, c.r, c.g, c.b);
    else Rgb2Hsl(&h, &s, &l, c.r, c.g, c.b);
}

constexpr float kDegToRad = 0.017453294f;
constexpr float kRadToDeg = 57.2957764f;

}  // namespace

ColourStats colourStats(const PixelRGB<float>& main, const std::vector<PixelRGB<float>>& included, bool hsv,
                        int verbose) {
    ColourStats st;
    toHSx(hsv, main, st.H, st.S, st.L);
    if (verbose >= 2)
        zaze::cout << boost::format("  Main color RGB: {%d, %d, %d}, HSx: {%d, %d, %d}\n") % main.r % main.g % main.b %
                          st.H % st.S % st.L;
    st.Smin = st.Smax = st.S;
    st.Lmin = st.Lmax = st.L;
    if (!included.empty()) {
        float sumCos = std::cos(st.H * kDegToRad), sumSin = std::sin(st.H * kDegToRad);
        float sumS = st.S, sumL = st.L;
        std::vector<float> hues;
        hues.reserve(included.size());
        for (const PixelRGB<float>& c255 : included) {
            const PixelRGB<float> c{c255.r * kOneOver255, c255.g * kOneOver255, c255.b * kOneOver255};
            if (verbose >= 2) zaze::cout << boost::format("  Included color RGB: {%d, %d, %d}, ") % c.r % c.g % c.b;
            float h, s, l;
            toHSx(hsv, c, h, s, l);
            if (verbose >= 2) zaze::cout << boost::format("HSx: {%d, %d, %d}\n") % h % s % l;
            hues.push_back(h);
            sumCos += std::cos(h * kDegToRad);
            sumSin += std::sin(h * kDegToRad);
            sumS += s;
            st.Smin = std::min(st.Smin, s);
            st.Smax = std::max(st.Smax, s);
            sumL += l;
            st.Lmin = std::min(st.Lmin, l);
            st.Lmax = std::max(st.Lmax, l);
        }
        // The mean hue as a mean direction: 350 and 10 degrees average to 0, not 180.
        const float mean = std::atan2(sumSin, sumCos) * kRadToDeg;
        // The main colour's own deviation seeds the range: main hue 350 with an included 10 has
        // mean 0, Dmin -10 and Dmax 10. st.H must still hold the main hue here, so the mean is
        // stored only afterwards.
        st.Dmin = st.Dmax = wrapHue(st.H - mean);
        for (float h : hues) {
            const float d = wrapHue(h - mean);
            st.Dmin = std::min(st.Dmin, d);
            st.Dmax = std::max(st.Dmax, d);
        }
        const float n1 = float(included.size() + 1);
        st.H = mean;
        st.S = sumS / n1;
        st.L = sumL / n1;
    }
    if (verbose >= 2)
        zaze::cout << boost::format(" H = %d, D_min = %d, D_max = %d, S_min = %d, S_max = %d\n  L_min = %d, L_max = %d\n") %
                          st.H % st.Dmin % st.Dmax % st.Smin % st.Smax % st.Lmin % st.Lmax;
    return st;
}

float MaskModel::at(const PixelRGB<float>& p) const {
    float h, s, l;
    toHSx(hsv, p, h, s, l);
    const ColourStats& c = stats;
    // Negative inside the hue range [H + D_min, H + D_max], positive outside.
    const float hd = std::max(wrapHue(h - c.H - c.Dmax), wrapHue(c.H - h + c.Dmin));
    // Scaled by the other two components, since hue says little in grey or dark pixels: 0.5 * 0.8
    // * 90 / 180 gives 0.2.
    const float ht = s * l * hd * 0.0055555557f;
    const float sd = std::fabs(s - c.S) - (c.Smax - c.Smin) * 0.5f;
    const float ld = std::fabs(l - c.L) - (c.Lmax - c.Lmin) * 0.5f;
    // Each factor is one half where the distance equals its window and nears 1 well inside; the
    // soft values set the steepness and must not be zero.
    if (method == 1)
        return 1.0f / ((1.0f + std::exp((ld - windowL) / softL)) * (1.0f + std::exp((sd - windowS) / softS)) *
                       (1.0f + std::exp((ht - windowH) / softH)));
    const float a = std::max(ld, 0.0f) / softL, b = std::max(sd, 0.0f) / softS, e = ht / softH;
    return std::exp(-0.5f * (a * a + b * b + e * e));
}

}  // namespace vexa::skin
