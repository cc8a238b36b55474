#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <random>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/core/CropDescription.h>
#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRExposure.h>
#include <vexa/hdr/HDRFrameAlignment.h>
#include <vexa/hdr/HDRFusion.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include "support/TestData.h"
#include <Platform/Text/Text.h>

using namespace vexa;

namespace {

// A scene in linear light; bracket i shows it at 2^(stops) and clips at 1.
cv::Mat scene(cv::Size size) {
    cv::Mat img(size, CV_32FC3);
    std::mt19937 rng(3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float v = 0.02f + 0.9f * float(x) / size.width * (0.6f + 0.4f * std::sin(y * 0.05f));
            img.at<cv::Vec3f>(y, x) = {v * 0.8f, v, v * 0.9f};
        }
    for (int i = 0; i < 60; ++i)
        cv::circle(img, {int(rng() % size.width), int(rng() % size.height)}, 3 + int(rng() % 10),
                   cv::Scalar(0.1 + (rng() % 80) / 100.0, 0.2, 0.6), cv::FILLED);
    return img;
}

// Writes a JPEG bracket of the scene exposed by `stops`, with the given EXIF exposure data.
std::string writeBracket(const vxtest::TempDir& dir, const std::string& name, const cv::Mat& linear, float stops,
                         float fNumber, float exposureTime, int iso) {
    cv::Mat exposed = linear * std::exp2(stops), encoded;
    cv::pow(cv::min(exposed, 1.0), 1 / 2.2, encoded);
    cv::Mat bytes;
    encoded.convertTo(bytes, CV_8UC3, 255);
    cv::cvtColor(bytes, bytes, cv::COLOR_RGB2BGR);
    const std::string path = (dir / name).string();
    cv::imwrite(path, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Photo.FNumber"] = Exiv2::URational(int(fNumber * 10), 10);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, int(std::lround(1 / exposureTime)));
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(iso);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(0, 1);
    image->writeMetadata();
    return path;
}

struct Brackets {
    vxtest::TempDir dir;
    std::vector<std::string> paths;
    Brackets(cv::Size size = {240, 160}, bool fourth = false) {
        const cv::Mat s = scene(size);
        paths.push_back(writeBracket(dir, "b0.jpg", s, 0.f, 8, 1 / 100.f, 100));
        paths.push_back(writeBracket(dir, "b1.jpg", s, 2.f, 8, 1 / 25.f, 100));
        paths.push_back(writeBracket(dir, "b2.jpg", s, -2.f, 8, 1 / 400.f, 100));
        if (fourth) paths.push_back(writeBracket(dir, "b3.jpg", s, 1.f, 8, 1 / 50.f, 100));
    }
};

bool finite(const ImageData& img) {
    for (int64_t i = 0; i < img.area(); ++i)
        if (!std::isfinite(img.data()[i].r) || !std::isfinite(img.data()[i].g) || !std::isfinite(img.data()[i].b)) return false;
    return true;
}

}  // namespace

TEST(HdrMerge, BracketsAreOrderedByExposureFromTheirExif) {
    Brackets b;
    const auto [paths, evs] = getSortedPathsAndEVsFromPaths(b.paths);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], b.paths[2]);  // 1/400 s first
    EXPECT_EQ(paths[1], b.paths[0]);
    EXPECT_EQ(paths[2], b.paths[1]);
    EXPECT_NEAR(evs[0], -2.f, 1e-3);
    EXPECT_NEAR(evs[1], 0.f, 1e-3);
    EXPECT_NEAR(evs[2], 2.f, 1e-3);
}

TEST(HdrMerge, BracketMergeReportsPhasesInOrderAndGivesTheMiddleBracket) {
    Brackets b;
    HDRSettings s;
    s.alignment = true;
    s.ghostReduction = true;
    s.ghostRefImageIdx = 1;
    std::vector<HDRMergingPhaseName> phases;
    const HDRResult r = make_HDR(b.paths, s, SizeZero, [&](HDRMergingPhaseName p) { phases.push_back(p); });
    ASSERT_TRUE(r.first);
    ASSERT_TRUE(r.second);
    EXPECT_EQ(phases, (std::vector<HDRMergingPhaseName>{Loading, Aligning, Deghosting, Merging}));
    const ImageDataPtr merged = r.first->imageData(SizeZero, RectZero, true);
    ASSERT_TRUE(merged);
    EXPECT_NEAR(merged->width(), 240, 24);
    EXPECT_TRUE(finite(*merged));
    EXPECT_TRUE(r.first->imageSource()->metadata()->exif.isHDR);
}

TEST(HdrMerge, UnreadableFilesAreSkippedAndNothingLoadableIsEmpty) {
    Brackets b;
    std::vector<std::string> withBad = b.paths;
    withBad.insert(withBad.begin() + 1, (b.dir / "missing.jpg").string());
    HDRSettings s;
    EXPECT_TRUE(make_HDR(withBad, s, SizeZero, {}).first);

    const std::vector<std::string> none{(b.dir / "a.jpg").string(), (b.dir / "b.jpg").string()};
    const HDRResult empty = make_HDR(none, s, SizeZero, {});
    EXPECT_FALSE(empty.first);
    EXPECT_FALSE(empty.second);
    EXPECT_FALSE(make_HDR({}, s, SizeZero, {}).first);
}

TEST(HdrMerge, BracketsOfDifferentSizesWithoutAlignmentGiveTheEmptyResult) {
    Brackets big;
    Brackets small({120, 80});
    HDRSettings s;
    EXPECT_FALSE(make_HDR({big.paths[0], small.paths[1]}, s, SizeZero, {}).first);
}

TEST(HdrMerge, StopFlagGivesTheEmptyResult) {
    Brackets b;
    HDRSettings s;
    std::stop_source stop;
    stop.request_stop();
    int reports = 0;
    EXPECT_FALSE(make_HDR(
                     b.paths, s, SizeZero, [&](HDRMergingPhaseName) { ++reports; }, stop.get_token())
                     .first);
    EXPECT_EQ(reports, 1);  // stopped before the first file
    EXPECT_FALSE(make_HDR({b.paths[0]}, s, SizeZero, {}, stop.get_token()).first);  // single image: after fusion
    s.singleImageToneMapping = false;
    EXPECT_TRUE(make_HDR({b.paths[0]}, s, SizeZero, {}, stop.get_token()).first);  // opened directly: not stopped
}

TEST(HdrMerge, SingleImageRoads) {
    Brackets b;
    HDRSettings s;
    s.singleImageToneMapping = false;
    const HDRResult direct = make_HDR({b.paths[0]}, s, SizeZero, {});
    ASSERT_TRUE(direct.first && direct.second);
    EXPECT_EQ(direct.second->size(), Size(240, 160));
    EXPECT_NE(direct.second->data(), direct.first->imageData(SizeZero, RectZero, true)->data());  // a copy

    s.singleImageToneMapping = true;
    std::vector<HDRMergingPhaseName> phases;
    const HDRResult single = make_HDR({b.paths[0]}, s, SizeZero, [&](HDRMergingPhaseName p) { phases.push_back(p); });
    ASSERT_TRUE(single.first && single.second);
    EXPECT_EQ(phases, (std::vector<HDRMergingPhaseName>{Loading, Merging}));
    EXPECT_TRUE(finite(*single.first->imageData(SizeZero, RectZero, true)));

    EXPECT_FALSE(make_HDR({(b.dir / "none.jpg").string()}, s, SizeZero, {}).first);
}

TEST(HdrMerge, BracketRoadFusesCompressesAndBlendsWithTheMiddleBracket) {
    // The merge of a bracket set against its steps run by hand: load, order, fuse, details,
    // compression, then every channel scaled by 0.75 + 0.25 max(RGB) of the middle bracket.
    for (const bool fourth : {false, true}) {
        Brackets b({240, 160}, fourth);
        const HDRResult r = make_HDR(b.paths, HDRSettings(), SizeZero, {});
        ASSERT_TRUE(r.first && r.second);

        std::vector<hdr_frame_t> frames;
        for (const std::string& path : b.paths)
            frames.push_back(loadFile(path,
                                      ImageReaderOpenFlag_ColorDenoise | ImageReaderOpenFlag_HDRBracket |
                                          ImageReaderOpenFlag_EightBitTables,
                                      SizeZero));
        fillEVsAndSort(frames);
        const int W = frames[0].data->width(), H = frames[0].data->height();
        ImageData out({W, H}, ImageDataColorProfileType_KelvraRGB);
        ImageDataF weights({W, H}, ImageDataColorProfileType_Mask);
        computeFusionDebevec(frames, out.data(), weights.data());
        applyDetails(out.data(), W, H);
        HDRCompressionEffect(out.data(), weights.data(), W, H, -50.f, 1.f, W / 1024.f);

        const ImageData& middle = *frames[frames.size() / 2].data;  // index 2 of four
        EXPECT_EQ(std::memcmp(r.second->data(), middle.data(), size_t(W) * H * sizeof(PixelRGB<float>)), 0) << fourth;
        const ImageDataPtr merged = r.first->imageData(SizeZero, RectZero, true);
        ASSERT_EQ(merged->size(), Size(W, H));
        float worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const auto m = middle.at(x, y);
                const float k = 0.75f + 0.25f * std::max({m.r, m.g, m.b});
                worst = std::max(worst, std::abs(merged->at(x, y).g - out.at(x, y).g * k));
            }
        EXPECT_LT(worst, 1e-5f) << fourth;
    }
}

TEST(HdrMerge, BracketsHeldInTheirCodesGiveEveryStepTheFloatsOfTheFloatRoad) {
    // The merge's JPEG brackets stay in their 8-bit codes; alignment (turned and shifted frames,
    // so the perspective warp runs), the ordering and the fusion must see exactly the floats the
    // float road gives, and an EXIF-turned file must come upright in its codes as in its floats.
    vxtest::TempDir dir;
    const cv::Mat s = scene({480, 320});
    std::vector<std::string> paths;
    const float stops[3] = {0.f, 2.f, -2.f}, times[3] = {1 / 100.f, 1 / 25.f, 1 / 400.f};
    for (int i = 0; i < 3; ++i) {
        cv::Mat moved;
        const cv::Mat m = cv::getRotationMatrix2D({240.f, 160.f}, 0.6 * i, 1.0);
        cv::Mat shifted = m.clone();
        shifted.at<double>(0, 2) += 3.5 * i;
        cv::warpAffine(s, moved, shifted, s.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        paths.push_back(writeBracket(dir, "t" + std::to_string(i) + ".jpg", moved, stops[i], 8, times[i], 100));
    }
    {
        auto image = Exiv2::ImageFactory::open(paths[1]);
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->writeMetadata();
    }
    const ImageReaderOpenFlag floats = ImageReaderOpenFlag_HDRBracket | ImageReaderOpenFlag_EightBitTables;
    std::vector<hdr_frame_t> plain, coded;
    for (const std::string& path : paths) {
        plain.push_back(loadFile(path, floats, SizeZero));
        coded.push_back(loadFile(path, floats | ImageReaderOpenFlag_EightBitCodes, SizeZero));
        ASSERT_TRUE(plain.back().data && !plain.back().codes) << path;
        ASSERT_TRUE(coded.back().codes && !coded.back().data) << path;
    }
    EXPECT_EQ(coded[1].size(), Size(320, 480));
    const auto same = [](const hdr_frame_t& f, const ImageData& expected) {
        const ImageDataPtr got = f.codes ? f.codes->toFloat() : f.data;
        if (got->size() != expected.size()) return false;
        std::vector<PixelRGB<float>> row(size_t(expected.width()));
        for (int y = 0; y < expected.height(); ++y)
            if (std::memcmp(f.floatRow(y, row.data()), expected.row(y), row.size() * sizeof(row[0])) != 0) return false;
        return std::memcmp(got->data(), expected.data(), size_t(expected.area()) * sizeof(PixelRGB<float>)) == 0;
    };
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(same(coded[i], *plain[i].data)) << "loaded " << i;

    // The turned file out of the set: alignment needs one size. A set of both kinds (a TIFF
    // beside JPEGs) aligns as well.
    plain.erase(plain.begin() + 1);
    coded.erase(coded.begin() + 1);
    std::vector<hdr_frame_t> mixed = coded;
    mixed[0] = plain[0];
    mixed[0].data = plain[0].data->copy();
    alignFrames(plain, 1, true);
    alignFrames(coded, 1, true);
    alignFrames(mixed, 1, true);
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_TRUE(coded[i].codes) << i;
        EXPECT_TRUE(same(coded[i], *plain[i].data)) << "aligned " << i;
        EXPECT_TRUE(same(mixed[i], *plain[i].data)) << "mixed " << i;
    }
    EXPECT_LT(plain[0].data->width(), 480);  // cropped: the frames did move

    fillEVsAndSort(plain);
    fillEVsAndSort(coded);
    const Size size = plain[0].data->size();
    ImageData outPlain(size, ImageDataColorProfileType_KelvraRGB), outCoded(size, ImageDataColorProfileType_KelvraRGB);
    ImageDataF weightsPlain(size, ImageDataColorProfileType_Mask), weightsCoded(size, ImageDataColorProfileType_Mask);
    coded[1].expandToFloat();  // the middle bracket, as the merge holds it
    computeFusionDebevec(plain, outPlain.data(), weightsPlain.data());
    computeFusionDebevec(coded, outCoded.data(), weightsCoded.data());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].path, coded[i].path);
        EXPECT_EQ(plain[i].pixelEv, coded[i].pixelEv);
    }
    const size_t count = size_t(size.width) * size_t(size.height);
    EXPECT_EQ(std::memcmp(outPlain.data(), outCoded.data(), count * sizeof(PixelRGB<float>)), 0);
    EXPECT_EQ(std::memcmp(weightsPlain.data(), weightsCoded.data(), count * sizeof(float)), 0);
}

TEST(HdrMerge, SyntheticRasterExposureFactors) {
    // Black and white pixels take the Lab road only, so each frame shows its factor
    // 1 + ev / 6 (0 from ev -6 down) through the exposure curve of the lightness.
    auto photo = std::make_shared<ImageData>(Size{2, 1}, ImageDataColorProfileType_KelvraRGB);
    photo->at(0, 0) = {0.f, 0.f, 0.f};
    photo->at(1, 0) = {1.f, 1.f, 1.f};
    const std::pair<float, float> cases[] = {{-2.5f, 0.5833333f}, {0.f, 1.f}, {2.5f, 1.4166667f}, {-6.f, 0.f}, {-7.f, 0.f}};
    std::vector<hdr_frame_t> frames;
    for (const auto& [ev, k] : cases) {
        frames.emplace_back();
        frames.back().ev = ev;
    }
    processNonRawFrames(photo, frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        const float k = cases[i].second;
        for (int x = 0; x < 2; ++x) {
            const auto p = photo->at(x, 0);
            float L, a, bb;
            Rgb2Lab_ProPhoto(&L, &a, &bb, p.r, p.g, p.b);
            const float e = std::clamp(apply_exposure(L * 0.01f, k, 0.9f, 0.5f), 0.f, 1.f);
            PixelRGB<float> expected;
            Lab2Rgb_ProPhoto(&expected.r, &expected.g, &expected.b, e * 100.f, a, bb);
            const auto got = frames[i].data->at(x, 0);
            EXPECT_NEAR(got.g, std::clamp(expected.g, 0.f, 1.f), 1e-4) << "ev " << cases[i].first << " x " << x;
        }
    }
    EXPECT_EQ(frames[3].data->at(1, 0), frames[4].data->at(1, 0));
    EXPECT_NE(frames[0].data->at(1, 0), frames[1].data->at(1, 0));
}

TEST(HdrMerge, RealBracketSetsMergeEndToEnd) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    std::vector<std::string> paths;
    for (const char* name : {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}) paths.push_back((folder / name).string());
    HDRSettings s;
    s.alignment = true;
    s.ghostReduction = true;
    s.ghostRefImageIdx = 1;
    const HDRResult r = make_HDR(paths, s, SizeZero, {});
    ASSERT_TRUE(r.first);
    const ImageDataPtr merged = r.first->imageData(SizeZero, RectZero, true);
    ASSERT_TRUE(merged);
    EXPECT_GT(merged->width(), 800);
    EXPECT_TRUE(finite(*merged));
    vxtest::TempDir out;
    EXPECT_TRUE(ImageReader::instance()->writeHDRImage(merged, (out / "merged.jpg").string()));
}

TEST(HdrMerge, AnAllBlackFrameGetsNoWeightAndNothingBreaks) {
    // log2 of a black frame's level was -inf: normalising made every EV NaN, and the NaN
    // weights reached the bilateral grid's indexing.
    vxtest::TempDir dir;
    const auto write = [&](const char* name, float v, Size size) {
        auto img = std::make_shared<ImageData>(size, PixelRGB<float>{v, v, v}, ImageDataColorProfileType_sRGB);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(ImageReader::instance()->writeHDRImage(img, path));
        return path;
    };
    const std::string white = write("white.png", 1.0f, {8, 8}), black = write("black.png", 0.0f, {8, 8});
    Brackets real;
    const std::string blackReal = write("black.jpg", 0.0f, {240, 160});
    struct Case {
        std::vector<std::string> paths;
        bool align;
    };
    const Case cases[] = {{{white, black}, false},
                          {{black, white}, true},
                          {{real.paths[0], real.paths[1], real.paths[2], blackReal}, false},
                          {{real.paths[0], blackReal, real.paths[1], real.paths[2]}, true}};
    for (const Case& c : cases) {
        HDRSettings s;
        s.alignment = c.align;
        s.ghostReduction = c.align;
        const HDRResult r = make_HDR(c.paths, s, SizeZero, {});
        ASSERT_TRUE(r.first) << c.paths.size();
        EXPECT_TRUE(finite(*r.first->imageData(SizeZero, RectZero, true))) << c.paths.size();
    }
    const auto [sorted, evs] = getSortedPathsAndEVsFromPaths({white, black});
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0], black);
    for (float ev : evs) EXPECT_TRUE(std::isfinite(ev));
}

// The bathroom bracket of the real-estate set: a near-black frame (mean code 5) that the pixels
// place 11 stops below the other two. Its noisy near-black codes, brought to the common
// exposure, made a magenta blotch on the ceiling where the middle bracket sees it well. The
// merged ceiling keeps the middle bracket's hue: the blotch's mean a* and b* against the ceiling
// round it stay as they are in the middle bracket, and the ceiling's mean hue stays near the
// middle bracket's (the compression pales the bright ceiling, so its chroma is not compared).
// Before, the blotch stood 1.3 in a* and 0.6 in b* off, and the ceiling's hue 35 degrees.
TEST(HdrMerge, NearBlackBracketLeavesTheCeilingItsHue) {
    VX_REQUIRE_TESTDATA(folder, "brackets-realestate-groups");
    std::vector<std::string> paths;
    for (const char* name : {"11.jpg", "12.jpg", "13.jpg"}) paths.push_back((folder / name).string());
    HDRSettings s;
    s.alignment = true;
    const HDRResult r = make_HDR(paths, s, SizeZero, {});
    ASSERT_TRUE(r.first && r.second);
    const ImageDataPtr merged = r.first->imageData(SizeZero, RectZero, true);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->size(), r.second->size());
    // Mean a*, b* of the top of the picture between two fractions of its width, down to a
    // fraction of its height (the alignment may crop a little).
    auto meanAB = [](const ImageData& img, double x0, double x1, double y1) {
        double a = 0, b = 0;
        int count = 0;
        for (int y = 0; y < int(y1 * img.height()); ++y)
            for (int x = int(x0 * img.width()); x < int(x1 * img.width()); ++x) {
                const PixelRGB<float> p = img.at(x, y);
                float L, pa, pb;
                Rgb2Lab_ProPhoto(&L, &pa, &pb, std::clamp(p.r, 0.f, 1.f), std::clamp(p.g, 0.f, 1.f), std::clamp(p.b, 0.f, 1.f));
                a += pa, b += pb, ++count;
            }
        return std::pair{a / count, b / count};
    };
    struct Look { double blotchA, blotchB, hue; };
    auto look = [&](const ImageData& img) {
        const auto [ba, bb] = meanAB(img, 0.40, 0.52, 0.09);
        const auto [ca, cb] = meanAB(img, 0.25, 0.65, 0.14);
        return Look{ba - ca, bb - cb, std::atan2(cb, ca) * 180 / M_PI};
    };
    const Look got = look(*merged), want = look(*r.second);
    EXPECT_NEAR(got.blotchA, want.blotchA, 0.8);
    EXPECT_NEAR(got.blotchB, want.blotchB, 0.8);
    EXPECT_NEAR(got.hue, want.hue, 25.0);
}

// A small bright disc (a lamp shade) on a dark wall, shot as three brackets and merged whole:
// along every ray out of the disc the merged luma, once it has fallen past the rim, never rises
// again by more than the wall's own noise. Before, the wall fell below its level just outside the
// rim and rose again over the next pixels (a thin dark outline, 2-3 % of the wall deep), as
// neither the radiance nor the longest bracket does.
TEST(HdrMerge, BrightDiscOnADarkWallFallsMonotonicallyAcrossItsEdge) {
    struct Case { float wall, disc, radius; };
    for (const Case c : {Case{0.25f, 1.0f, 14.0f}, Case{0.18f, 1.0f, 8.0f}, Case{0.4f, 1.0f, 20.0f}}) {
        SCOPED_TRACE(::testing::Message() << "disc " << c.disc << " of radius " << c.radius << " on " << c.wall);
        const cv::Size size(1024, 682);
        const cv::Point2f centre(512.3f, 341.7f);
        cv::Mat scene(size, CV_32FC3);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // A shade's soft rim, four pixels wide.
                const float d = std::hypot(x - centre.x, y - centre.y) - c.radius;
                const float cover = std::clamp(0.5f - d / 4.0f, 0.0f, 1.0f);
                // The top rows are black, so the merge's black point is 0 and the wall keeps a level.
                const float v = y < 8 ? 0.0f : c.wall + cover * (c.disc - c.wall);
                scene.at<cv::Vec3f>(y, x) = {v * 0.9f, v, v * 0.95f};
            }
        // PNG brackets: a JPEG's own ringing at the rim would hide the merge's.
        vxtest::TempDir dir;
        std::vector<std::string> paths;
        for (const float stops : {-2.f, 0.f, 2.f}) {
            cv::Mat encoded, words;
            cv::pow(cv::min(scene * std::exp2(stops), 1.0), 1 / 2.2, encoded);
            encoded.convertTo(words, CV_8UC3, 255);
            cv::cvtColor(words, words, cv::COLOR_RGB2BGR);
            paths.push_back((dir / ("d" + std::to_string(paths.size()) + ".png")).string());
            ASSERT_TRUE(cv::imwrite(paths.back(), words));
        }
        const HDRResult r = make_HDR(paths, HDRSettings{}, SizeZero, {});
        ASSERT_TRUE(r.first);
        const ImageDataPtr merged = r.first->imageData(SizeZero, RectZero, true);
        ASSERT_TRUE(merged);
        auto lumaAt = [&](float x, float y) { return luma(merged->at(int(std::lround(x)), int(std::lround(y)))); };
        // The wall's noise: the spread of three-pixel means far from the disc and the black rows.
        double s = 0, s2 = 0;
        int count = 0;
        for (int y = 200; y < 300; ++y)
            for (int x = 20; x < 300; ++x) {
                const double v = (lumaAt(x - 1, y) + lumaAt(x, y) + lumaAt(x + 1, y)) / 3.0;
                s += v, s2 += v * v, ++count;
            }
        const double wallMean = s / count, wallNoise = std::sqrt(std::max(0.0, s2 / count - wallMean * wallMean));
        const float top = luma(merged->at(512, 341));
        ASSERT_GT(top, 1.25 * wallMean);
        float worst = 0;
        int worstRay = 0;
        for (int ray = 0; ray < 64; ++ray) {
            const float angle = float(ray) * float(2 * M_PI) / 64.0f, dx = std::cos(angle), dy = std::sin(angle);
            // Three-pixel means across the ray smooth the wall's grain, not the rim.
            auto sample = [&](float t) {
                float sum = 0;
                for (int k = -1; k <= 1; ++k) sum += lumaAt(centre.x + t * dx - k * dy, centre.y + t * dy + k * dx);
                return sum / 3.0f;
            };
            float t = c.radius - 4.0f;
            while (t < c.radius + 4.0f && sample(t) > 0.5f * (top + float(wallMean))) t += 0.5f;
            float lowest = sample(t);
            for (; t < c.radius + 40.0f; t += 0.5f) {
                const float v = sample(t);
                lowest = std::min(lowest, v);
                if (v - lowest > worst) worst = v - lowest, worstRay = ray;
            }
        }
        EXPECT_LE(worst, 3 * wallNoise + 0.005 * wallMean)
            << "ray " << worstRay << " rises " << worst << " after falling; wall " << wallMean << " +- " << wallNoise;
    }
}

// A merge's scratch goes back to the system when make_HDR returns: nothing of it idles in the
// pool beside the result (which the caller holds), with and without ghost removal.
TEST(HdrMerge, NoScratchIdlesInThePoolOnceTheMergeReturns) {
    Brackets b;
    for (const bool ghosts : {false, true}) {
        HDRSettings s;
        s.alignment = true;
        s.ghostReduction = ghosts;
        s.ghostRefImageIdx = 1;
        const HDRResult r = make_HDR(b.paths, s, SizeZero, {});
        ASSERT_TRUE(r.first && r.second);
        const std::string pool = MemoryManager::instance()->occupiedMemory();
        EXPECT_NE(pool.find("| 0bytes idle"), std::string::npos) << pool;
        EXPECT_EQ(pool.find("| 0bytes used"), std::string::npos) << pool;  // the result is the pool's
    }
}

namespace {

// Files of a sample folder by name, in the order given.
std::vector<std::string> samplePaths(const std::filesystem::path& folder, std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back((folder / name).string());
    return paths;
}

// Every JPEG of a sample folder, in name order.
std::vector<std::string> sampleFolder(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string ext = text::lowerCase(entry.path().extension().string());
        if (ext == ".jpg" || ext == ".jpeg") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The bracket of the set with the shortest exposure, in floats of the working space, as the
// merge reads it.
ImageDataPtr shortestBracket(const std::vector<std::string>& paths) {
    std::vector<hdr_frame_t> frames;
    for (const std::string& path : paths)
        frames.push_back(loadFile(path, ImageReaderOpenFlag_HDRBracket | ImageReaderOpenFlag_EightBitTables, SizeZero));
    fillEVsAndSort(frames);
    return frames.empty() ? nullptr : frames[0].data;
}

ImageDataPtr mergedOf(const std::vector<std::string>& paths, bool alignment) {
    HDRSettings s;
    s.alignment = alignment;
    const HDRResult r = make_HDR(paths, s, SizeZero, {});
    return r.first ? r.first->imageData(SizeZero, RectZero, true) : nullptr;
}

// The share of pixels whose largest channel has reached white.
double whiteShare(const ImageData& img) {
    int64_t at = 0;
    for (int64_t i = 0; i < img.area(); ++i) {
        const PixelRGB<float> p = img.data()[i];
        if (std::max({p.r, p.g, p.b}) >= 0.999f) ++at;
    }
    return double(at) / double(std::max<int64_t>(img.area(), 1));
}

struct LabMean {
    double L = 0, a = 0, b = 0;
    double hue() const { return std::atan2(b, a) * 180 / M_PI; }
    double chroma() const { return std::hypot(a, b); }
};

// Mean L*, a*, b* of a rectangle, channels limited to [0, 1] as the picture is shown.
LabMean labMean(const ImageData& img, int x0, int y0, int w, int h) {
    LabMean m;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const PixelRGB<float> p = img.at(x, y);
            float L, a, b;
            Rgb2Lab_ProPhoto(&L, &a, &b, std::clamp(p.r, 0.f, 1.f), std::clamp(p.g, 0.f, 1.f), std::clamp(p.b, 0.f, 1.f));
            m.L += L, m.a += a, m.b += b;
        }
    const double n = double(w) * h;
    m.L /= n, m.a /= n, m.b /= n;
    return m;
}

}  // namespace

// The pendant lamp of the real-estate kitchen (brackets 1-3): its shade is clipped in the two
// longer brackets and held in the shortest, whose warm hue the merge keeps. Before, the merge's
// radiance went above white there and each channel was clipped on its own: the shade came out
// lemon, a* -10 b* 39.5, where the shortest bracket has a* +2.5 b* 29.7.
TEST(HdrMerge, APendantLampKeepsTheHueOfTheBracketThatHoldsIt) {
    VX_REQUIRE_TESTDATA(folder, "brackets-realestate-groups");
    const std::vector<std::string> paths = samplePaths(folder, {"1.jpg", "2.jpg", "3.jpg"});
    const ImageDataPtr merged = mergedOf(paths, false), shortest = shortestBracket(paths);
    ASSERT_TRUE(merged && shortest);
    ASSERT_EQ(merged->size(), shortest->size());
    const LabMean got = labMean(*merged, 1080, 250, 80, 60), want = labMean(*shortest, 1080, 250, 80, 60);
    const std::string seen = "merged a* " + std::to_string(got.a) + " b* " + std::to_string(got.b) + ", shortest a* " +
                             std::to_string(want.a) + " b* " + std::to_string(want.b);
    EXPECT_NEAR(got.hue(), want.hue(), 6.0) << seen;
    EXPECT_NEAR(got.chroma(), want.chroma(), 0.25 * want.chroma()) << seen;
}

namespace {

// The merged picture has no more pixels at white than the set's shortest bracket, give or take
// a small margin: light that bracket holds below white stays below it.
void expectNoMoreWhiteThanTheShortest(const std::vector<std::string>& paths, const std::string& label) {
    const ImageDataPtr merged = mergedOf(paths, true), shortest = shortestBracket(paths);
    ASSERT_TRUE(merged && shortest) << label;
    const double got = whiteShare(*merged), own = whiteShare(*shortest);
    EXPECT_LE(got, own + 0.003) << label << ": " << 100 * got << " % of the merge at white, " << 100 * own
                                << " % of the shortest bracket";
}

}  // namespace

// Every sample set. Before, the merge clipped 1.1 to 10 times as many pixels as its shortest
// bracket (the drones 2.2 against 9 %, the kitchen's brackets 4-5 8.5 %).
TEST(HdrMerge, NoSampleSetGoesToWhiteWhereItsShortestBracketDoesNot) {
    VX_REQUIRE_TESTDATA(estate, "brackets-realestate-groups");
    const std::vector<std::vector<const char*>> sets = {{"1.jpg", "2.jpg", "3.jpg"},
                                                        {"4.jpg", "5.jpg"},
                                                        {"6.jpg", "7.jpg", "8.jpg", "9.jpg", "10.jpg"},
                                                        {"11.jpg", "12.jpg", "13.jpg"},
                                                        {"14.jpg", "15.jpg", "16.jpg"},
                                                        {"17.jpg", "18.jpg"},
                                                        {"19.jpg", "20.jpg", "21.jpg"},
                                                        {"22.jpg", "23.jpg", "24.jpg"}};
    for (const auto& names : sets) {
        std::vector<std::string> paths;
        for (const char* name : names) paths.push_back((estate / name).string());
        expectNoMoreWhiteThanTheShortest(paths, std::string("real estate ") + names.front() + " to " + names.back());
    }
    for (const char* folder : {"brackets-stlouis-arch", "brackets-ghost-people"}) {
        const std::filesystem::path dir = vxtest::testDataFile(folder);
        if (!dir.empty()) expectNoMoreWhiteThanTheShortest(sampleFolder(dir), folder);
    }
}

TEST(HdrMerge, TheLargeSampleSetGoesToWhiteNoMoreThanItsShortestBracket) {
    VX_REQUIRE_TESTDATA(folder, "brackets-d800-36mp");
    expectNoMoreWhiteThanTheShortest(sampleFolder(folder), "D800");
}

// Round the same pendant's shade the ceiling falls away from the rim and rises again no more
// than in the brackets themselves: the merge adds no dark ring of its own. (The shade's glass
// has a thin darker edge, which every bracket shows as a dip of 2-27 % one or two pixels past
// the rim; the merge may keep it, not deepen it.)
TEST(HdrMerge, TheCeilingRoundARealLampShadeRisesAgainNoMoreThanInItsBrackets) {
    VX_REQUIRE_TESTDATA(folder, "brackets-realestate-groups");
    const std::vector<std::string> paths = samplePaths(folder, {"1.jpg", "2.jpg", "3.jpg"});
    const ImageDataPtr merged = mergedOf(paths, false);
    ASSERT_TRUE(merged);
    std::vector<ImageDataPtr> brackets;
    for (const std::string& path : paths) {
        hdr_frame_t f = loadFile(path, ImageReaderOpenFlag_HDRBracket | ImageReaderOpenFlag_EightBitTables, SizeZero);
        ASSERT_TRUE(f.data && f.data->size() == merged->size()) << path;
        brackets.push_back(f.data);
    }
    const float cx = 1112.0f, cy = 268.0f;  // the shade's middle
    // The largest rise after the fall past the rim along a ray, over the ceiling's level there.
    auto riseAlong = [&](const ImageData& img, float dx, float dy) {
        auto lumaAt = [&](float x, float y) { return luma(img.at(int(std::lround(x)), int(std::lround(y)))); };
        // Three-pixel means across the ray smooth the JPEG's grain, not the rim.
        auto sample = [&](float t) {
            float sum = 0;
            for (int k = -1; k <= 1; ++k) sum += lumaAt(cx + t * dx - k * dy, cy + t * dy + k * dx);
            return sum / 3.0f;
        };
        const float inside = sample(10.0f), far = sample(110.0f);
        float t = 10.0f;
        while (t < 90.0f && sample(t) > 0.5f * (inside + far)) t += 0.5f;
        float lowest = sample(t), worst = 0;
        for (const float end = t + 20.0f; t < end; t += 0.5f) {
            lowest = std::min(lowest, sample(t));
            worst = std::max(worst, (sample(t) - lowest) / far);
        }
        return worst;
    };
    float worst = 0;
    int worstAngle = 0;
    // Rays out through the ceiling beside the shade, clear of its stem above, its open bottom
    // and the next lamp below to the right.
    for (int angle = -60; angle <= 240; angle += 5) {
        if (angle > 15 && angle < 165) continue;
        const float rad = float(angle) * float(M_PI) / 180.0f, dx = std::cos(rad), dy = std::sin(rad);
        float own = 0;
        for (const ImageDataPtr& b : brackets) own = std::max(own, riseAlong(*b, dx, dy));
        const float extra = riseAlong(*merged, dx, dy) - own;
        if (extra > worst) worst = extra, worstAngle = angle;
    }
    EXPECT_LE(worst, 0.01f) << "the ray at " << worstAngle << " degrees rises by " << 100 * worst
                            << " % of the ceiling more than any bracket's";
}

// Sample brackets shot from a tripod (their frames agree within a pixel, measured by phase
// correlation of their gradients at the corners and the middle): alignment, which is on by
// default, leaves the merge its full size and every pixel of the unaligned merge. The matches
// of differently exposed frames fit a homography to their noise: warped and cropped by it, the
// kitchen's 1-3 came out 1918 x 1438, every pixel moved.
TEST(HdrMerge, AlignmentLeavesAMergeOfTripodBracketsAsItWas) {
    VX_REQUIRE_TESTDATA(folder, "brackets-realestate-groups");
    for (const auto& names : std::vector<std::vector<const char*>>{
             {"1.jpg", "2.jpg", "3.jpg"}, {"4.jpg", "5.jpg"}, {"6.jpg", "7.jpg", "8.jpg", "9.jpg", "10.jpg"}}) {
        std::vector<std::string> paths;
        for (const char* name : names) paths.push_back((folder / name).string());
        SCOPED_TRACE(std::string("real estate ") + names.front() + " to " + names.back());
        const ImageDataPtr aligned = mergedOf(paths, true), plain = mergedOf(paths, false);
        ASSERT_TRUE(aligned && plain);
        ASSERT_EQ(aligned->size(), plain->size());
        EXPECT_EQ(std::memcmp(aligned->data(), plain->data(), size_t(plain->area()) * sizeof(PixelRGB<float>)), 0);
    }
}
