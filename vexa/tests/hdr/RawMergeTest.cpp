#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <vexa/core/CropDescription.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ColorConversions.h>

#include "support/TestData.h"

using namespace vexa;

namespace {

bool finiteAndSome(const ImageData& image) {
    double sum = 0;
    const size_t n = size_t(image.width()) * size_t(image.height());
    for (size_t i = 0; i < n; ++i) {
        const auto& p = image.data()[i];
        if (!std::isfinite(p.r) || !std::isfinite(p.g) || !std::isfinite(p.b)) return false;
        sum += p.g;
    }
    return n > 0 && sum / double(n) > 0.01;
}

double meanLuma(const ImageData& image) {
    double sum = 0;
    const size_t n = size_t(image.width()) * size_t(image.height());
    for (size_t i = 0; i < n; ++i) {
        const auto& p = image.data()[i];
        sum += 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
    }
    return sum / double(n);
}

}  // namespace

TEST(HdrRawMerge, RawBracketSetsMergeWithAlignmentAndDeghosting) {
    const struct {
        const char* folder;
        std::vector<const char*> names;
        int width;  // of the default crop
    } sets[] = {
        {"raw-synth/ghost-bayer", {"IMG_0959.dng", "IMG_0960.dng", "IMG_0961.dng"}, 900},
        {"raw-synth/stlouis-bayer",
         {"0_StLouisArchMultExpEV-4.72.dng", "1_StLouisArchMultExpEV-1.82.dng", "2_StLouisArchMultExpEV+1.18.dng",
          "3_StLouisArchMultExpEV+4.09.dng"},
         2816},
    };
    int merged = 0;
    for (const auto& set : sets) {
        const std::filesystem::path folder = vxtest::testDataFile(set.folder);
        if (folder.empty()) continue;
        ++merged;
        std::vector<std::string> paths;
        for (const char* name : set.names) paths.push_back((folder / name).string());
        HDRSettings s;
        s.alignment = true;
        s.ghostReduction = true;
        s.ghostRefImageIdx = 1;
        std::vector<HDRMergingPhaseName> phases;
        const HDRResult r = make_HDR(paths, s, SizeZero, [&](HDRMergingPhaseName p) { phases.push_back(p); });
        ASSERT_TRUE(r.first) << set.folder;
        ASSERT_TRUE(r.second) << set.folder;
        EXPECT_EQ(phases, (std::vector<HDRMergingPhaseName>{Loading, Aligning, Deghosting, Merging}));
        const ImageDataPtr image = r.first->imageData(SizeZero, RectZero, true);
        ASSERT_TRUE(image);
        // Alignment may trim a few pixels off the default crop.
        EXPECT_GT(image->width(), set.width * 9 / 10) << set.folder;
        EXPECT_LE(image->width(), set.width) << set.folder;
        EXPECT_TRUE(finiteAndSome(*image)) << set.folder;
        const ImageMetadataPtr m = r.first->imageSource()->metadata();
        EXPECT_TRUE(m->exif.isHDR);
        EXPECT_TRUE(m->exif.isRaw);
    }
    if (merged == 0) GTEST_SKIP() << "no raw bracket sets present";
}

TEST(HdrRawMerge, OneRawPhotoMakesASingleImageHdr) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/ghost-bayer/IMG_0960.dng");
    HDRSettings s;
    s.singleImageToneMapping = true;
    const HDRResult r = make_HDR({path.string()}, s, SizeZero, {});
    ASSERT_TRUE(r.first);
    ASSERT_TRUE(r.second);
    const ImageDataPtr merged = r.first->imageData(SizeZero, RectZero, true);
    EXPECT_EQ(merged->size(), Size(900, 600));
    EXPECT_EQ(r.second->size(), Size(900, 600));
    EXPECT_TRUE(finiteAndSome(*merged));
    EXPECT_TRUE(finiteAndSome(*r.second));  // the kept photo, developed
    const ImageMetadataPtr m = r.first->imageSource()->metadata();
    EXPECT_TRUE(m->exif.isHDR);
    EXPECT_TRUE(m->exif.developed);
}

TEST(HdrRawMerge, SyntheticRawFramesAreDevelopedAtTheirExposures) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/ghost-bayer/IMG_0960.dng");
    // The photo as the single-image road loads it: undeveloped camera-space pixels.
    const hdr_frame_t photo = loadFile(path.string(), ImageReaderOpenFlag_HDRSinglePhoto, SizeZero);
    ASSERT_TRUE(photo.data);
    ASSERT_TRUE(photo.metadata->exif.isRaw);
    ASSERT_TRUE(photo.metadata->exif.dcpData);
    const ImageDataPtr preview =
        photo.data->resize(Size(512, photo.data->height() * 512 / photo.data->width()), RectZero, true);
    std::vector<hdr_frame_t> frames(3);
    const float evs[3] = {1.5f, 0.0f, 1.5f};
    for (int i = 0; i < 3; ++i) {
        frames[i].ev = evs[i];
        frames[i].metadata = std::make_shared<const ImageMetadata>(photo.metadata->exif.deepCopyDCP(), photo.metadata->exifData);
    }
    processRawFrames(photo.data, preview, frames);
    for (const hdr_frame_t& f : frames) {
        ASSERT_TRUE(f.data);
        EXPECT_EQ(f.data->size(), photo.data->size());
        EXPECT_NE(f.data->data(), photo.data->data());  // a copy of its own
    }
    EXPECT_GT(meanLuma(*frames[0].data), meanLuma(*frames[1].data) * 1.2);
    EXPECT_NEAR(meanLuma(*frames[0].data), meanLuma(*frames[2].data), 1e-6);
    std::vector<hdr_frame_t> none;
    processRawFrames(photo.data, preview, none);  // nothing to do, nothing breaks
}

TEST(HdrRawMerge, OneRawPhotoOpenedDirectly) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/ghost-bayer/IMG_0961.dng");
    HDRSettings s;
    s.singleImageToneMapping = false;
    s.fullOpen = true;
    const HDRResult r = make_HDR({path.string()}, s, SizeZero, {});
    ASSERT_TRUE(r.first);
    ASSERT_TRUE(r.second);
    r.first->waitForFullRaw();
    EXPECT_EQ(r.first->size(), Size(900, 600));
    EXPECT_EQ(r.second->size(), Size(900, 600));
    EXPECT_TRUE(r.first->imageSource()->metadata()->exif.isHDR);
    EXPECT_TRUE(finiteAndSome(*r.second));
}

// A developed raw's white is the one value its clipped areas share; a picture without such an
// area, or with too few of its pixels to tell from chance, keeps the white of 1.
TEST(HdrRawMerge, DevelopedClipWhiteIsTheValueTheClippedAreaShares) {
    struct Case { const char* what; int clipped; float white; };
    for (const Case c : {Case{"a clipped area", 4000, 0.8536509f}, Case{"a small lamp", 200, 0.8536509f},
                         Case{"nothing clipped", 0, 1.0f}, Case{"a few equal pixels", 20, 1.0f}}) {
        SCOPED_TRACE(c.what);
        ImageData frame(Size(200, 100), ImageDataColorProfileType_KelvraRGB);
        uint32_t state = 12345;
        for (int i = 0; i < 200 * 100; ++i) {
            state = state * 1664525u + 1013904223u;
            // A bright wall with its noise, close under the white and over it in one channel.
            const float v = 0.8f + float(state >> 8) * (0.1f / 16777216.0f);
            frame.data()[i] = i < c.clipped ? PixelRGB<float>{0.8536509f, 0.8536390f, 0.8536488f}
                                            : PixelRGB<float>{v, v * 0.98f, v * 0.9f};
        }
        EXPECT_EQ(developedClipWhite(frame), c.white);
    }
}

// The St. Louis bracket as raws and as JPEGs of the same frames. The developer renders a raw's
// clipped light at the rendering of its sensor's white, below 1 (0.68 to 0.90 over the four
// frames); judged against 1, the fusion trusted the portico's clipped wall in the bright frames
// and merged it a pale grey where the JPEG merge keeps the warm glow the shorter frames hold.
// The raw merge's portico keeps that glow: its chroma and hue near the JPEG merge's.
TEST(HdrRawMerge, RawBracketKeepsTheClippedPorticosGlow) {
    const std::filesystem::path raws = vxtest::testDataFile("raw-synth/stlouis-bayer");
    const std::filesystem::path jpegs = vxtest::testDataFile("brackets-stlouis-arch");
    if (raws.empty() || jpegs.empty()) GTEST_SKIP() << "St. Louis raw or JPEG bracket absent";
    const char* names[] = {"0_StLouisArchMultExpEV-4.72", "1_StLouisArchMultExpEV-1.82",
                           "2_StLouisArchMultExpEV+1.18", "3_StLouisArchMultExpEV+4.09"};
    const ImageReaderOpenFlag flags = ImageReaderOpenFlag_ColorDenoise | ImageReaderOpenFlag_HDRBracket;
    // Each frame's clipped light lies at one value, below 1, and brighter frames' higher.
    float previous = 0.0f;
    for (const char* name : names) {
        const hdr_frame_t f = loadFile((raws / (std::string(name) + ".dng")).string(), flags, SizeZero);
        ASSERT_TRUE(f.data) << name;
        const float white = developedClipWhite(*f.data);
        EXPECT_GT(white, 0.6f) << name;
        EXPECT_LT(white, 0.95f) << name;
        EXPECT_GT(white, previous) << name;
        previous = white;
    }
    struct Look { double chroma, hue; };
    auto portico = [&](const std::filesystem::path& folder, const char* extension) {
        std::vector<std::string> paths;
        for (const char* name : names) paths.push_back((folder / (std::string(name) + extension)).string());
        const HDRResult r = make_HDR(paths, HDRSettings{}, SizeZero, {});
        EXPECT_TRUE(r.first);
        if (!r.first) return Look{};
        const ImageDataPtr m = r.first->imageData(SizeZero, RectZero, true);
        EXPECT_EQ(m->size(), Size(2816, 2112));
        // The lit wall behind the columns, windows and doors included.
        double a = 0, b = 0;
        int count = 0;
        for (int y = 1440; y < 1540; ++y)
            for (int x = 1300; x < 1560; ++x) {
                const PixelRGB<float> p = m->at(x, y);
                float L, pa, pb;
                Rgb2Lab_ProPhoto(&L, &pa, &pb, std::clamp(p.r, 0.f, 1.f), std::clamp(p.g, 0.f, 1.f), std::clamp(p.b, 0.f, 1.f));
                a += pa, b += pb, ++count;
            }
        a /= count, b /= count;
        return Look{std::hypot(a, b), std::atan2(b, a) * 180 / M_PI};
    };
    const Look raw = portico(raws, ".dng"), jpeg = portico(jpegs, ".jpeg");
    printf("portico chroma %.1f hue %.1f, JPEG merge chroma %.1f hue %.1f\n", raw.chroma, raw.hue, jpeg.chroma, jpeg.hue);
    EXPECT_GT(raw.chroma, 0.7 * jpeg.chroma);
    EXPECT_NEAR(raw.hue, jpeg.hue, 12.0);
}
