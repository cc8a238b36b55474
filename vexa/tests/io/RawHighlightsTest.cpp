// Clipped highlights of real camera raws render neutral through the reader's raw road, and the
// road runs the denoise only when its flags ask for it.
#include <algorithm>
#include <cmath>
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

#include "support/TestData.h"

using namespace vexa;

namespace {

// Sensor pixels (upright, as the decoder's container holds them) whose 5 x 5 neighbourhood has
// every sample of at least two colours clipped: where the camera kept too little colour for
// any converter to tell, which both reference converters render white.
std::vector<uint8_t> sensorClipped(const std::string& path, int& width, int& height) {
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
    for (int y = 2; y < H - 2; ++y)
        for (int x = 2; x < W - 2; ++x) {
            // Per colour (LibRaw's 0..3, both greens apart): every sample of it clipped.
            bool all[4] = {true, true, true, true};
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    const int c = raw->COLOR(y + j, x + i);
                    if (c >= 0 && c < 4) all[c] = all[c] && clipped[size_t(y + j) * W + x + i];
                }
            const bool green = all[1] && all[3];
            inside[flippedIndex(W, H, flip, x, y)] = int(all[0]) + int(green) + int(all[2]) >= 2;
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
