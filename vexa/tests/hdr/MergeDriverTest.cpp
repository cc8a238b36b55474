#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/effects/CropDescription.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/io/ImageReader.h>
#include <vexa/image/io/ImageSource.h>

#include "support/TestData.h"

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
    Brackets(cv::Size size = {240, 160}) {
        const cv::Mat s = scene(size);
        paths.push_back(writeBracket(dir, "b0.jpg", s, 0.f, 8, 1 / 100.f, 100));
        paths.push_back(writeBracket(dir, "b1.jpg", s, 2.f, 8, 1 / 25.f, 100));
        paths.push_back(writeBracket(dir, "b2.jpg", s, -2.f, 8, 1 / 400.f, 100));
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
    s.stop = true;
    int reports = 0;
    EXPECT_FALSE(make_HDR(b.paths, s, SizeZero, [&](HDRMergingPhaseName) { ++reports; }).first);
    EXPECT_EQ(reports, 1);  // stopped before the first file
    EXPECT_FALSE(make_HDR({b.paths[0]}, s, SizeZero, {}).first);  // single image: after fusion
    s.singleImageToneMapping = false;
    EXPECT_TRUE(make_HDR({b.paths[0]}, s, SizeZero, {}).first);  // opened directly: not stopped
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
