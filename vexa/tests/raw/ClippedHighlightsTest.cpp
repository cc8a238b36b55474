// A clipped disc on a coloured background, mosaicked by the test, renders neutral and smooth
// through the full render of both colour-filter layouts; a ramp into the clip stays monotone and a
// saturated light's clipped core keeps its hue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>

using vexa::PixelRGB;
using vexa::Rect;
using vexa::Size;

namespace {

using Image = vexa::_ImageData<PixelRGB<float>>;

const char kXTrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                            {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};
// Wide enough that each cell of the white-level grid (at most 512 a side) holds every colour.
constexpr int kWidth = 1024, kHeight = 384, kCx = 512, kCy = 192, kRadius = 100;
// The camera's white balance: the sensor's green is twice as sensitive as red, 1.6 x blue.
constexpr float kWb[3] = {2.0f, 1.0f, 1.6f};

float chroma(const PixelRGB<float>& p) {
    const float hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
    return hi > 0 ? (hi - lo) / hi : 1.0f;
}

// A greenish-teal scene (before white balance) with a disc far past the sensor's white in red
// and green, and in blue at `discBlue` (past white too, or short of it as in a candle flame);
// a little deterministic noise so that blocks would show.
void fill(vexa::RawImageDataCFA& d, float discBlue) {
    const float scene[3] = {0.08f, 0.5f, 0.2f};
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const int c = d.filterColor(x, y);
            const bool inDisc = (x - kCx) * (x - kCx) + (y - kCy) * (y - kCy) <= kRadius * kRadius;
            const float noise = 0.004f * float(((x * 7919 + y * 104729) % 17) - 8) / 8.0f;
            const float v = inDisc ? (c == 2 ? discBlue : 4.0f) : scene[c] * (0.7f + 0.3f * float(x) / float(d.width)) + noise;
            d.rawValues[size_t(y) * d.width + x] = uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
        }
}

struct Result {
    double discChroma = 0;
    double backgroundChroma = 0;
    double largestBlockStep = 0;
};

// `noiseLevel` 0 takes the plain demosaic, 1 the denoising one (block matching on 8 x 8 blocks).
Result develop(vexa::RawImageDataCFA& d, float discBlue, float noiseLevel) {
    fill(d, discBlue);
    d.extractClippedWhitesMask(0.95f);
    const noiseprofile_t noise;
    const vexa::QuarnelExifData exif;
    Image out(Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_KelvraRGB);
    d.render(Rect{0, 0, kWidth, kHeight}, &out, kWb[0], kWb[1], kWb[2], false, noiseLevel, noise, {}, nullptr, exif);
    // Neutral means equal once white-balanced: the render hands back camera RGB.
    Image balanced(Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_KelvraRGB);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const PixelRGB<float> p = out.data()[i];
        balanced.data()[i] = {p.r * kWb[0], p.g * kWb[1], p.b * kWb[2]};
    }
    Result r;
    long inDisc = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int rr = (x - kCx) * (x - kCx) + (y - kCy) * (y - kCy);
            const float c = chroma(balanced.at(x, y));
            if (rr <= (kRadius - 4) * (kRadius - 4)) r.discChroma += c, ++inDisc;
            if (rr >= (kRadius + 12) * (kRadius + 12)) r.backgroundChroma += c, ++outside;
        }
    r.discChroma /= double(inDisc);
    r.backgroundChroma /= double(outside);
    // 8 x 8 blocks inside the disc: neighbouring blocks must not step in brightness (recovery
    // works in patches, which showed as a mosaic of blocks in the white).
    auto blockMean = [&](int bx, int by) {
        double l = 0;
        for (int y = by * 8; y < by * 8 + 8; ++y)
            for (int x = bx * 8; x < bx * 8 + 8; ++x) {
                const auto p = balanced.at(x, y);
                l += double(p.r + p.g + p.b) / 3.0;
            }
        return l / 64.0;
    };
    auto inside = [](int bx, int by) {
        const int dx = bx * 8 + 4 - kCx, dy = by * 8 + 4 - kCy;
        return dx * dx + dy * dy <= (kRadius - 12) * (kRadius - 12);
    };
    for (int by = (kCy - kRadius) / 8; by < (kCy + kRadius) / 8; ++by)
        for (int bx = (kCx - kRadius) / 8; bx < (kCx + kRadius) / 8; ++bx) {
            if (!inside(bx, by) || !inside(bx + 1, by) || !inside(bx, by + 1)) continue;
            const double m = blockMean(bx, by);
            r.largestBlockStep = std::max({r.largestBlockStep, std::fabs(m - blockMean(bx + 1, by)) / m,
                                           std::fabs(m - blockMean(bx, by + 1)) / m});
        }
    return r;
}

void expectNeutralAndSmooth(const Result& r) {
    EXPECT_LT(r.discChroma, 0.03);
    // The background keeps its colour: only what clipped turns neutral.
    EXPECT_GT(r.backgroundChroma, 0.2);
    EXPECT_LT(r.largestBlockStep, 0.02);
}

TEST(ClippedHighlights, BayerDiscRendersNeutralWithoutBlocks) {
    for (float level : {0.0f, 1.0f})
        for (float blue : {4.0f, 0.85f})
            for (int red : {0, 3}) {
                SCOPED_TRACE(testing::Message() << "red at " << red << ", disc blue " << blue << ", noise level " << level);
                vexa::RawImageDataCFABayer d(kWidth, kHeight, Rect{0, 0, kWidth, kHeight}, red & 1, red >> 1,
                                             std::make_shared<vexa::ImageProcessingStatus>());
                expectNeutralAndSmooth(develop(d, blue, level));
            }
}

TEST(ClippedHighlights, XTransDiscRendersNeutralWithoutBlocks) {
    for (float level : {0.0f, 1.0f})
        for (float blue : {4.0f, 0.85f}) {
            SCOPED_TRACE(testing::Message() << "disc blue " << blue << ", noise level " << level);
            vexa::RawImageDataCFAXTrans d(kWidth, kHeight, Rect{0, 0, kWidth, kHeight}, kXTrans,
                                          std::make_shared<vexa::ImageProcessingStatus>());
            expectNeutralAndSmooth(develop(d, blue, level));
        }
}

// The camera's picture of `scene` (white-balanced values at each position; 1 is the sensor's
// white in green) through the full Bayer render, white-balanced again.
template <typename Scene>
Image renderScene(const Scene& scene, int width, int height) {
    vexa::RawImageDataCFABayer d(width, height, Rect{0, 0, width, height}, 0, 0,
                                 std::make_shared<vexa::ImageProcessingStatus>());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = d.filterColor(x, y);
            const PixelRGB<float> p = scene(x, y);
            const float v = (c == 0 ? p.r : c == 1 ? p.g : p.b) / kWb[c];
            d.rawValues[size_t(y) * width + x] = uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
        }
    d.extractClippedWhitesMask(0.95f);
    const noiseprofile_t noise;
    const vexa::QuarnelExifData exif;
    Image out(Size{width, height}, vexa::ImageDataColorProfileType_KelvraRGB);
    d.render(Rect{0, 0, width, height}, &out, kWb[0], kWb[1], kWb[2], false, 0.0f, noise, {}, nullptr, exif);
    for (int i = 0; i < width * height; ++i) {
        PixelRGB<float>& p = out.data()[i];
        p = {p.r * kWb[0], p.g * kWb[1], p.b * kWb[2]};
    }
    return out;
}

// A grey ramp that rises through the clip levels of all three channels (green clips first,
// then red, then blue) brightens all the way: no pixel just short of the clip renders darker
// than a less exposed one, and none is brighter than the clipped plateau after it.
TEST(ClippedHighlights, AGreyRampStaysMonotoneIntoTheClippedPlateau) {
    constexpr int W = 1024, H = 1024;  // cells of the white-level grid hold every colour
    const Image out = renderScene([](int x, int) {
        const float s = 0.4f + 2.4f * float(x) / float(W);
        return PixelRGB<float>{s, s, s};
    }, W, H);
    std::vector<double> luma(W, 0.0);
    for (int y = 480; y < 544; ++y)
        for (int x = 0; x < W; ++x) {
            const auto p = out.at(x, y);
            luma[size_t(x)] += (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) / 64.0;
        }
    double brightest = 0;
    for (int x = 4; x < W - 4; ++x) {
        EXPECT_GE(luma[size_t(x)], brightest * (1 - 1e-3)) << "column " << x;
        brightest = std::max(brightest, luma[size_t(x)]);
    }
    // Past every clip level the plateau is even and white.
    for (int x = W - 100; x < W - 4; ++x) {
        EXPECT_NEAR(luma[size_t(x)], luma[size_t(W - 5)], 1e-3 * luma[size_t(W - 5)]) << "column " << x;
        EXPECT_LT(chroma(out.at(x, 512)), 0.01) << "column " << x;
    }
}

// A lamp of saturated violet light: its core clipped in every channel, the glow around it just
// short of the clip. The core keeps the glow's hue (paler, as the light is brighter there)
// instead of turning white; a white lamp's core stays white.
TEST(ClippedHighlights, AClippedCoreTakesTheHueOfASaturatedGlow) {
    constexpr int W = 1024, H = 1024, cx = 512, cy = 512, core = 100, glow = 180;
    auto hue = [](const PixelRGB<float>& p) {
        const float hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        if (!(hi > lo)) return 0.0f;
        float h = hi == p.r ? (p.g - p.b) / (hi - lo) : hi == p.g ? 2 + (p.b - p.r) / (hi - lo) : 4 + (p.r - p.g) / (hi - lo);
        h *= 60;
        return h < 0 ? h + 360 : h;
    };
    for (const PixelRGB<float> light : {PixelRGB<float>{0.5f, 0.25f, 1.35f}, PixelRGB<float>{0.85f, 0.82f, 0.8f}}) {
        const Image out = renderScene([&](int x, int y) {
            const int rr = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (rr <= core * core) return PixelRGB<float>{4.0f, 4.0f, 4.0f};
            if (rr <= glow * glow) return light;
            return PixelRGB<float>{0.05f, 0.05f, 0.05f};
        }, W, H);
        const float glowHue = hue(light), glowChroma = chroma(light);
        double coreHue = 0, coreChroma = 0, ring = 0;
        long n = 0, m = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int rr = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (rr <= (core - 6) * (core - 6)) coreHue += hue(out.at(x, y)), coreChroma += chroma(out.at(x, y)), ++n;
                if (rr >= (core + 8) * (core + 8) && rr <= (glow - 8) * (glow - 8)) ring += chroma(out.at(x, y)), ++m;
            }
        coreHue /= double(n);
        coreChroma /= double(n);
        ring /= double(m);
        SCOPED_TRACE(testing::Message() << "glow hue " << glowHue << ", chroma " << glowChroma);
        EXPECT_NEAR(ring, glowChroma, 0.05) << "the glow itself keeps its colour";
        if (glowChroma > 0.6f) {
            EXPECT_NEAR(coreHue, glowHue, 15.0);  // the demosaiced edge mixes into the rim
            EXPECT_GT(coreChroma, 0.3);
        } else {
            EXPECT_LT(coreChroma, 0.02);
        }
    }
}

}  // namespace
