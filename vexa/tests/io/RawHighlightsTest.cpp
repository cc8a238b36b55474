// Clipped highlights of real camera raws render neutral through the reader's raw road, and the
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

#include <vexa/imaging/ColorConversions.h>

#include "IoFixtures.h"
#include "support/LibRawDevelopment.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// Sensor pixels (upright, as the decoder's container holds them) whose neighbourhood within
// `radius` has every sample of at least `colours` colours clipped. Two of three: where the camera
// kept too little colour for any converter to tell, which both reference converters render
// white; one: where highlight recovery rebuilds what clipped.
std::vector<uint8_t> sensorClipped(const std::string& path, int& width, int& height, int colours = 2, int radius = 2) {
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS || raw->raw2image() != LIBRAW_SUCCESS)
        return {};
    const int W = raw->imgdata.sizes.iwidth, H = raw->imgdata.sizes.iheight, flip = raw->imgdata.sizes.flip;
    const bool swapped = flip == 5 || flip == 6;
    width = swapped ? H : W;
    height = swapped ? W : H;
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

// Mean chroma ((max - min) / max, linear working space) of the developed picture over the
// clipped inside, and how many pixels that is.
std::pair<double, long> clippedChroma(const std::string& path) {
    int sw = 0, sh = 0;
    const std::vector<uint8_t> inside = sensorClipped(path, sw, sh);
    std::shared_ptr<RawImage> decoder = rawDecoding().makeDecoder(std::make_shared<bool>(false));
    decoder->open(path, int(ImageReaderOpenFlag_HDRFullOpen), 1);
    auto raw = decoder->rawData;
    if (!raw || raw->width != sw || raw->height != sh) return {0.0, -1};
    Rect region = raw->visibleRect;
    if (region.isEmpty()) region = Rect(0, 0, raw->width, raw->height);
    auto data = std::make_shared<ImageData>(Size(region.width, region.height), ImageDataColorProfileType_KelvraRGB);
    decoder->render(region, data.get(), false, false, false, nullptr);
    ImageSourceRaw::applyRawDevelop(data, decoder->exifData, true);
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
    std::shared_ptr<RawImage> decoder = rawDecoding().makeDecoder(std::make_shared<bool>(false));
    decoder->open(path, int(ImageReaderOpenFlag_HDRFullOpen), 1);
    auto raw = decoder->rawData;
    if (!raw) return out;
    Rect region = raw->visibleRect;
    if (region.isEmpty()) region = Rect(0, 0, raw->width, raw->height);
    auto data = std::make_shared<ImageData>(Size(region.width, region.height), ImageDataColorProfileType_KelvraRGB);
    decoder->render(region, data.get(), false, false, false, nullptr);
    ImageSourceRaw::applyRawDevelop(data, decoder->exifData, true);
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

// dcraw_emu -w -q 3 (AHD, the camera's white balance, its automatic brightening), sRGB-encoded.
LumaPicture libRawLuma(const std::string& path) {
    LumaPicture out;
    const vxtest::LibRawImage image = vxtest::libRawDevelopAHD(path, true);
    if (!image || image->colors != 3 || image->bits != 16) return out;
    out.width = image->width;
    out.height = image->height;
    const auto* v = reinterpret_cast<const uint16_t*>(image->data);
    for (size_t i = 0; i < size_t(out.width) * size_t(out.height); ++i)
        out.luma.push_back(displayLuma(apply_gamma(v[3 * i] / 65535.0f), apply_gamma(v[3 * i + 1] / 65535.0f),
                                       apply_gamma(v[3 * i + 2] / 65535.0f)));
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
