/*
 * Checks, on metadata dictionaries and tiny images made in memory, when two shots count as frames
 * of one exposure bracket, and how sets of paths are sorted by exposure value. The metadata tests
 * start from one base shot and vary a few fields. Missing files give a negative answer or empty
 * results through the callback. The last test puts similar questions to sample photographs and is
 * skipped when they are absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/TestData.h"
#include "VXCore/Categories/NSArray+SortByEvs.h"
#include "VXCore/Categories/NSDictionary+Metadata.h"
#include "VXCore/Categories/NSURL+HDRBracket.h"

namespace {

namespace fs = std::filesystem;
namespace key = imageio::key;

// Everything but exposure time, date and bias is fixed, so two shots differ only in what the
// caller passes. Time and shutter speed value describe the same exposure: 8 s gives -log2(8) = -3
// and 0.5 s gives 1.
imageio::Dictionary shot(double exposureTime, const std::string& date, double bias = 0) {
    imageio::Dictionary exif;
    exif.set(key::ExifExposureTime, exposureTime);
    exif.set(key::ExifShutterSpeedValue, -std::log2(exposureTime));
    exif.set(key::ExifExposureBiasValue, bias);
    exif.set(key::ExifExposureProgram, 1);
    exif.set(key::ExifFocalLength, 24);
    exif.set(key::ExifFNumber, 8);
    exif.set(key::ExifISOSpeedRatings, imageio::Value::Array{200});
    exif.set(key::ExifDateTimeOriginal, date);
    imageio::Dictionary p;
    p.set(key::PixelWidth, 4000);
    p.set(key::PixelHeight, 3000);
    p.set(key::Orientation, 1);
    p.set(key::ExifDictionary, exif);
    return p;
}

TEST(HDRBracket, CameraSettingsAndTheTimeTest) {
    const auto a8 = shot(8, "2020:05:01 12:00:00"), a1 = shot(1, "2020:05:01 12:00:00");
    const auto b = shot(0.5, "2020:05:01 12:00:20"), before = shot(0.5, "2020:05:01 11:00:00");
    EXPECT_EQ(NSDictionaryHDRBrackets::timeDiffTo(a8, b), 20.0);
    EXPECT_TRUE(NSURLHDRBracket::isBracketWithMetadata(a8, b));   // 20 <= 8 + 15
    EXPECT_FALSE(NSURLHDRBracket::isBracketWithMetadata(a1, b));  // 20 > 1 + 15
    // The second frame is an hour older and the limit here is 1 + 15 seconds, so only a frame
    // taken later is held to it.
    EXPECT_TRUE(NSURLHDRBracket::isBracketWithMetadata(a1, before));

    // The same shutter speed, bias and ISO is the same shot, not a bracket.
    EXPECT_FALSE(NSDictionaryHDRBrackets::isHDRBracketTo(a1, shot(1, "2020:05:01 12:00:01")));
    EXPECT_TRUE(NSDictionaryHDRBrackets::isHDRBracketTo(a1, shot(1, "2020:05:01 12:00:01", 2)));
    struct Change {
        const char* what;
        std::function<void(imageio::Dictionary&)> apply;
    };
    // The first word of the name steers the loop below: "another" changes one side only, while
    // other names change both, since a value missing on both sides must not pass as equal.
    const Change changes[] = {
        {"no exposure program", [](imageio::Dictionary& p) { p.dictionary(key::ExifDictionary)->remove(key::ExifExposureProgram); }},
        {"no focal length", [](imageio::Dictionary& p) { p.dictionary(key::ExifDictionary)->remove(key::ExifFocalLength); }},
        {"another size", [](imageio::Dictionary& p) { p.set(key::PixelWidth, 3000); }},
        {"another orientation", [](imageio::Dictionary& p) { p.set(key::Orientation, 6); }},
        {"another focal length", [](imageio::Dictionary& p) { p.dictionary(key::ExifDictionary)->set(key::ExifFocalLength, 35); }},
    };
    for (const Change& c : changes) {
        auto p = a8, q = b;
        c.apply(p);
        c.apply(q);
        // Without this both frames would carry the same new value, match again and still count as
        // a bracket.
        if (std::string(c.what).rfind("another", 0) == 0) q = b;  // only one side differs
        EXPECT_FALSE(NSDictionaryHDRBrackets::isHDRBracketTo(p, q)) << c.what;
    }
    // An unparsable date is the time of reading.
    imageio::Dictionary undated = a1;
    undated.dictionary(key::ExifDictionary)->set(key::ExifDateTimeOriginal, "yesterday");
    EXPECT_NEAR(NSDictionaryMetadata::datestamp(undated).timeIntervalSinceNow(), 0, 60);
    // ISO speed wins over the ratings.
    undated.dictionary(key::ExifDictionary)->set(key::ExifISOSpeed, 800);
    // The ratings from the base shot still say 200, so 800 can only come from the ISO speed.
    EXPECT_EQ(NSDictionaryMetadata::iso(undated), 800.0);
}

TEST(HDRBracket, ExtensionsAndEdgeThreshold) {
    EXPECT_FALSE(NSURLHDRBracket::isBracketWithURL("/x/a.CR2", "/x/b.cr2"));
    // 640 by 427 is 273280 pixels, and the threshold is a tenth of that.
    EXPECT_EQ(NSURLHDRBracket::edgeThreshold(640, 427), 27328.0f);
    auto small = std::make_shared<imageio::Image>(), other = std::make_shared<imageio::Image>();
    // At three bytes per pixel, 4 by 3 and 3 by 4 both fill 36 bytes with equal content, so only
    // the shape can tell the two images apart.
    small->width = 4, small->height = 3, small->bytesPerRow = 12, small->pixels.assign(36, 10);
    other->width = 3, other->height = 4, other->bytesPerRow = 9, other->pixels.assign(36, 10);
    EXPECT_FALSE(NSURLHDRBracket::isImageSimilarByEdgesTo(small, other));
    EXPECT_TRUE(NSURLHDRBracket::isImageSimilarByEdgesTo(small, small));
    EXPECT_FALSE(NSURLHDRBracket::isBracketByEdgesWithURL("/missing/a.jpg", "/missing/b.jpg"));
    const auto argb = NSURLHDRBracket::argbDataForImage(small);
    // Twelve pixels become four floats each, alpha first; the source has no alpha, so it is filled
    // in as 1.
    ASSERT_EQ(argb.size(), 48u);
    EXPECT_EQ(argb[0], 1.0f);
    EXPECT_NEAR(argb[1], 10 / 255.0f, 1e-3);
}

TEST(HDRBracket, SetKeysAndMissingFiles) {
    // The two sets would share a key if the paths were joined with nothing.
    EXPECT_NE(NSArraySortByEvs::pathsKey({"/a/b", "/c"}), NSArraySortByEvs::pathsKey({"/a/b/c"}));
    EXPECT_EQ(NSArraySortByEvs::pathsKey({"/c", "/a/b"}), NSArraySortByEvs::pathsKey({"/a/b", "/c"}));
    EXPECT_EQ(NSArraySortByEvs::pathsKey({}), "");
    bool called = false;
    // The callback has to run before the call returns, as the captured local is read right after
    // it. An empty set still gets its callback, with both results empty.
    NSArraySortByEvs::sortUrlsByEvsWithCompletion({}, [&](const auto& p, const auto& e) { called = !p && !e; });
    EXPECT_TRUE(called);
    called = false;
    NSArraySortByEvs::sortUrlsByEvsWithCompletion({"/missing/a.jpg"}, [&](const auto& p, const auto& e) { called = !p && !e; });
    EXPECT_TRUE(called);
}

TEST(HDRBracket, SampleSetsGroupAndSort) {
    const fs::path arch = vxtest::testDataFile("brackets-stlouis-arch");
    const fs::path estate = vxtest::testDataFile("brackets-realestate-groups");
    if (arch.empty() || estate.empty()) GTEST_SKIP() << "sample brackets not present";
    std::vector<std::string> frames;
    // Directory order is unspecified, so the frames are picked by their number prefix, which gives
    // a known starting order that is not sorted by number.
    for (int i : {2, 0, 3, 1})
        for (const auto& e : fs::directory_iterator(arch))
            if (e.path().filename().string().rfind(std::to_string(i) + "_", 0) == 0) frames.push_back(e.path().string());
    ASSERT_EQ(frames.size(), 4u);
    std::optional<std::vector<std::string>> sorted;
    std::optional<std::vector<double>> evs;
    NSArraySortByEvs::sortUrlsByEvsWithCompletion(frames, [&](const auto& p, const auto& e) { sorted = p, evs = e; });
    ASSERT_TRUE(sorted && evs);
    ASSERT_EQ(sorted->size(), 4u);
    for (size_t i = 1; i < evs->size(); ++i) EXPECT_LE((*evs)[i - 1], (*evs)[i]);
    // The cache answers the same set in any order.
    std::optional<std::vector<std::string>> again;
    std::reverse(frames.begin(), frames.end());
    NSArraySortByEvs::sortUrlsByEvsWithCompletion(frames, [&](const auto& p, const auto&) { again = p; });
    EXPECT_EQ(again, sorted);

    const std::string e14 = (estate / "14.jpg").string(), e15 = (estate / "15.jpg").string(),
                      e16 = (estate / "16.jpg").string(), e19 = (estate / "19.jpg").string(),
                      e6 = (estate / "6.jpg").string();
    EXPECT_TRUE(NSURLHDRBracket::isBracketWithURL(e14, e15));
    EXPECT_TRUE(NSURLHDRBracket::isBracketWithURL(e15, e16));
    EXPECT_FALSE(NSURLHDRBracket::isBracketWithURL(e14, e19));
    EXPECT_FALSE(NSURLHDRBracket::isBracketWithURL(e6, e14));
    // The two measures run in opposite directions: the lower bias puts frame 15 before 14, while
    // its shorter exposure, a quarter of the time and so two stops, gives it the higher exposure
    // value.
    EXPECT_EQ(NSURLHDRBracket::compareByExpWithURL(e15, e14), NSURLHDRBracket::Ordering::Ascending);  // -2 EV < 0
    EXPECT_GT(NSURLHDRBracket::evValue(e15), NSURLHDRBracket::evValue(e14));  // 1/60 s against 1/15 s
    EXPECT_FALSE(NSURLHDRBracket::isEqualExposure(e14, e15));
    EXPECT_TRUE(NSURLHDRBracket::isEqualExposure(e14, e14));
}

}  // namespace
