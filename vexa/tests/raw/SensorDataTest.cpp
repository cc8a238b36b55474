#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>
#include <vexa/raw/RawImageDataRGB.h>

using vexa::RawImageData;
using vexa::RawImageDataCFABayer;
using vexa::RawImageDataRGB;

namespace {

const char kXTrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                            {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

std::shared_ptr<vexa::ImageProcessingStatus> noCancel() { return std::make_shared<vexa::ImageProcessingStatus>(); }

// A Bayer frame wide enough that every white-level cell holds all colours (2 x 2 samples).
std::shared_ptr<RawImageDataCFABayer> bayer(uint16_t fill, int side = 1024) {
    auto d = std::make_shared<RawImageDataCFABayer>(side, side, vexa::Rect{0, 0, side, side}, 0, 0, noCancel());
    std::fill_n(d->rawValues.get(), size_t(side) * side, fill);
    return d;
}

void set(RawImageDataCFABayer& d, int x, int y, uint16_t v) { d.rawValues[size_t(y) * d.width + x] = v; }
uint8_t maskAt(const RawImageData& d, int x, int y) { return d.clipMask[size_t(y) * d.width + x]; }

TEST(SensorData, LayoutsReportTheirColoursAndReductionFactors) {
    const RawImageDataCFABayer b(4, 4, {}, 1, 0, noCancel());
    EXPECT_EQ(b.filterColor(0, 0), 1);
    EXPECT_EQ(b.filterColor(1, 0), 0);
    EXPECT_EQ(b.filterColor(0, 1), 2);
    EXPECT_EQ(b.filterColor(1, 1), 1);
    EXPECT_EQ(b.filterColor(3, 2), 0);
    const vexa::RawImageDataCFAXTrans x(12, 12, {}, kXTrans, noCancel());
    EXPECT_EQ(x.filterColor(8, 7), kXTrans[1][2]);
    EXPECT_EQ(b.reductionFactor(), 2);
    EXPECT_EQ(x.reductionFactor(), 3);
    EXPECT_EQ(RawImageDataRGB(2, 2, {}, noCancel()).reductionFactor(), 1);
    EXPECT_TRUE(b.fineDenoise);
    EXPECT_EQ(b.clipMask, nullptr);
    EXPECT_EQ(b.clippedWhite(), (std::array<float, 3>{0, 0, 0}));

    const char bad[6][6] = {{3}};
    EXPECT_THROW(vexa::RawImageDataCFAXTrans(6, 6, {}, bad, noCancel()), std::invalid_argument);
    EXPECT_THROW(RawImageDataCFABayer(-1, 4, {}, 0, 0, noCancel()), std::invalid_argument);
}

TEST(ClipMask, BrightestMedianSetsTheWhiteAndAHotSampleDoesNot) {
    auto bright = bayer(65280);
    bright->extractClippedWhitesMask(0.95f);
    for (float w : bright->clippedWhite()) EXPECT_FLOAT_EQ(w, 62016.0f / 65535.0f);
    EXPECT_NEAR(bright->clippedWhite()[1], 0.9463f, 1e-4f);

    // A picture that never came near the sensor's white clips only from near that white on:
    // its own brightest level (4096) is no clipped white, nor is its hot sample.
    auto dark = bayer(4096);
    set(*dark, 101, 100, 65535);
    dark->extractClippedWhitesMask(0.95f);
    const float lowest = std::ceil(RawImageData::kLowestClip * 65535.0f);
    for (float w : dark->clippedWhite()) EXPECT_FLOAT_EQ(w, float(int(lowest * 0.95f)) / 65535.0f);
    EXPECT_EQ(maskAt(*dark, 101, 100), 8 | 2);
    EXPECT_EQ(maskAt(*dark, 300, 300), 0);
    // Where LibRaw scaled the samples to a white below the camera's, that white counts.
    auto scaled = bayer(56000);
    scaled->sensorWhite = 1.25f;
    scaled->extractClippedWhitesMask(0.95f);
    EXPECT_EQ(maskAt(*scaled, 300, 300), 0);
}

TEST(ClipMask, MarksClippedSamplesAndSpreadsTheirColours) {
    auto d = bayer(30000);
    for (int y = 800; y < 840; ++y)
        for (int x = 800; x < 840; ++x) set(*d, x, y, 65535);  // a clipped area that fixes the white
    // redX = redY = 0: (500, 500) red, (501, 500) green, (501, 501) blue.
    set(*d, 500, 500, 63000);
    set(*d, 601, 500, 63000);
    set(*d, 701, 501, 63000);
    d->extractClippedWhitesMask(0.95f);
    EXPECT_FLOAT_EQ(d->clippedWhite()[1], 62016.0f / 65535.0f);
    EXPECT_EQ(maskAt(*d, 500, 500), 9);
    EXPECT_EQ(maskAt(*d, 601, 500), 10);
    EXPECT_EQ(maskAt(*d, 701, 501), 12);
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const uint8_t m = maskAt(*d, 601 + dx, 500 + dy);
            const bool near = std::abs(dx) <= 3 && std::abs(dy) <= 3;
            EXPECT_EQ((m & 2) != 0, near) << dx << "," << dy;
            EXPECT_EQ((m & 8) != 0, dx == 0 && dy == 0) << dx << "," << dy;
            EXPECT_EQ(m & 5, 0);
        }
    EXPECT_EQ(maskAt(*d, 820, 820), 15);  // every colour clipped around and itself clipped
    EXPECT_EQ(maskAt(*d, 800, 798), 7);   // beside the area: colours near, itself not clipped
}

// The whole mask against its definition: a sample's own bit where it reached its colour's
// level, and each colour's bit over the 7 x 7 window (cut at the frame's edges) around every
// sample of that colour that did; clipped samples strewn over a frame whose width is no multiple
// of sixteen, on its edges and corners, in runs along rows and columns, and rows without any.
TEST(ClipMask, SpreadMatchesTheWindowAroundEveryClippedSample) {
    constexpr int kW = 1037, kH = 203;
    for (const auto& [redX, redY] : {std::pair{0, 0}, std::pair{1, 1}}) {
        auto d = std::make_shared<RawImageDataCFABayer>(kW, kH, vexa::Rect{0, 0, kW, kH}, redX, redY, noCancel());
        std::fill_n(d->rawValues.get(), size_t(kW) * kH, uint16_t(30000));
        for (int y = 100; y < 140; ++y)
            for (int x = 500; x < 540; ++x) set(*d, x, y, 65535);
        uint32_t seed = 99u + uint32_t(redX);
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int y = int((seed >> 8) % kH);
            if (y % 16 == 5) continue;  // rows untouched
            set(*d, int((seed >> 4) % kW), y, 64000);
        }
        for (int x : {0, 1, 2, 17, 18, kW - 3, kW - 2, kW - 1}) set(*d, x, 0, 64000), set(*d, x, kH - 1, 64000);
        for (int y = 30; y < 37; ++y) set(*d, 3, y, 64000), set(*d, kW - 4, y, 64000);
        for (int x = 600; x < 650; ++x) set(*d, x, 70, 64000);
        for (int x = 200; x < 264; ++x) set(*d, x, 50, uint16_t(62015 + (x / 2) % 3));  // about the level of 62016
        d->extractClippedWhitesMask(0.95f);
        int level[3];
        for (int c = 0; c < 3; ++c) level[c] = int(std::lround(double(d->clippedWhite()[size_t(c)]) * 65535.0));
        ASSERT_EQ(level[1], 62016);
        std::vector<uint8_t> expected(size_t(kW) * kH, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int c = d->filterColor(x, y);
                if (d->rawValues[size_t(y) * kW + x] < level[c]) continue;
                expected[size_t(y) * kW + x] |= RawImageData::kClipped;
                for (int j = std::max(y - 3, 0); j <= std::min(y + 3, kH - 1); ++j)
                    for (int i = std::max(x - 3, 0); i <= std::min(x + 3, kW - 1); ++i)
                        expected[size_t(j) * kW + i] |= uint8_t(1 << c);
            }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(maskAt(*d, x, y), expected[size_t(y) * kW + x]) << x << "," << y << " red at " << redX << "," << redY;
    }
}

// The clip levels' cell maxima of a row whose two colours alternate, taken apart by column
// parity, against the sample-by-sample loop: rows of a red and a green, of a green and a blue,
// of one colour only and an X-Trans row (which keeps the loop), over cells of one to five
// columns starting at either parity, on maxima already raised by earlier rows.
TEST(ClipMask, CellMaximaOfAlternatingRowsMatchTheSampleLoop) {
    const std::array<uint8_t, 6> rows[] = {{0, 1, 0, 1, 0, 1}, {1, 2, 1, 2, 1, 2}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 2}};
    for (int width : {2012, 1030, 37, 5}) {
        const int cells = std::min(width, 512);
        std::vector<int> start(size_t(cells) + 1);
        for (int i = 0; i <= cells; ++i) start[size_t(i)] = int((int64_t(i) * width + cells - 1) / cells);
        std::vector<uint16_t> row(static_cast<size_t>(width));
        uint32_t seed = uint32_t(width);
        for (uint16_t& v : row) {
            seed = seed * 1664525u + 1013904223u;
            v = uint16_t(seed >> 16);
        }
        const size_t n = size_t(cells);
        std::vector<uint8_t> earlier(3 * n);
        for (uint8_t& m : earlier) {
            seed = seed * 1664525u + 1013904223u;
            m = uint8_t(seed >> 25);  // below half: the row raises most cells, not all
        }
        for (const auto& colours : rows) {
            std::vector<uint8_t> straight = earlier, plain = earlier;
            vexa::raw_detail::raiseCellMaxima(row.data(), colours, start.data(), cells, n, straight.data(), true);
            vexa::raw_detail::raiseCellMaxima(row.data(), colours, start.data(), cells, n, plain.data(), false);
            ASSERT_EQ(straight, plain) << width << " columns, colours " << int(colours[0]) << int(colours[1]) << int(colours[2]);
            // The loop itself: cell 0's plane of the first colour holds the largest high byte of its columns.
            uint8_t top = earlier[colours[0] * n];
            for (int x = 0; x < start[1]; ++x)
                if (colours[size_t(x % 6)] == colours[0]) top = std::max(top, uint8_t(row[size_t(x)] >> 8));
            EXPECT_EQ(plain[colours[0] * n], top);
        }
    }
}

TEST(ClipMask, NothingBrightEnoughToMeasureClipsNothing) {
    auto d = bayer(100);  // below 256: every cell maximum is 0
    d->extractClippedWhitesMask(0.95f);
    EXPECT_EQ(d->clippedWhite(), (std::array<float, 3>{0, 0, 0}));
    for (int i = 0; i < d->width * d->height; ++i) ASSERT_EQ(d->clipMask[size_t(i)], 0) << i;
    vexa::_ImageData<vexa::PixelRGB<float>> out({2, 2}, vexa::ImageDataColorProfileType_KelvraRGB);
    set(*d, 1, 0, 200);  // one green sample brighter: the cell keeps its colour
    d->renderDownsampledFast({0, 0, 4, 4}, &out, 1.0f, 1.0f, 1.0f, 0.0f, {});
    EXPECT_NE(out.at(0, 0).g, out.at(0, 0).r);
}

TEST(ClipMask, FullColourDataMarksEveryClippedChannel) {
    RawImageDataRGB d(1024, 1024, {}, noCancel());
    for (int i = 0; i < 1024 * 1024; ++i) d.pixels[size_t(i)] = {0.5f, 0.5f, 0.5f};
    for (int y = 100; y < 140; ++y)
        for (int x = 100; x < 140; ++x) d.pixels[size_t(y) * 1024 + x] = {1.0f, 1.0f, 2.0f};
    d.pixels[size_t(500) * 1024 + 500] = {0.96f, 0.2f, 0.99f};
    d.extractClippedWhitesMask(0.95f);
    for (float w : d.clippedWhite()) EXPECT_FLOAT_EQ(w, 0.95f);
    EXPECT_EQ(d.clipMask[size_t(500) * 1024 + 500], 9 | 12);
    EXPECT_EQ(d.clipMask[size_t(120) * 1024 + 120], 15);
    EXPECT_EQ(d.clipMask[size_t(500) * 1024 + 503], 1 | 4);
}

TEST(ClipMask, GridsSmallerThanTheMedianWindowStillMeasure) {
    RawImageDataRGB d(5, 3, {}, noCancel());
    for (int i = 0; i < 15; ++i) d.pixels[size_t(i)] = {1.0f, 1.0f, 1.0f};
    d.extractClippedWhitesMask(0.9f);
    for (float w : d.clippedWhite()) EXPECT_FLOAT_EQ(w, 0.9f);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(d.clipMask[size_t(i)], 15);
    RawImageDataRGB empty(0, 0, {}, noCancel());
    empty.extractClippedWhitesMask(0.9f);
    EXPECT_EQ(empty.clippedWhite(), (std::array<float, 3>{0, 0, 0}));
}

TEST(FastRender, CellWithAClippedSampleComesOutNeutral) {
    auto d = bayer(20000);
    for (int y = 800; y < 840; ++y)
        for (int x = 800; x < 840; ++x) set(*d, x, y, 65535);
    d->extractClippedWhitesMask(0.95f);
    // 2 x 2 cells of red 20000, greens 30000 and 40000, blue 10000; the second cell has one
    // clipped green.
    for (int cx = 0; cx < 2; ++cx) {
        set(*d, 2 * cx, 0, 20000);
        set(*d, 2 * cx + 1, 0, cx ? 65000 : 30000);
        set(*d, 2 * cx, 1, 40000);
        set(*d, 2 * cx + 1, 1, 10000);
    }
    vexa::_ImageData<vexa::PixelRGB<float>> out({2, 1}, vexa::ImageDataColorProfileType_KelvraRGB);
    d->renderDownsampledFast({0, 0, 4, 2}, &out, 2.0f, 1.0f, 1.5f, 0.0f, {});
    const vexa::PixelRGB<float> plain = out.at(0, 0), clipped = out.at(1, 0);
    EXPECT_FLOAT_EQ(plain.r, 20000.0f / 65535.0f * 2.0f);
    EXPECT_FLOAT_EQ(plain.g, (30000.0f / 65535.0f + 40000.0f / 65535.0f) / 2.0f);
    EXPECT_FLOAT_EQ(plain.b, 10000.0f / 65535.0f * 1.5f);
    const float largest = std::max(20000.0f / 65535.0f * 2.0f, (65000.0f / 65535.0f + 40000.0f / 65535.0f) / 2.0f);
    EXPECT_FLOAT_EQ(clipped.r, largest);
    EXPECT_FLOAT_EQ(clipped.g, largest);
    EXPECT_FLOAT_EQ(clipped.b, largest);
    EXPECT_THROW(d->renderDownsampledFast({1, 0, 1024, 2}, &out, 1, 1, 1, 0, {}), std::runtime_error);
    EXPECT_THROW(d->renderDownsampledFast({-2, 0, 4, 2}, &out, 1, 1, 1, 0, {}), std::runtime_error);
}

// The reduced render's own path for 2 x 2 Bayer cells against its general loop, bit for bit:
// the four Bayer orders, cells of two columns and of three (sixteen-column runs broken), odd
// first columns and rows, runs shorter than eight, clip levels that every sample reaches, that
// none reaches and that cut through the samples; and an X-Trans layout, which keeps the loop.
TEST(FastRender, StraightBayerCellsGiveTheBitsOfTheGeneralLoop) {
    constexpr int kW = 70, kH = 9;
    std::vector<uint16_t> samples(size_t(kW) * kH);
    uint32_t seed = 12345;
    for (uint16_t& v : samples) {
        seed = seed * 1664525u + 1013904223u;
        v = uint16_t(seed >> 16);
    }
    struct Columns { int x, width, cells; };
    const Columns layouts[] = {{0, 64, 32}, {1, 66, 33}, {0, 70, 30}, {3, 14, 7}, {2, 35, 16}, {5, 4, 1}};
    const std::array<int, 3> levels[] = {{65536, 65536, 65536}, {0, 0, 0}, {40000, 52000, 30000}, {65535, 1, 65536}};
    std::vector<vexa::PixelRGB<float>> straight, general;
    int bayerRuns = 0;
    for (int order = 0; order < 5; ++order) {
        const auto pattern = order < 4 ? RawImageDataCFABayer(6, 6, {}, order & 1, order >> 1, noCancel()).filterPattern()
                                       : vexa::RawImageDataCFAXTrans(6, 6, {}, kXTrans, noCancel()).filterPattern();
        for (const Columns& c : layouts)
            for (const auto& level : levels)
                for (int y0 = 0; y0 + 3 <= kH; ++y0)
                    for (int rows : {2, 3}) {
                        vexa::raw_detail::ReducedFrame f{samples.data(), kW, pattern, {level[0], level[1], level[2]},
                                                         {1.7f, 1.0f, 2.3f}};
                        std::vector<int> columns(size_t(c.cells) + 1);
                        for (int i = 0; i <= c.cells; ++i) columns[size_t(i)] = c.x + i * c.width / c.cells;
                        straight.assign(size_t(c.cells), {-1.0f, -1.0f, -1.0f});
                        general = straight;
                        vexa::raw_detail::reducedRow(f, columns.data(), c.cells, y0, y0 + rows, straight.data(), true);
                        vexa::raw_detail::reducedRow(f, columns.data(), c.cells, y0, y0 + rows, general.data(), false);
                        ASSERT_EQ(std::memcmp(straight.data(), general.data(), straight.size() * sizeof straight[0]), 0)
                            << "order " << order << ", columns " << c.x << "+" << c.width << "/" << c.cells << ", rows "
                            << y0 << "+" << rows << ", levels " << level[0] << " " << level[1] << " " << level[2];
                        bayerRuns += order < 4 && rows == 2;
                    }
    }
    EXPECT_GT(bayerRuns, 0);
    // The general loop itself: a cell's greens are averaged, a clipped cell is neutral.
    const uint16_t cell[] = {20000, 30000, 40000, 10000};
    const auto pattern = RawImageDataCFABayer(6, 6, {}, 0, 0, noCancel()).filterPattern();
    const int columns[] = {0, 2};
    vexa::PixelRGB<float> out{};
    for (bool straightCells : {true, false}) {
        vexa::raw_detail::ReducedFrame f{cell, 2, pattern, {65536, 65536, 65536}, {2.0f, 1.0f, 1.5f}};
        vexa::raw_detail::reducedRow(f, columns, 1, 0, 2, &out, straightCells);
        EXPECT_FLOAT_EQ(out.r, 20000.0f / 65535.0f * 2.0f);
        EXPECT_FLOAT_EQ(out.g, 70000.0f / 131070.0f);
        EXPECT_FLOAT_EQ(out.b, 10000.0f / 65535.0f * 1.5f);
        f.clip[2] = 10000;
        vexa::raw_detail::reducedRow(f, columns, 1, 0, 2, &out, straightCells);
        EXPECT_FLOAT_EQ(out.g, 20000.0f / 65535.0f * 2.0f);
        EXPECT_EQ(out.r, out.g);
        EXPECT_EQ(out.b, out.g);
    }
}

// The grey-world balance with its Bayer blocks summed a row at a time in lanes against the
// sample-by-sample loop: every Bayer order, frames whose sides are no multiple of eight (blocks
// cut at the edges), blocks left out for a sample near the top; the multipliers equal, and
// those of a frame of known colours.
TEST(GreyWorld, BayerBlocksInLanesGiveTheMultipliersOfTheSampleLoop) {
    for (int order = 0; order < 4; ++order) {
        auto d = std::make_shared<RawImageDataCFABayer>(203, 61, vexa::Rect{0, 0, 203, 61}, order & 1, order >> 1, noCancel());
        uint32_t seed = 31u + uint32_t(order);
        for (size_t i = 0; i < size_t(203) * 61; ++i) {
            seed = seed * 1664525u + 1013904223u;
            d->rawValues[i] = uint16_t(1000 + (seed >> 20) * (1 + d->filterColor(int(i % 203), int(i / 203))));
        }
        set(*d, 17, 9, 60000);  // the top: its block and those near it in level are left out
        set(*d, 100, 40, 58000);
        const auto straight = d->greyWorldMultipliers(true), plain = d->greyWorldMultipliers(false);
        ASSERT_TRUE(straight && plain);
        EXPECT_EQ(std::memcmp(straight->data(), plain->data(), sizeof(float) * 3), 0) << "order " << order;
    }
    auto flat = bayer(0, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) set(*flat, x, y, uint16_t(1000 * (1 + flat->filterColor(x, y))));
    set(*flat, 5, 5, 60000);  // a lamp: its block is left out
    const auto m = flat->greyWorldMultipliers();
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ((*m)[0], 1.0f / 1000.0f);
    EXPECT_FLOAT_EQ((*m)[1], 1.0f / 2000.0f);
    EXPECT_FLOAT_EQ((*m)[2], 1.0f / 3000.0f);
}

TEST(ClipMask, CancelledExtractionThrows) {
    auto flag = std::make_shared<bool>(true);
    RawImageDataCFABayer d(64, 64, {}, 0, 0, std::make_shared<vexa::ImageProcessingStatus>(flag));
    EXPECT_THROW(d.extractClippedWhitesMask(0.95f), vexa::ImageProcessingStatus::cancelException);
}

TEST(ClippedHighlightFinishing, MeanOfFullyClippedPixelsWithoutWhiteBalance) {
    RawImageDataRGB d(4, 2, {}, noCancel());
    d.clipMask = vexa::makeLargeArray<uint8_t>(8, true);
    std::vector<vexa::PixelRGB<float>> f(8, {0.2f, 0.4f, 0.6f}), c = f;
    auto green = [](const std::vector<vexa::PixelRGB<float>>& v) {
        std::vector<float> g;
        for (const auto& p : v) g.push_back(p.g);
        return g;
    };
    d.finishClippedHighlights(f.data(), green(c).data(), 2.0f, 1.0f, 0.5f, true);
    EXPECT_EQ(d.clippedWhite(), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(f[3].g, 0.4f);  // green unchanged by recovery: colour kept
    d.clipMask[1] = d.clipMask[2] = 15;
    f[1] = {2.0f, 1.0f, 0.5f};
    f[2] = {4.0f, 3.0f, 1.5f};
    c = f;
    d.finishClippedHighlights(f.data(), green(c).data(), 2.0f, 1.0f, 0.5f, true);
    const auto w = d.clippedWhite();
    EXPECT_FLOAT_EQ(w[0], 3.0f / 2.0f);
    EXPECT_FLOAT_EQ(w[1], 2.0f);
    EXPECT_FLOAT_EQ(w[2], 1.0f / 0.5f);
}

// The clip levels sit a margin below the sensor's white; the colour a channel keeps within that
// margin is known and kept, and past the white every channel is held to it. Where every colour
// clipped nearby a channel a hair short of the white turns white; where blue did not clip
// within reach it keeps even that. Far from every clipped sample nothing changes.
TEST(ClippedNeutralising, ChannelsAreHeldToTheWhiteAndKeepTheColourKnownBelowIt) {
    constexpr int kSide = 32;
    const std::array<float, 3> levels{0.95f, 0.95f, 0.95f};
    constexpr uint8_t kRedGreen = RawImageData::kClipped | RawImageData::kRedNear | RawImageData::kGreenNear;
    // The whites are measured on the samples' high bytes, the white one step of them above.
    constexpr float kStep = 256.0f / 255.0f;
    struct Case { vexa::PixelRGB<float> in; float factor; uint8_t mask; float top, shortfall; };
    for (const Case& c : {Case{{1.0f, 1.0f, 0.91f}, 0.95f, RawImageData::kFullyClipped, kStep, 0.094f},
                          Case{{1.0f, 1.0f, 0.96f}, 0.95f, RawImageData::kFullyClipped, kStep, 0.044f},
                          Case{{1.2f, 1.1f, 0.995f}, 0.95f, RawImageData::kFullyClipped, kStep, 0.0f},
                          Case{{1.0f, 1.0f, 0.99f}, 0.95f, kRedGreen, 1.0f, 0.014f},
                          Case{{1.3f, 1.2f, 0.91f}, 1.0f, RawImageData::kFullyClipped, 0.95f * kStep, 0.046f},
                          Case{{1.3f, 1.2f, 0.91f}, 0.95f, 0, 1.3f, 0.3f}}) {
        std::vector<vexa::PixelRGB<float>> image(kSide * kSide, c.in);
        const std::vector<uint8_t> mask(image.size(), c.mask);
        RawImageData::neutraliseClipped(image.data(), mask.data(), kSide, kSide, levels, noCancel(), c.factor);
        const auto& p = image[kSide * kSide / 2 + kSide / 2];
        SCOPED_TRACE(testing::Message() << "in " << c.in.r << " " << c.in.g << " " << c.in.b << ", factor " << c.factor
                                        << ", mask " << int(c.mask));
        EXPECT_NEAR(std::max(p.r, p.g), c.top, 1e-5f);
        EXPECT_NEAR(1.0f - p.b / std::max(p.r, p.g), c.shortfall, 0.005f);
    }
}

// The rendering of a clipped area is a continuous, rising function of what was recorded: blue
// swept up to and past the white where every colour clipped never steps nor falls (a choice per
// pixel between keeping a colour and turning grey made a patchwork of both in white lamps).
TEST(ClippedNeutralising, ARisingChannelRendersRisingWithoutAStep) {
    const std::array<float, 3> levels{0.95f, 0.95f, 0.95f};
    constexpr int kSteps = 400;
    std::vector<vexa::PixelRGB<float>> image(kSteps);
    for (int i = 0; i < kSteps; ++i) image[size_t(i)] = {1.1f, 1.1f, 0.85f + 0.3f * float(i) / float(kSteps - 1)};
    const std::vector<uint8_t> mask(image.size(), RawImageData::kFullyClipped);
    RawImageData::neutraliseClipped(image.data(), mask.data(), kSteps, 1, levels, noCancel(), 0.95f);
    for (int i = 1; i < kSteps; ++i) {
        EXPECT_GE(image[size_t(i)].b, image[size_t(i - 1)].b) << "step " << i;
        EXPECT_LE(image[size_t(i)].b - image[size_t(i - 1)].b, 0.003f) << "step " << i;
    }
    EXPECT_FLOAT_EQ(image.back().b, 256.0f / 255.0f);
}

TEST(GreenEquilibration, EvensTheTwoGreenPhases) {
    auto d = bayer(0, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (d->filterColor(x, y) == 1) set(*d, x, y, y % 2 ? 12000 : 10000);
    auto small = std::make_shared<RawImageDataCFABayer>(20, 12, vexa::Rect{}, 0, 0, noCancel());
    std::fill_n(small->rawValues.get(), 240, 1234);
    small->rawValues[100] = 9;
    small->greenEquilibrateGlobal();
    EXPECT_EQ(small->rawValues[100], 9);
    d->greenEquilibrateGlobal();
    EXPECT_NEAR(d->rawValues[size_t(10) * 32 + 11], 11000, 1);  // even row (green at odd x)
    EXPECT_NEAR(d->rawValues[size_t(11) * 32 + 10], 11000, 1);
    EXPECT_EQ(d->rawValues[size_t(2) * 32 + 11], 10000);  // the 6-sample border is kept
}

}  // namespace
