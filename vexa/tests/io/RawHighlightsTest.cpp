// Clipped highlights of real camera raws render neutral, smooth and without a step at the clip
// through the reader's raw road, recorded detail beside them stays, and the
// road runs the denoise only when its flags ask for it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <vexa/gpu/TiledProcessorsManager.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/ImageSourceRaw.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/raw/RawImage.h>
#include <vexa/libraw/RawFlip.h>

#include <vexa/color/KelvraToSRGB.h>
#include <vexa/imaging/ColorConversions.h>

#include "IoFixtures.h"
#include "support/LibRawDevelopment.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// The file's samples as LibRaw unpacks them, one pixel a sensor site, and the size of the
// sensor's upright grid; empty when LibRaw cannot read it.
std::unique_ptr<LibRaw> sensorSamples(const std::string& path, int& width, int& height) {
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS || raw->raw2image() != LIBRAW_SUCCESS)
        return nullptr;
    const int W = raw->imgdata.sizes.iwidth, H = raw->imgdata.sizes.iheight, flip = raw->imgdata.sizes.flip;
    const bool swapped = flip == 5 || flip == 6;
    width = swapped ? H : W;
    height = swapped ? W : H;
    return raw;
}

// Sensor pixels (upright, as the decoder's container holds them) whose neighbourhood within
// `radius` has every sample of at least `colours` colours clipped. Two of three: where the camera
// kept too little colour for any converter to tell, which both reference converters render
// white; one: where highlight recovery rebuilds what clipped.
std::vector<uint8_t> sensorClipped(const std::string& path, int& width, int& height, int colours = 2, int radius = 2) {
    const auto raw = sensorSamples(path, width, height);
    if (!raw) return {};
    const int W = raw->imgdata.sizes.iwidth, H = raw->imgdata.sizes.iheight, flip = raw->imgdata.sizes.flip;
    // Some cameras saturate below their nominal white (the D30 at 3858 of 4095): the largest
    // sample tells where this sensor gave out.
    unsigned top = 0;
    for (size_t i = 0; i < size_t(W) * H; ++i)
        for (int c = 0; c < 4; ++c) top = std::max<unsigned>(top, raw->imgdata.image[i][c]);
    const float limit = 0.95f * float(top);
    std::vector<uint8_t> clipped(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const auto& s = raw->imgdata.image[size_t(y) * W + x];
            clipped[size_t(y) * W + x] = float(std::max({s[0], s[1], s[2], s[3]})) >= limit;
        }
    std::vector<uint8_t> inside(size_t(W) * H);
    for (int y = radius; y < H - radius; ++y)
        for (int x = radius; x < W - radius; ++x) {
            // Per colour (LibRaw's 0..3, both greens apart): every sample of it clipped.
            bool all[4] = {true, true, true, true};
            for (int j = -radius; j <= radius; ++j)
                for (int i = -radius; i <= radius; ++i) {
                    const int c = raw->COLOR(y + j, x + i);
                    if (c >= 0 && c < 4) all[c] = all[c] && clipped[size_t(y + j) * W + x + i];
                }
            const bool green = all[1] && all[3];
            inside[flippedIndex(W, H, flip, x, y)] = int(all[0]) + int(green) + int(all[2]) >= colours;
        }
    return inside;
}

// Our development through the reader's raw road (linear working space), with the sensor's upright
// size and where the visible frame sits on it.
struct OurDevelopment {
    std::shared_ptr<ImageData> data;  // empty when the file did not decode
    Rect region;
    int sensorWidth = 0, sensorHeight = 0;
};

OurDevelopment developThroughTheRawRoad(const std::string& path) {
    OurDevelopment out;
    std::shared_ptr<RawImage> decoder = rawDecoding().makeDecoder(std::make_shared<bool>(false));
    decoder->open(path, int(ImageReaderOpenFlag_HDRFullOpen), 1);
    auto raw = decoder->rawData;
    if (!raw) return out;
    out.sensorWidth = raw->width;
    out.sensorHeight = raw->height;
    out.region = raw->visibleRect;
    if (out.region.isEmpty()) out.region = Rect(0, 0, raw->width, raw->height);
    out.data = std::make_shared<ImageData>(Size(out.region.width, out.region.height), ImageDataColorProfileType_KelvraRGB);
    decoder->render(out.region, out.data.get(), false, false, false, nullptr);
    ImageSourceRaw::applyRawDevelop(out.data, decoder->exifData, true);
    return out;
}

// Mean chroma ((max - min) / max, linear working space) of the developed picture over the
// clipped inside, and how many pixels that is.
std::pair<double, long> clippedChroma(const std::string& path) {
    int sw = 0, sh = 0;
    const std::vector<uint8_t> inside = sensorClipped(path, sw, sh);
    const OurDevelopment developed = developThroughTheRawRoad(path);
    if (!developed.data || developed.sensorWidth != sw || developed.sensorHeight != sh) return {0.0, -1};
    const Rect& region = developed.region;
    const auto& data = developed.data;
    double sum = 0;
    long count = 0;
    for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x) {
            if (!inside[size_t(y + region.y) * sw + size_t(x + region.x)]) continue;
            const auto p = data->at(x, y);
            const float hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
            sum += hi > 0 ? (hi - lo) / hi : 1.0;
            ++count;
        }
    return {count ? sum / double(count) : 0.0, count};
}

TEST(RawHighlights, ClippedAreasOfRealRawsRenderNeutral) {
    int tried = 0;
    for (const char* rel : {"raw-real/canon-eos-d30.crw", "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng",
                            "raw-real/kodak-dc50.kdc"}) {
        const auto path = vxtest::testDataFile(rel);
        if (path.empty()) continue;
        ++tried;
        const auto [chroma, count] = clippedChroma(path.string());
        ASSERT_GT(count, 100) << rel << ": no clipped area found";
        EXPECT_LT(chroma, 0.04) << rel << " over " << count << " clipped pixels";
    }
    if (tried == 0) GTEST_SKIP() << "none of the sample raws with clipped highlights is present";
}

// Display luma (Rec. 601 weights on the encoded values, clamped to [0, 1]) of a picture.
struct LumaPicture {
    int width = 0, height = 0;
    std::vector<float> luma;
    float at(int x, int y) const { return luma[size_t(y) * size_t(width) + size_t(x)]; }
};

// The share of the clipped pixels (`inside`) whose luma lies more than 0.1 below the brightest of their
// 5 x 5 neighbourhood: grey speckle and streaks inside what should be a smooth white. `dx`, `dy`
// place the picture on the sensor's upright grid.
double speckleShare(const LumaPicture& p, const std::vector<uint8_t>& inside, int sw, int sh, int dx, int dy,
                    long* counted = nullptr) {
    long n = 0, speckled = 0;
    for (int y = 2; y + 2 < p.height; ++y)
        for (int x = 2; x + 2 < p.width; ++x) {
            const int sx = x + dx, sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh || !inside[size_t(sy) * size_t(sw) + size_t(sx)]) continue;
            float top = 0;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) top = std::max(top, p.at(x + i, y + j));
            ++n;
            if (top - p.at(x, y) > 0.1f) ++speckled;
        }
    if (counted) *counted = n;
    return n ? double(speckled) / double(n) : 0.0;
}

float displayLuma(float r, float g, float b) {
    auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return 0.299f * c(r) + 0.587f * c(g) + 0.114f * c(b);
}

// Our development through the reader's raw road, with where its visible frame sits.
LumaPicture oursLuma(const std::string& path, int& dx, int& dy) {
    LumaPicture out;
    const OurDevelopment developed = developThroughTheRawRoad(path);
    if (!developed.data) return out;
    const Rect& region = developed.region;
    const auto& data = developed.data;
    out.width = region.width;
    out.height = region.height;
    dx = region.x;
    dy = region.y;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const auto p = data->at(x, y);
            out.luma.push_back(displayLuma(p.r, p.g, p.b));
        }
    return out;
}

// A development as sRGB-encoded colours (ours unclamped), placed on the sensor's upright grid by
// (dx, dy): ours through the reader's raw road, LibRaw's dcraw_emu -w -q 3.
struct ColourPicture {
    int width = 0, height = 0, dx = 0, dy = 0;
    std::vector<PixelRGB<float>> rgb;
    const PixelRGB<float>& atSensor(int x, int y) const { return rgb[size_t(y - dy) * size_t(width) + size_t(x - dx)]; }
};

ColourPicture oursColour(const std::string& path) {
    ColourPicture out;
    const OurDevelopment developed = developThroughTheRawRoad(path);
    if (!developed.data) return out;
    const Rect& region = developed.region;
    const auto& data = developed.data;
    out = {region.width, region.height, region.x, region.y, {}};
    out.rgb.resize(size_t(region.width) * size_t(region.height));
    KelvraRGB_To_sRGB(data->data(), out.rgb.data(), out.rgb.size());
    return out;
}

ColourPicture libRawColour(const std::string& path) {
    ColourPicture out;
    const vxtest::LibRawImage image = vxtest::libRawDevelopAHD(path, true);
    if (!image || image->colors != 3 || image->bits != 16) return out;
    out.width = image->width;
    out.height = image->height;
    const auto* v = reinterpret_cast<const uint16_t*>(image->data);
    for (size_t i = 0; i < size_t(out.width) * size_t(out.height); ++i)
        out.rgb.push_back({apply_gamma(v[3 * i] / 65535.0f), apply_gamma(v[3 * i + 1] / 65535.0f), apply_gamma(v[3 * i + 2] / 65535.0f)});
    return out;
}

// dcraw_emu -w -q 3 (AHD, the camera's white balance, its automatic brightening), sRGB-encoded.
LumaPicture libRawLuma(const std::string& path) {
    LumaPicture out;
    const ColourPicture image = libRawColour(path);
    out.width = image.width;
    out.height = image.height;
    for (const auto& p : image.rgb) out.luma.push_back(displayLuma(p.r, p.g, p.b));
    return out;
}

// Inside clipped lamps and facades (every sample of a colour clipped within two pixels) the white
// is as smooth as LibRaw's: no more than 1.5 times the share of speckled pixels that its
// rendering of the same file has (0.0-0.4 % on these files; ours was 6.8 % on the lamps).
TEST(RawHighlights, ClippedAreasOfRealRawsAreSmooth) {
    int tried = 0;
    for (const char* rel : {"raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng",
                            "raw-synth/stlouis-bayer/2_StLouisArchMultExpEV+1.18.dng",
                            "raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng"}) {
        const auto path = vxtest::testDataFile(rel);
        if (path.empty()) continue;
        ++tried;
        int sw = 0, sh = 0, dx = 0, dy = 0;
        const std::vector<uint8_t> inside = sensorClipped(path.string(), sw, sh, 1);
        const LumaPicture o = oursLuma(path.string(), dx, dy), l = libRawLuma(path.string());
        ASSERT_GT(o.width, 0) << rel;
        ASSERT_EQ(l.width, sw) << rel;
        ASSERT_EQ(l.height, sh) << rel;
        long count = 0;
        const double ours = speckleShare(o, inside, sw, sh, dx, dy, &count), theirs = speckleShare(l, inside, sw, sh, 0, 0);
        std::printf("%s: %.2f %% of %ld clipped pixels speckled (LibRaw %.2f %%)\n", rel, 100 * ours, count, 100 * theirs);
        ASSERT_GT(count, 1000) << rel << ": no clipped area found";
        EXPECT_LE(ours, std::max(1.5 * theirs, 0.002)) << rel;
    }
    if (tried == 0) GTEST_SKIP() << "none of the sample raws with clipped highlights is present";
}

// A crop of the upright picture (the visible frame, as the user sees it).
struct Crop {
    const char* name;
    int x, y, w, h;
};

struct Spread {
    double luma = 0, chroma = 0;
    long count = 0;
};

// The standard deviations of display luma and chroma ((max - min) / max) over the pixels of `crop`
// that `mask` (on the sensor grid, `sw` wide) holds.
Spread spreadOver(const ColourPicture& p, const Crop& crop, int dx, int dy, const std::vector<uint8_t>& mask, int sw) {
    double l = 0, ll = 0, c = 0, cc = 0;
    long n = 0;
    for (int y = crop.y + dy; y < crop.y + dy + crop.h; ++y)
        for (int x = crop.x + dx; x < crop.x + dx + crop.w; ++x) {
            if (!mask[size_t(y) * size_t(sw) + size_t(x)]) continue;
            const auto& s = p.atSensor(x, y);
            const PixelRGB<float> q{std::clamp(s.r, 0.0f, 1.0f), std::clamp(s.g, 0.0f, 1.0f), std::clamp(s.b, 0.0f, 1.0f)};
            const double luma = displayLuma(q.r, q.g, q.b);
            const float hi = std::max({q.r, q.g, q.b}), lo = std::min({q.r, q.g, q.b});
            const double chroma = hi > 0 ? (hi - lo) / hi : 0.0;
            l += luma, ll += luma * luma, c += chroma, cc += chroma * chroma, ++n;
        }
    if (n == 0) return {};
    auto deviation = [n](double s, double ss) { return std::sqrt(std::max(ss / double(n) - (s / double(n)) * (s / double(n)), 0.0)); };
    return {deviation(l, ll), deviation(c, cc), n};
}

// The clipped lamps of the real-estate raw are one smooth shade, as LibRaw renders them: no
// patchwork of peach and grey-blue blotches where pixels next to each other were either kept
// coloured or turned neutral (luma spread 0.047 against LibRaw's 0.014-0.016 on the pendant).
TEST(RawHighlights, ClippedLampsAreAsSmoothAsLibRaws) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng");
    int sw = 0, sh = 0;
    const std::vector<uint8_t> inside = sensorClipped(path.string(), sw, sh, 1);
    const ColourPicture o = oursColour(path.string()), l = libRawColour(path.string());
    ASSERT_GT(o.width, 0);
    ASSERT_EQ(l.width, sw);
    ASSERT_EQ(l.height, sh);
    for (const Crop& lamp : {Crop{"pendant lamp", 1040, 200, 150, 150}, Crop{"ceiling lamp", 720, 190, 140, 100}}) {
        const Spread ours = spreadOver(o, lamp, o.dx, o.dy, inside, sw), theirs = spreadOver(l, lamp, o.dx, o.dy, inside, sw);
        std::printf("%s over %ld clipped pixels: luma spread %.4f (LibRaw %.4f), chroma spread %.4f (LibRaw %.4f)\n",
                    lamp.name, ours.count, ours.luma, theirs.luma, ours.chroma, theirs.chroma);
        ASSERT_GT(ours.count, 1000) << lamp.name << ": no clipped area found";
        EXPECT_LE(ours.luma, 1.5 * theirs.luma + 0.002) << lamp.name;
        EXPECT_LE(ours.chroma, 1.5 * theirs.chroma + 0.002) << lamp.name;
    }
}

// Per pixel of the sensor's upright grid, the largest sample within `radius` as a share of the
// sensor's range (black to the largest sample of the file).
std::vector<float> sensorLevels(const std::string& path, int& width, int& height, int radius = 2) {
    const auto raw = sensorSamples(path, width, height);
    if (!raw) return {};
    const int W = raw->imgdata.sizes.iwidth, H = raw->imgdata.sizes.iheight, flip = raw->imgdata.sizes.flip;
    const float black = float(raw->imgdata.color.black);
    std::vector<float> own(size_t(W) * H);
    float top = 0;
    for (size_t i = 0; i < own.size(); ++i) {
        const auto& s = raw->imgdata.image[i];
        own[i] = float(std::max({s[0], s[1], s[2], s[3]}));
        top = std::max(top, own[i]);
    }
    std::vector<float> level(size_t(W) * H, 0.0f);
    for (int y = radius; y < H - radius; ++y)
        for (int x = radius; x < W - radius; ++x) {
            float m = 0;
            for (int j = -radius; j <= radius; ++j)
                for (int i = -radius; i <= radius; ++i) m = std::max(m, own[size_t(y + j) * W + size_t(x + i)]);
            level[flippedIndex(W, H, flip, x, y)] = (m - black) / (top - black);
        }
    return level;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double linearLuma(const PixelRGB<float>& p) {
    return 0.2126 * apply_inv_gamma(p.r) + 0.7152 * apply_inv_gamma(p.g) + 0.0722 * apply_inv_gamma(p.b);
}

// Across the clip of the real-estate raw's floor reflection the rendering brightens about as
// much as the sensor's data: pixels recorded at 90-97 % of the clip against the clipped patch
// beside them. It rose 1.8 times there for at most a tenth more light, a hard-edged white island
// on a grey floor.
TEST(RawHighlights, TheRenderingRisesAcrossTheClipAsTheRawDataDoes) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng");
    int sw = 0, sh = 0, lw = 0, lh = 0;
    const std::vector<uint8_t> inside = sensorClipped(path.string(), sw, sh, 1);
    const std::vector<float> level = sensorLevels(path.string(), lw, lh);
    ASSERT_EQ(lw, sw);
    ASSERT_EQ(lh, sh);
    const ColourPicture o = oursColour(path.string()), l = libRawColour(path.string());
    ASSERT_GT(o.width, 0);
    ASSERT_EQ(l.width, sw);
    const Crop floor{"floor reflection", 1640, 1150, 270, 160};
    std::vector<double> rawBelow, oursBelow, oursClipped, theirsBelow, theirsClipped;
    for (int y = floor.y + o.dy; y < floor.y + o.dy + floor.h; ++y)
        for (int x = floor.x + o.dx; x < floor.x + o.dx + floor.w; ++x) {
            const size_t i = size_t(y) * size_t(sw) + size_t(x);
            if (inside[i]) {
                oursClipped.push_back(linearLuma(o.atSensor(x, y)));
                theirsClipped.push_back(linearLuma(l.atSensor(x, y)));
            } else if (level[i] >= 0.9f && level[i] < 0.97f) {
                rawBelow.push_back(level[i]);
                oursBelow.push_back(linearLuma(o.atSensor(x, y)));
                theirsBelow.push_back(linearLuma(l.atSensor(x, y)));
            }
        }
    ASSERT_GT(oursClipped.size(), 500u) << "no clipped patch found";
    ASSERT_GT(rawBelow.size(), 500u) << "no pixels just below the clip found";
    const double rawRise = 1.0 / median(rawBelow), oursRise = median(oursClipped) / median(oursBelow),
                 theirsRise = median(theirsClipped) / median(theirsBelow);
    std::printf("%zu clipped, %zu just below: the raw rises %.3f times, ours %.3f (%.3f to %.3f), LibRaw's %.3f\n",
                oursClipped.size(), rawBelow.size(), rawRise, oursRise, median(oursBelow), median(oursClipped), theirsRise);
    EXPECT_LE(oursRise - 1.0, 3.0 * (rawRise - 1.0));
    // Nor does it fall: the clipped patch is the brightest of the floor.
    EXPECT_GE(oursRise, 1.0);
}

// Fine detail: luma less its 7 x 7 mean within the crop.
std::vector<double> fineDetail(const ColourPicture& p, const Crop& crop, int dx, int dy) {
    auto luma = [&](int x, int y) {
        x = std::clamp(x, 0, crop.w - 1), y = std::clamp(y, 0, crop.h - 1);
        const auto& s = p.atSensor(crop.x + dx + x, crop.y + dy + y);
        return double(displayLuma(s.r, s.g, s.b));
    };
    std::vector<double> out;
    for (int y = 0; y < crop.h; ++y)
        for (int x = 0; x < crop.w; ++x) {
            double m = 0;
            for (int j = -3; j <= 3; ++j)
                for (int i = -3; i <= 3; ++i) m += luma(x + i, y + j);
            out.push_back(luma(x, y) - m / 49.0);
        }
    return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const double n = double(a.size());
    for (size_t i = 0; i < a.size(); ++i) sa += a[i], sb += b[i], saa += a[i] * a[i], sbb += b[i] * b[i], sab += a[i] * b[i];
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0.0;
}

// The windows inside St. Louis's clipped facade were recorded, not clipped: the development
// leaves their frames and cornice lines as the sensor gave them, as LibRaw's does (the two peers'
// fine detail correlates 0.99 there; ours was 0.55-0.58, smeared with vertical streaks).
TEST(RawHighlights, WindowsInsideAClippedFacadeKeepTheirDetail) {
    int tried = 0;
    for (const char* rel : {"raw-synth/stlouis-bayer/2_StLouisArchMultExpEV+1.18.dng",
                            "raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng"}) {
        const auto path = vxtest::testDataFile(rel);
        if (path.empty()) continue;
        ++tried;
        const ColourPicture o = oursColour(path.string()), l = libRawColour(path.string());
        ASSERT_GT(o.width, 0) << rel;
        ASSERT_GT(l.width, 0) << rel;
        const Crop windows{"windows", 1310, 1440, 140, 100};
        const double r = correlation(fineDetail(o, windows, o.dx, o.dy), fineDetail(l, windows, o.dx, o.dy));
        std::printf("%s: the windows' fine detail correlates %.3f with LibRaw's\n", rel, r);
        EXPECT_GE(r, 0.9) << rel;
    }
    if (tried == 0) GTEST_SKIP() << "neither St. Louis raw is present";
}

}  // namespace

namespace {

size_t denoiseRuns() { return riri::TiledProcessorsManager::instance().runCount("HIFilterDenoise"); }

bool openClassic(const std::filesystem::path& path, ImageReaderOpenFlag flags) {
    ImagePtr image;
    const auto classic = ImageReaderOpenFlag(flags & ~ImageReaderOpenFlag_FastRawOpening);
    return rawImageRead(path.string(), image, classic, nullptr) == NoError && image;
}

// A road runs only what its flags ask: the full open of an HDR bracket asks for no denoise.
TEST(RawRoadFlags, FullOpenOfACameraRawRunsNoDenoise) {
    VX_REQUIRE_TESTDATA(path, "raw-real/canon-eos-d30.crw");
    const size_t before = denoiseRuns();
    ASSERT_TRUE(openClassic(path, ImageReaderOpenFlag_HDRFullOpen));
    EXPECT_EQ(denoiseRuns(), before);
    ASSERT_TRUE(openClassic(path, ImageReaderOpenFlag(ImageReaderOpenFlag_HDRFullOpen | ImageReaderOpenFlag_ColorDenoise)));
    EXPECT_GT(denoiseRuns(), before);
}

TEST(RawRoadFlags, DngWithItsDenoiseFlagStillDenoises) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng");
    const size_t before = denoiseRuns();
    ASSERT_TRUE(openClassic(path, ImageReaderOpenFlag_HDRFullOpen));
    EXPECT_EQ(denoiseRuns(), before);
    ASSERT_TRUE(openClassic(path, ImageReaderOpenFlag(ImageReaderOpenFlag_HDRFullOpen | ImageReaderOpenFlag_ColorDenoise)));
    EXPECT_GT(denoiseRuns(), before);
}

}  // namespace
// Patches of a saturated colour lit past the sensor's white in one or two channels keep their
// colour, as LibRaw's rendering keeps it. Of the DC50 chart's pixels that LibRaw renders bright
// and clearly coloured (44,178 of them, recorded here) 43 % came out white, then 22 %: white
// patches lent their white to the pastel and dark pixels beside them, and pastels that the
// camera's strong matrix makes vivid looked like unevenly clipped whites. Then 11 %: pastels
// lit past two channels' clip level (the pink B3, the light yellow M7, the peach J8) whose
// third channel kept its colour only between the clip level and the sensor's white, and
// pastels whose green sat just past its clip level (the yellow-green I3, the light green L9)
// turned grey, their green rebuilt from the dark frame round them and lowered. Then 6.1 %, and
// now 4.7 %, most of it the one-pixel fringes LibRaw's picture has round the white patches.
// Its pale patches (the light blue C7, the light yellows M6 and M7, the pale cyan F9: one
// channel 3-10 % below the white, the other two clipped) came out white, taken for unevenly
// clipped whites: of the bright pale pixels 49 % rendered white, now 27 %, most of them the
// white patches, which LibRaw leaves tinted where the sensor's colours clipped unevenly.
TEST(RawHighlights, SaturatedPatchesLitPastWhiteKeepTheirColour) {
    VX_REQUIRE_TESTDATA(path, "raw-real/kodak-dc50.kdc");
    const vexa::ImageDataPtrConst ours = iofix::developedOnTheRawRoad(path.string());
    const vxtest::LibRawImage theirs = vxtest::libRawDevelopAHD(path.string(), true);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->bits, 16);
    const int dx = (int(theirs->width) - ours->width()) / 2, dy = (int(theirs->height) - ours->height()) / 2;
    const auto* v = reinterpret_cast<const uint16_t*>(theirs->data);
    long coloured = 0, whitened = 0, pale = 0, paleWhitened = 0;
    for (int y = 0; y < ours->height(); ++y)
        for (int x = 0; x < ours->width(); ++x) {
            const int X = x + dx, Y = y + dy;
            if (X < 0 || Y < 0 || X >= int(theirs->width) || Y >= int(theirs->height)) continue;
            const uint16_t* q = v + 3 * (size_t(Y) * theirs->width + size_t(X));
            const float hi = std::max({q[0], q[1], q[2]}) / 65535.0f, lo = std::min({q[0], q[1], q[2]}) / 65535.0f;
            const float saturation = hi > 0 ? (hi - lo) / hi : 0.0f;
            const auto p = ours->at(x, y);
            const float a = std::max({p.r, p.g, p.b}), b = std::min({p.r, p.g, p.b});
            const float ourSaturation = a > 0 ? (a - b) / a : 0.0f;
            // Bright and clearly coloured in LibRaw's picture, or very bright and pale.
            if (hi > 0.6f && saturation > 0.3f) {
                ++coloured;
                whitened += ourSaturation < 0.05f;
            } else if (hi > 0.85f && saturation > 0.08f) {
                ++pale;
                paleWhitened += ourSaturation < 0.02f;
            }
        }
    std::printf("%ld of %ld bright coloured pixels rendered white, %ld of %ld bright pale ones\n", whitened, coloured,
                paleWhitened, pale);
    EXPECT_NEAR(double(coloured), 44178.0, 500.0) << "LibRaw's rendering of the chart moved";
    ASSERT_GT(coloured, 10000);
    ASSERT_GT(pale, 10000);
    EXPECT_LT(double(whitened) / double(coloured), 0.05);
    EXPECT_LT(double(paleWhitened) / double(pale), 0.3);
}

// A channel whose brightest area stays well below the sensor's white never clipped: its
// brightest samples are no clipped white. The colour checkers never reached their sensors'
// white (LibRaw scaled the G2's samples to its brightest one, at 79 % of the camera's white),
// nor did the Magic Lantern DNG, and nothing of them is marked clipped; the D30's sky, which
// saturated at 94 % of its white, still is.
TEST(RawHighlights, OnlyWhatReachedTheSensorsWhiteIsMarkedClipped) {
    struct Case { const char* name; bool clipped; };
    int tried = 0;
    for (const Case& c : {Case{"raw-real/canon-powershot-g2-colorchecker.crw", false},
                          Case{"raw-real/canon-powershot-s40-colorchecker.crw", false},
                          Case{"raw-real/canon-eos-550d-magiclantern.dng", false}, Case{"raw-real/canon-eos-d30.crw", true}}) {
        const auto path = vxtest::testDataFile(c.name);
        if (path.empty()) continue;
        ++tried;
        std::shared_ptr<RawImage> decoder = rawDecoding().makeDecoder(std::make_shared<bool>(false));
        decoder->open(path.string(), int(ImageReaderOpenFlag_HDRFullOpen), 1);
        const auto raw = decoder->rawData;
        ASSERT_TRUE(raw && raw->clipMask) << c.name;
        const size_t n = size_t(raw->width) * size_t(raw->height);
        size_t clipped = 0;
        for (size_t i = 0; i < n; ++i) clipped += (raw->clipMask[i] & RawImageData::kClipped) != 0;
        const double share = double(clipped) / double(n);
        std::printf("%s: %.3f %% of the samples marked clipped\n", c.name, 100 * share);
        if (c.clipped) EXPECT_GT(share, 0.005) << c.name;
        else EXPECT_LT(share, 1e-4) << c.name;
    }
    if (tried == 0) GTEST_SKIP() << "none of the sample raws is present";
}
