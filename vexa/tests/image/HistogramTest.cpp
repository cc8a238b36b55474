/*
 * Checks the histogram in two stages: counting pixels into 256 bins for red, green, blue and
 * luminance, and drawing those counts as a chart. Counts stay in the object between calls, so a
 * chart shows the last image that was accepted, and failed calls must not disturb them. Charts are
 * drawn 256 wide, one column per bin, so a column's x is the bin number. They come either as a
 * float image with built-in colours or as a byte image with colours from the caller.
 */
#include <gtest/gtest.h>

#include <vexa/image/ImageHistogram/ImageHistogram.h>

#include "support/Capture.h"

using namespace vexa;

namespace {

ImageDataPtrConst uniform(Size size, PixelRGB<float> value) {
    return std::make_shared<const ImageData>(size, value, ImageDataColorProfileType_sRGB);
}

using vxtest::stderrOf;

PixelRGB<float> chartPixel(const ImagePtr& chart, int x, int y) { return chart->imageData({}, {}, false)->at(x, y); }

// The float chart holds values from 0 to 1, so they are scaled back to byte units to compare with
// the colour table.
void expectRgb8(PixelRGB<float> p, int r, int g, int b) {
    EXPECT_NEAR(p.r * 255.0f, float(r), 1e-3f);
    EXPECT_NEAR(p.g * 255.0f, float(g), 1e-3f);
    EXPECT_NEAR(p.b * 255.0f, float(b), 1e-3f);
}

}  // namespace

TEST(ImageHistogram, CountsClampedBins) {
    ImageHistogram h;
    h.calculateHistogram(uniform({10, 10}, {0.5f, 0.5f, 0.5f}));
    // The bin is the value times 255 with the fraction cut off: 127.5 goes to 127. Channel 3 is
    // luminance, which equals the other three for a grey image.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(h.count(127, c), 100u) << c;

    auto img = std::make_shared<ImageData>(Size{2, 1}, ImageDataColorProfileType_sRGB);
    // Out-of-range input still lands in a bin: 1.5 goes to 255, while -0.2 and NaN go to 0. In the
    // second pixel 0.25 gives 63.75 and so bin 63.
    img->at(0, 0) = {1.5f, -0.2f, std::numeric_limits<float>::quiet_NaN()};
    img->at(1, 0) = {0.0f, 1.0f, 0.25f};
    h.calculateHistogram(img);
    EXPECT_EQ(h.count(255, 0), 1u);
    EXPECT_EQ(h.count(0, 1), 1u);
    EXPECT_EQ(h.count(0, 2), 1u);
    EXPECT_EQ(h.count(255, 1), 1u);
    EXPECT_EQ(h.count(63, 2), 1u);
    EXPECT_EQ(h.count(127, 0), 0u);  // the previous counts were replaced
}

TEST(ImageHistogram, FailuresKeepOrReportAsTheyShould) {
    ImageHistogram h;
    EXPECT_NE(stderrOf([&] { EXPECT_FALSE(h.getImageHistogram(HistogramType_Red, {10, 10})); }).find("empty image data"),
              std::string::npos);
    // Gives the object known counts, so that the null image that follows can be shown to leave
    // them alone.
    h.calculateHistogram(uniform({10, 10}, {0.5f, 0.5f, 0.5f}));
    EXPECT_NE(stderrOf([&] { h.calculateHistogram(nullptr); }).find("empty data"), std::string::npos);
    EXPECT_EQ(h.count(127, 0), 100u);
    EXPECT_NE(stderrOf([&] { EXPECT_FALSE(h.getImageHistogram(HistogramType_Red, {0, 10})); }).find("sizeHistogram is zero"),
              std::string::npos);
    // The byte chart has no colours of its own, so a null colour set fails with a message.
    EXPECT_FALSE(stderrOf([&] { EXPECT_FALSE(h.getImageHistogram(HistogramType_Red, {10, 10}, nullptr, false)); }).empty());

    h.calculateHistogram(uniform({5, 7}, {0.1f, 0.1f, 0.1f}));  // 35 pixels: counted, never drawn
    EXPECT_EQ(h.count(25, 0), 35u);
    EXPECT_NE(stderrOf([&] { EXPECT_FALSE(h.getImageHistogram(HistogramType_Red, {10, 10})); }).find("image size is zero"),
              std::string::npos);
    EXPECT_NE(stderrOf([&] { h.calculateHistogram(uniform({0, 7}, {})); }).find("image size is zero"), std::string::npos);
    EXPECT_EQ(h.count(25, 0), 35u);  // counters stay
}

TEST(ImageHistogram, FloatChartColoursAndCap) {
    // 40 pixels: the cap is 1, so every non-empty bin reaches the top.
    auto img = std::make_shared<ImageData>(Size{8, 5}, PixelRGB<float>{0.5f, 0.5f, 0.0f}, ImageDataColorProfileType_sRGB);
    img->at(0, 0) = {1.0f, 0.0f, 1.0f};
    ImageHistogram h;
    h.calculateHistogram(img);
    // The type is a set of bits: 15 asks for all four channels, 9 further down for red and
    // luminance.
    const ImagePtr chart = h.getImageHistogram(HistogramTypeEnum(15), {256, 100});
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->size(), Size(256, 100));
    // Overlapping channels add their colours. Red is 187,52,52 and green is 27,167,58, which
    // together make 214,219,110.
    expectRgb8(chartPixel(chart, 127, 0), 214, 219, 110);   // red and green at 0.5
    expectRgb8(chartPixel(chart, 255, 0), 187 + 31, 52 + 79, 52 + 151);  // the one pixel with red and blue at 1
    expectRgb8(chartPixel(chart, 0, 99), 27 + 31, 167 + 79, 58 + 151);  // green 0 and blue 0
    // No pixel falls into bin 200, so its column stays black.
    expectRgb8(chartPixel(chart, 200, 50), 0, 0, 0);

    const ImagePtr redAndLum = h.getImageHistogram(HistogramTypeEnum(9), {256, 100});
    ASSERT_TRUE(redAndLum);
    // The luminance of red and green at 0.5 is 0.4639, which gives bin 118. The check after it
    // makes sure this isn't the red bin, or the two columns would overlap and their colours would
    // add up.
    const int lumBin = int(((0.7152f * 0.5f + 0.2126f * 0.5f) + 0.0f) * 255.0f);
    ASSERT_NE(lumBin, 127);
    expectRgb8(chartPixel(redAndLum, lumBin, 0), 145, 145, 145);
    expectRgb8(chartPixel(redAndLum, 127, 0), 187, 52, 52);
}

TEST(ImageHistogram, UniformImageHasOneFullColumn) {
    ImageHistogram h;
    h.calculateHistogram(uniform({20, 20}, {0.5f, 0.5f, 0.5f}));
    const ImagePtr chart = h.getImageHistogram(HistogramType_Red, {256, 100});
    ASSERT_TRUE(chart);
    // The single filled bin reaches from the top row to the bottom one, and its direct neighbours
    // stay empty.
    for (int y : {0, 50, 99}) expectRgb8(chartPixel(chart, 127, y), 187, 52, 52);
    for (int x : {0, 126, 128, 255}) expectRgb8(chartPixel(chart, x, 99), 0, 0, 0);
}

TEST(ImageHistogram, ByteChartColoursAndBackground) {
    ImageHistogram h;
    h.calculateHistogram(uniform({20, 20}, {0.5f, 0.25f, 1.0f}));
    auto colors = std::make_shared<HistogramColors>();
    colors->red = {200, 10, 10};
    // Red and blue are zero here on purpose, to reach the rule that treats such a pixel as
    // background. The red and blue entries carry small values in the other channels.
    colors->green = {0, 200, 0};
    colors->blue = {10, 10, 200};
    colors->luminance = {90, 90, 90};
    colors->background = {1, 2, 3};
    colors->single = {50, 60, 70};
    const auto at = [](const auto& chart, int x, int y) { return chart->at(x, y); };

    const auto red = h.getImageHistogram(HistogramType_Red, {256, 10}, colors, false);
    ASSERT_TRUE(red);
    EXPECT_EQ(at(red, 127, 5), (PixelRGB_8{200, 10, 10}));
    EXPECT_EQ(at(red, 3, 5), (PixelRGB_8{1, 2, 3}));
    const auto green = h.getImageHistogram(HistogramType_Green, {256, 10}, colors, false);
    EXPECT_EQ(at(green, 63, 5), (PixelRGB_8{1, 2, 3}));  // red and blue both 0: background
    // The last argument replaces the channel's own colour with the single one, so the blue column
    // is not drawn in blue.
    const auto single = h.getImageHistogram(HistogramType_Blue, {256, 10}, colors, true);
    EXPECT_EQ(at(single, 255, 5), (PixelRGB_8{50, 60, 70}));
    // 7 asks for red, green and blue together. Their bins are 127, 63 and 255, so no columns
    // overlap, and green again turns into background.
    const auto all = h.getImageHistogram(HistogramTypeEnum(7), {256, 10}, colors, false);
    EXPECT_EQ(at(all, 127, 5), (PixelRGB_8{200, 10, 10}));
    EXPECT_EQ(at(all, 63, 5), (PixelRGB_8{1, 2, 3}));
    EXPECT_EQ(at(all, 255, 5), (PixelRGB_8{10, 10, 200}));
}
