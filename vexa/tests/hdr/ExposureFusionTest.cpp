#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>
#include <random>
#include <limits>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include <exiv2/exiv2.hpp>
#include <tbb/task_arena.h>

#include <vexa/denoise/BilateralGrid.h>
#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRDeghosting.h>
#include <vexa/hdr/HDRExposure.h>
#include <vexa/hdr/HDRFusion.h>
#include <vexa/hdr/HDRSingleImage.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/io/WorkingSpace.h>
#include <Platform/Memory/LargeBlocks.h>

#include "support/Capture.h"
#include "support/CodesToWorking.h"

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

struct Exif {
    float fNumber = 0, exposureTime = 0, iso = 0, bias = NAN;
};

// A frame of uniform grey `value` carrying the given EXIF entries (0 or NaN: absent).
hdr_frame_t frame(float value, Exif e, Size size = {16, 12}) {
    hdr_frame_t f;
    f.data = std::make_shared<ImageData>(size, RGB{value, value, value}, ImageDataColorProfileType_KelvraRGB);
    auto exif = std::make_shared<Exiv2::ExifData>();
    if (e.fNumber > 0) (*exif)["Exif.Photo.FNumber"] = Exiv2::URational(int(e.fNumber * 10), 10);
    if (e.exposureTime > 0) (*exif)["Exif.Photo.ExposureTime"] = Exiv2::URational(1, int(std::lround(1 / e.exposureTime)));
    if (e.iso > 0) (*exif)["Exif.Photo.ISOSpeedRatings"] = uint16_t(e.iso);
    if (!std::isnan(e.bias)) (*exif)["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(int(e.bias * 3), 3);
    f.metadata = std::make_shared<ImageMetadata>(QuarnelExifData(), exif);
    return f;
}

// The same bits in both, NaNs and signed zeros included; an empty vector has no data pointer,
// which memcmp may not be given even for no bytes.
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return std::ranges::equal(std::as_bytes(std::span(a)), std::as_bytes(std::span(b)));
}

std::vector<float> evs(const std::vector<hdr_frame_t>& frames) {
    std::vector<float> v;
    for (const auto& f : frames) v.push_back(f.ev);
    return v;
}

}  // namespace

// The merge options are plain values, copied freely between threads; a stop request travels
// beside them.
static_assert(std::is_trivially_copyable_v<HDRSettings>);

TEST(HdrExposure, RecordsStartAsDocumented) {
    const HDRSettings s;
    EXPECT_TRUE(s.colorDenoise);
    EXPECT_TRUE(s.singleImageToneMapping);
    EXPECT_FALSE(s.alignment || s.ghostReduction || s.chromaticAbberationReduction || s.fullOpen);
    EXPECT_EQ(s.ghostRefImageIdx, 0);
    const hdr_frame_t f;
    EXPECT_EQ(f.ev, 0.f);
    EXPECT_EQ(f.pixelEv, 0.f);
}

TEST(HdrExposure, OrderFromApertureAndShutterTime) {
    // f/8 at 1/100, 1/25 and 1/400 s: -2, 0, +2 with the 1/400 s frame first.
    std::vector<hdr_frame_t> frames{frame(0.2f, {8, 1 / 100.f, 100}), frame(0.6f, {8, 1 / 25.f, 100}),
                                    frame(0.05f, {8, 1 / 400.f, 100})};
    fillEVsAndSort(frames);
    const auto v = evs(frames);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], -2.f, 1e-4);
    EXPECT_NEAR(v[1], 0.f, 1e-4);
    EXPECT_NEAR(v[2], 2.f, 1e-4);
    EXPECT_FLOAT_EQ(frames[0].data->at(0, 0).r, 0.05f);
}

TEST(HdrExposure, BiasesAndFallbacksToThePixels) {
    {  // biases that agree with the pixels stay as they are, unnormalised
        std::vector<hdr_frame_t> f{frame(0.5f, {0, 0, 0, 1}), frame(0.1f, {0, 0, 0, -1}), frame(0.3f, {0, 0, 0, 0})};
        fillEVsAndSort(f);
        const auto v = evs(f);
        EXPECT_NEAR(v[0], -1.f, 1e-6);
        EXPECT_NEAR(v[1], 0.f, 1e-6);
        EXPECT_NEAR(v[2], 1.f, 1e-6);
    }
    {  // a bias that says brighter where the pixels are darker: measured values, normalised
        std::vector<hdr_frame_t> f{frame(0.1f, {0, 0, 0, 2}), frame(0.3f, {0, 0, 0, 0}), frame(0.6f, {0, 0, 0, -2})};
        fillEVsAndSort(f);
        EXPECT_FLOAT_EQ(f[0].data->at(0, 0).r, 0.1f);
        EXPECT_FLOAT_EQ(f[1].ev, 0.f);
        EXPECT_NEAR(f[2].ev - f[0].ev, 2.2f * std::log2(0.6f / 0.1f), 1e-3);
    }
    {  // different ISO speeds: no aperture values, the pixels decide
        std::vector<hdr_frame_t> f{frame(0.2f, {8, 1 / 100.f, 100}), frame(0.6f, {8, 1 / 25.f, 200}),
                                   frame(0.05f, {8, 1 / 400.f, 100})};
        fillEVsAndSort(f);
        EXPECT_FLOAT_EQ(f[0].data->at(0, 0).r, 0.05f);
        EXPECT_FLOAT_EQ(f[1].ev, 0.f);
        EXPECT_NEAR(f[0].ev, 2.2f * std::log2(0.05f / 0.2f), 1e-3);
    }
    {  // one frame keeps its bias, or 0 without one; pixelEv is still measured
        std::vector<hdr_frame_t> one{frame(0.25f, {})};
        fillEVsAndSort(one);
        EXPECT_EQ(one[0].ev, 0.f);
        EXPECT_NEAR(one[0].pixelEv, 2.2f * std::log2(0.25f), 1e-4);
    }
    {  // four frames are made relative to index 1
        std::vector<hdr_frame_t> f{frame(0.1f, {}), frame(0.2f, {}), frame(0.4f, {}), frame(0.8f, {})};
        fillEVsAndSort(f);
        EXPECT_FLOAT_EQ(f[1].ev, 0.f);
        EXPECT_LT(f[0].ev, 0.f);
    }
}

TEST(HdrFusion, WeightsFactorsAndBlackPixels) {
    // Three brackets at -2, 0, +2 of one scene: pixel 0 black in all, pixel 1 mid-grey.
    std::vector<hdr_frame_t> frames(3);
    const float ev[3] = {-2, 0, 2};
    const float grey[3] = {0.3f, 0.5f, 0.8f};  // no bracket near black or clipped
    for (int i = 0; i < 3; ++i) {
        frames[i].ev = ev[i];
        frames[i].data = std::make_shared<ImageData>(Size{2, 1}, RGB{}, ImageDataColorProfileType_KelvraRGB);
        frames[i].data->at(1, 0) = {grey[i], grey[i], grey[i]};
    }
    std::vector<RGB> out(2);
    std::vector<float> weights(2);
    computeFusionDebevec(frames, out.data(), weights.data());
    EXPECT_EQ(out[0], (RGB{0, 0, 0}));
    // Factors 0.25, 1, 4: each bracket's brightness weight is divided by 1, 4 and 16 on the
    // darkest bracket's scale; the response is x^1.7. Two pixels leave no spread for the
    // white point, so the fused value is seen as it is.
    auto c = [](float x) { return std::pow(x, 1.7f); };
    const float expected = (0.3f * c(0.3f) + 0.5f / 4 * c(0.5f) + 0.8f / 16 * c(0.8f)) / (0.3f + 0.5f + 0.8f);
    EXPECT_NEAR(out[1].r, expected, 1e-3f * expected);
    EXPECT_FLOAT_EQ(weights[0], 0.f);  // darkest luma of the brightest bracket
    EXPECT_FLOAT_EQ(weights[1], 1.f);  // its brightest

    // One uniform bracket: lo == hi must not divide by zero.
    std::vector<hdr_frame_t> flat(1);
    flat[0].data = std::make_shared<ImageData>(Size{4, 4}, RGB{0.5f, 0.5f, 0.5f}, ImageDataColorProfileType_KelvraRGB);
    std::vector<RGB> flatOut(16);
    computeFusionDebevec(flat, flatOut.data(), nullptr);
    for (const RGB& p : flatOut) EXPECT_TRUE(std::isfinite(p.r) && p.r <= 2.f);
}

TEST(HdrFusion, OneBracketClampsAtTwoAndIgnoresNaN) {
    // One bracket: the output is the response of the pixel clamped to [0, 2], so 3 and 2 fuse
    // alike and a NaN channel counts as 0.
    std::vector<hdr_frame_t> one(1);
    one[0].data = std::make_shared<ImageData>(Size{4, 1}, RGB{2.f, 2.f, 2.f}, ImageDataColorProfileType_KelvraRGB);
    one[0].data->at(1, 0) = {3.f, 3.f, 3.f};
    one[0].data->at(2, 0) = {0.5f, 0.5f, 0.5f};
    one[0].data->at(3, 0) = {0.5f, NAN, 0.5f};
    std::vector<RGB> out(4);
    computeFusionDebevec(one, out.data(), nullptr);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_LT(out[2].r, out[0].r);
    EXPECT_TRUE(std::isfinite(out[3].g));
    EXPECT_LT(out[3].g, out[2].g);
}

// The fusion takes sixteen or eight (with AVX2) or four neighbouring pixels at a time where a row
// has them and single pixels elsewhere; all roads must give the same bits. The same pixels fused
// as rows and as one column (single pixels only) are compared: rows of 13 (eight, four and one
// with AVX2; else three groups of four and one), 29 (sixteen, eight, four, one) and 35 (two
// sixteens, one pixel), over values that reach every branch: NaN, below 0, above 2, the response
// curve's knee, the clip and dark ramps, equal channels (std::max's ties), zeros and signed
// zeros, black in every bracket. A bracket whose exposure is no usable number leaves a gap in the
// frames the wide roads walk. Frames of developed raws judge their clip against whites of their own.
TEST(HdrFusion, FourPixelsAtATimeGiveTheBitsOfOneAtATime) {
    struct Case {
        int width;
        bool unusableFrame;
        bool ownWhites = false;
    };
    for (const Case cs : {Case{13, false}, Case{29, false}, Case{35, false}, Case{29, true}, Case{35, true, true}}) {
        SCOPED_TRACE("width " + std::to_string(cs.width) + (cs.unusableFrame ? ", an unusable frame" : "") +
                     (cs.ownWhites ? ", whites of their own" : ""));
        const int kW = cs.width;
        constexpr int kH = 40, kFrames = 4;
        std::mt19937 rng(78);
        const float special[] = {NAN,   -0.5f, -0.0f, 0.0f,  0.02f, 0.05f,
                                 0.08f, 0.1f,  0.16f, 0.22f, 0.85f, 0.8500001f,
                                 0.9f,  0.97f, 1.0f,  2.0f,  2.5f,  std::numeric_limits<float>::infinity()};
        std::uniform_real_distribution<float> any(0.0f, 1.1f);
        std::uniform_int_distribution<int> pick(0, int(std::size(special)) * 3);
        std::vector<hdr_frame_t> rows(kFrames), column(kFrames);
        const float ev[kFrames] = {-3, -1, cs.unusableFrame ? 400.0f : 1.0f, 3};
        const float white[kFrames] = {0.68f, 0.79f, 0.85f, 0.9f};
        for (int j = 0; j < kFrames; ++j) {
            rows[j].ev = column[j].ev = ev[j];
            if (cs.ownWhites) rows[j].white = column[j].white = white[j];
            rows[j].data = std::make_shared<ImageData>(Size{kW, kH}, ImageDataColorProfileType_KelvraRGB);
            column[j].data = std::make_shared<ImageData>(Size{1, kW * kH}, ImageDataColorProfileType_KelvraRGB);
            for (int i = 0; i < kW * kH; ++i) {
                auto value = [&] {
                    const int k = pick(rng);
                    return k < int(std::size(special)) ? special[k] : any(rng);
                };
                RGB v{value(), value(), value()};
                if (i % 7 == 0) v.g = v.r;                // ties for std::max
                if (i % 11 == 0) v = {0.0f, 0.0f, 0.0f};  // black here ...
                rows[j].data->data()[i] = column[j].data->data()[i] = v;
            }
        }
        for (int i = 0; i < kW * kH; i += 17)
            for (int j = 0; j < kFrames; ++j)
                rows[j].data->data()[i] = column[j].data->data()[i] = {};  // ... in every bracket
        std::vector<RGB> outRows(kW * kH), outColumn(kW * kH);
        std::vector<float> weightsRows(kW * kH), weightsColumn(kW * kH);
        computeFusionDebevec(rows, outRows.data(), weightsRows.data());
        computeFusionDebevec(column, outColumn.data(), weightsColumn.data());
        EXPECT_EQ(std::memcmp(outRows.data(), outColumn.data(), outRows.size() * sizeof(RGB)), 0);
        EXPECT_EQ(std::memcmp(weightsRows.data(), weightsColumn.data(), weightsRows.size() * sizeof(float)), 0);
        size_t finite = 0;
        for (const RGB& p : outRows) finite += std::isfinite(p.r) && p.r > 0.0f;
        EXPECT_GT(finite, outRows.size() / 2);  // the comparison is over real values, not all zeros
    }
}

TEST(HdrFusion, StretchTakenByTheDetailsGivesTheBitsOfTheStretchedFusion) {
    // The fusion left unstretched, its stretch taken by the details as they read each row,
    // against the fusion stretched in its own pass and then the details: the same bits. 1100
    // rows make three strips, whose margins read rows already done and rows still unstretched;
    // 37 columns end the eight-lane loops with a tail. Values below 0, above the white point,
    // NaN and infinities included.
    const int w = 37, h = 1100;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> any(0.02f, 1.05f);
    const float odd[] = {NAN, -0.4f, 2.5f, std::numeric_limits<float>::infinity(), 0.0f};
    std::vector<hdr_frame_t> frames(3);
    const float ev[3] = {-2, 0, 2};
    for (int j = 0; j < 3; ++j) {
        frames[j].ev = ev[j];
        frames[j].data = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
        RGB* px = frames[j].data->data();
        for (int i = 0; i < w * h; ++i) {
            const float v = any(rng) * (0.6f + 0.2f * float(j)) * (0.5f + 0.5f * float((i / w / 7) % 2));
            px[i] = {v * 1.1f, v, v * 0.8f};
            if (i % 101 == 0) px[i].g = odd[(i / 101) % std::size(odd)];
        }
    }
    std::vector<RGB> stretched(size_t(w) * h), deferred(stretched.size());
    std::vector<float> weightsA(stretched.size()), weightsB(stretched.size());
    computeFusionDebevec(frames, stretched.data(), weightsA.data());
    const std::optional<FusionStretch> stretch = computeFusionUnstretched(frames, deferred.data(), weightsB.data());
    ASSERT_TRUE(stretch.has_value());
    EXPECT_GT(stretch->low, 0.0f);  // a stretch that moves every value
    std::vector<RGB> unstretched = deferred;
    applyDetails(stretched.data(), w, h);
    applyDetails(deferred.data(), w, h, &*stretch);
    EXPECT_EQ(std::memcmp(stretched.data(), deferred.data(), stretched.size() * sizeof(RGB)), 0);
    EXPECT_EQ(std::memcmp(weightsA.data(), weightsB.data(), weightsA.size() * sizeof(float)), 0);
    applyDetails(unstretched.data(), w, h);
    EXPECT_NE(std::memcmp(unstretched.data(), deferred.data(), unstretched.size() * sizeof(RGB)), 0);

    // Brackets of two sizes fuse to nothing and leave the picture as it was.
    frames[1].data = std::make_shared<ImageData>(Size{w, h - 1}, ImageDataColorProfileType_KelvraRGB);
    std::vector<RGB> untouched(stretched.size(), RGB{0.5f, 0.25f, 3.0f});
    EXPECT_FALSE(computeFusionUnstretched(frames, untouched.data(), nullptr).has_value());
    for (const RGB& p : untouched) ASSERT_EQ(p, (RGB{0.5f, 0.25f, 3.0f}));
}

TEST(HdrFusion, WeightsTakeTheRangeTheOrderingFoundOnTheBrightestCodes) {
    // Brackets in codes measured by the ordering: the weights brought to [0, 1] as they are
    // written, with the bits of the pass over them after the fusion (the range unknown), and a
    // range found on other codes, or on codes a step then edits, left alone.
    const std::shared_ptr<const EightBitToFloatTransform> toWorking = vxtest::sRGBCodesToWorking();
    ASSERT_TRUE(toWorking);
    const Size size(203, 61);  // eight-lane groups and a tail
    const size_t n = size_t(size.width) * size_t(size.height);
    std::mt19937 rng(3);
    std::vector<hdr_frame_t> frames(3);
    for (int j = 0; j < 3; ++j) {
        auto codes = std::make_shared<_ImageData<PixelRGB_8>>(size, ImageDataColorProfileType_KelvraRGB);
        for (size_t i = 0; i < n; ++i) {
            const int v = std::min(255, int(i % 97) + 60 * j + int(rng() % 40));
            codes->data()[i] = {uint8_t(v), uint8_t(v * 3 / 4), uint8_t(255 - v)};
        }
        frames[j].codes = std::make_shared<const EightBitPicture>(EightBitPicture{codes, toWorking});
    }
    getEVsFromImagePixels(frames);
    const hdr_frame_t::CodesLuma found = frames[2].codesLuma;
    ASSERT_EQ(found.of.lock(), frames[2].codes);
    ASSERT_LT(found.low, found.high);
    for (int j = 0; j < 3; ++j) frames[j].ev = float(2 * j - 2);

    const auto fused = [&](std::vector<RGB>& out, std::vector<float>& weights) {
        out.assign(n, RGB{});
        weights.assign(n, 0.0f);
        return computeFusionUnstretched(frames, out.data(), weights.data());
    };
    std::vector<RGB> out, expectedOut;
    std::vector<float> weights, expectedWeights;
    frames[2].codesLuma = {};
    const auto expected = fused(expectedOut, expectedWeights);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(*std::min_element(expectedWeights.begin(), expectedWeights.end()), 0.0f);
    EXPECT_EQ(*std::max_element(expectedWeights.begin(), expectedWeights.end()), 1.0f);

    frames[2].codesLuma = found;
    const auto got = fused(out, weights);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->low, expected->low);
    EXPECT_EQ(got->range, expected->range);
    EXPECT_EQ(std::memcmp(out.data(), expectedOut.data(), n * sizeof(RGB)), 0);
    EXPECT_EQ(std::memcmp(weights.data(), expectedWeights.data(), n * sizeof(float)), 0);

    // A range the fusion takes as it is: twice as wide, half the weights.
    frames[2].codesLuma = {frames[2].codes, 0.0f, 2.0f};
    fused(out, weights);
    EXPECT_FLOAT_EQ(*std::max_element(weights.begin(), weights.end()), 0.5f * found.high);
    // Ranges that do not belong to what the fusion reads: the pass over the weights again.
    struct Unchanged final : FrameRowEdit {
        void edit(int, RGB*) const override {}
    };
    const auto other = std::make_shared<const EightBitPicture>(*frames[2].codes);
    for (const bool edited : {false, true}) {
        frames[2].codesLuma = {edited ? frames[2].codes : other, 0.0f, 2.0f};
        if (edited) frames[2].edit = std::make_shared<Unchanged>();
        fused(out, weights);
        EXPECT_EQ(std::memcmp(weights.data(), expectedWeights.data(), n * sizeof(float)), 0) << edited;
    }
}

TEST(HdrFusion, RobustBlackAndWhitePoint) {
    // Many pixels of one grey level in bin b: low = (b - 1) * step, high = b * step.
    std::vector<float> px(3 * 50, 0.5f);
    const auto [lo, hi] = min_max_value_filtered_rgb(px.data(), 10, 5, 0.9999);
    const int b = int(0.5f * 32767.5f);
    EXPECT_FLOAT_EQ(lo, (b - 1) * 3.0518044e-05f);
    EXPECT_FLOAT_EQ(hi, b * 3.0518044e-05f);
    float single[3] = {0.3f, 0.2f, 0.1f};
    EXPECT_EQ(min_max_value_filtered_rgb(single, 1, 1, 0.9999), (std::pair<float, float>{0.f, 0.f}));
}

TEST(HdrFusion, LevelsFromCountsMadeElsewhereAreTheLevelsOfTheValues) {
    // Counts of the bins add() finds, added from outside as the fusion's threads add theirs (only
    // up to the highest bin counted), against the values added one by one: the same levels, for
    // values at the ends of the range (NaN, negatives, above 2), spread over it, and all in one bin.
    const float odd[] = {NAN, -1.0f, 0.0f, 1e-6f, 1.9999f, 2.0f, 7.0f, std::numeric_limits<float>::infinity()};
    std::mt19937 rng(9);
    for (const int spread : {0, 1, 2}) {
        SCOPED_TRACE("values " + std::to_string(spread));
        std::uniform_real_distribution<float> any(0.0f, spread == 1 ? 1.2f : 0.3f);
        RobustLevelsHistogram one, counted;
        std::vector<uint32_t> counts(RobustLevelsHistogram::kBins + 10, 0);
        size_t top = 0, n = 0;
        for (int i = 0; i < 200000; ++i, ++n) {
            const float v = spread == 2 ? 0.25f : i % 50 == 0 ? odd[(i / 50) % std::size(odd)] : any(rng);
            one.add(v);
            const float scaled = v * RobustLevelsHistogram::kBinScale;
            const size_t bin = !(scaled > 0.0f) ? 0
                               : scaled >= float(RobustLevelsHistogram::kBins) ? size_t(RobustLevelsHistogram::kBins - 1)
                                                                                : size_t(scaled);
            ++counts[bin];
            top = std::max(top, bin);
        }
        counted.add(counts.data(), top + 1);
        for (const double kept : {0.5, 0.9999, 1.0})
            EXPECT_EQ(counted.levels(n, kept), one.levels(n, kept)) << kept;
        // More bins than the histogram has are read only as far as it has.
        RobustLevelsHistogram all;
        all.add(counts.data(), counts.size());
        EXPECT_EQ(all.levels(n, 0.9999), one.levels(n, 0.9999));
    }
}

TEST(HdrCompression, RescaleToLuminanceAndTheNoOpCases) {
    const RGB p = rescaleToLuminance(0.95f, 0.9f, 0.88f, 0.93f);  // both above 0.85: shift only
    const float y = 0.299f * 0.95f + 0.587f * 0.9f + 0.114f * 0.88f;
    EXPECT_NEAR(p.r - 0.95f, 0.93f - y, 1e-5);
    EXPECT_NEAR(p.g - 0.9f, 0.93f - y, 1e-5);

    // Compression and details keep a black picture black and finite.
    ImageData img({64, 48}, RGB{0, 0, 0}, ImageDataColorProfileType_KelvraRGB);
    HDRCompressionEffect(img.data(), nullptr, 64, 48, -50.f, 1.f, 64 / 1024.f);
    applyDetails(img.data(), 64, 48);
    for (int i = 0; i < 64 * 48; ++i) ASSERT_TRUE(std::isfinite(img.data()[i].r));

    // Pictures narrower than the compression's cells, with a bright pixel on dark, stay finite.
    for (const Size size : {Size{1, 1}, Size{3, 2}, Size{2, 9}, Size{7, 5}}) {
        ImageData small(size, RGB{0.01f, 0.01f, 0.01f}, ImageDataColorProfileType_KelvraRGB);
        small.at(0, 0) = {1, 1, 1};
        HDRCompressionEffect(small.data(), nullptr, size.width, size.height, -50.f, 1.f, size.width / 1024.f);
        for (int i = 0; i < size.width * size.height; ++i)
            ASSERT_TRUE(std::isfinite(small.data()[i].g)) << size.width << " x " << size.height;
    }
}

TEST(HdrCompression, LiftsShadowsAndKeepsOrder) {
    // A left-to-right ramp: compression lifts the dark end and keeps it monotonic.
    const int w = 256, h = 32;
    ImageData img({w, h}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = 0.02f + 0.9f * x / (w - 1);
            img.at(x, y) = {v, v, v};
        }
    const float darkBefore = img.at(5, 16).r;
    HDRCompressionEffect(img.data(), nullptr, w, h, -50.f, 1.f, w / 1024.f);
    EXPECT_GT(img.at(5, 16).r, darkBefore);
    EXPECT_LT(img.at(20, 16).r, img.at(200, 16).r);
}

TEST(HdrDeghosting, MovingPatchIsTakenFromTheReference) {
    const Size size{160, 120};
    std::vector<hdr_frame_t> frames(3);
    const float level[3] = {0.1f, 0.3f, 0.6f};
    for (int i = 0; i < 3; ++i)
        frames[i].data = std::make_shared<ImageData>(size, RGB{level[i], level[i], level[i]}, ImageDataColorProfileType_KelvraRGB);
    // A bright patch walks through frame 2 only.
    frames[2].data->fillRect({0.05f, 0.05f, 0.05f}, {100, 40, 20, 20});
    const RGB reference = frames[1].data->at(50, 50);
    processDeghosting(frames, 0, 1);
    EXPECT_EQ(frames[1].data->at(50, 50), reference);           // the reference never changes
    EXPECT_NEAR(frames[2].data->at(110, 50).r, 0.6f, 0.08f);     // the ghost is replaced
    EXPECT_NEAR(frames[2].data->at(10, 10).r, 0.6f, 1e-4f);      // far away nothing moves

    // A reference index past the list is clamped to the last frame, not read out of bounds: the
    // last frame stays as it was and the other one is still a picture of finite values.
    std::vector<hdr_frame_t> two(2);
    for (int i = 0; i < 2; ++i) two[i].data = std::make_shared<ImageData>(*frames[i].data);
    two[0].data->fillRect({0.9f, 0.9f, 0.9f}, {100, 40, 20, 20});
    const ImageData last = *two[1].data;
    processDeghosting(two, 2, 7);
    ASSERT_EQ(two[1].data->size(), size);
    EXPECT_EQ(std::memcmp(two[1].data->data(), last.data(), size_t(last.area()) * sizeof(RGB)), 0);
    ASSERT_EQ(two[0].data->size(), size);
    EXPECT_NEAR(two[0].data->at(110, 50).r, 0.1f, 0.08f);  // its ghost is taken from the last frame
    for (int64_t i = 0; i < two[0].data->area(); ++i) {
        const RGB& p = two[0].data->data()[i];
        ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << i;
    }
}

TEST(HdrSingleImage, NoiseAmountAndAutoTone) {
    EXPECT_EQ(getNoiseAmount(8, 6400), 1.f);
    EXPECT_EQ(getNoiseAmount(16, 100), 0.f);
    EXPECT_EQ(getNoiseAmount(16, 1e6f), 1.f);
    EXPECT_NEAR(getNoiseAmount(14, 25700), 0.75f, 1e-4);

    auto img = std::make_shared<ImageData>(Size{64, 64}, RGB{0.3f, 1.5f, 0.6f}, ImageDataColorProfileType_KelvraRGB);
    applyAutoParams(img, 0.f, -0.5f);  // identity curves
    EXPECT_NEAR(img->at(3, 3).r, 0.3f, 1e-3);
    EXPECT_FLOAT_EQ(img->at(3, 3).g, 1.5f);  // above 1 passes unchanged

    auto ramp = std::make_shared<ImageData>(Size{300, 200}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) ramp->at(x, y) = {x / 300.f, 0.5f * x / 300.f, y / 400.f};
    auto same = std::make_shared<const ImageData>(*ramp);
    const auto [b, c] = estimateBrightnessContrast(same, same);
    EXPECT_GE(b, -0.75f);
    EXPECT_LE(b, 0.f);
    EXPECT_GE(c, 0.f);
    EXPECT_LE(c, 0.75f);
    EXPECT_NEAR(b, -0.006f, 0.006f);
    EXPECT_NEAR(c, 0.006f, 0.006f);
}

TEST(HdrExposure, FramesOfAnotherSizeAreMeasuredOverTheirOwnPixels) {
    // Thumbnails of one set may differ in size: the larger frame is dark above and bright
    // below, with the same mean as the uniform first frame.
    std::vector<hdr_frame_t> f{frame(0.5f, {}), frame(0.1f, {}, {32, 24})};
    f[1].data->fillRect({0.9f, 0.9f, 0.9f}, {0, 12, 32, 12});
    getEVsFromImagePixels(f);
    EXPECT_NEAR(f[1].pixelEv, f[0].pixelEv, 1e-5);
}

TEST(HdrExposure, AFrameHeldInCodesMeasuresAsItsFloats) {
    // The codes are counted by colour rather than converted pixel by pixel: every colour must
    // come back as itself and count as often as it occurs. Random codes touch colours all over
    // the cube; the photo-like frame repeats a few hundred colours with a black border; the
    // two-colour frame has exactly 65,536 pixels of a dark colour above 88,064 of a bright one,
    // counts past what 16 bits hold.
    const std::shared_ptr<const EightBitToFloatTransform> toWorking = vxtest::sRGBCodesToWorking();
    ASSERT_TRUE(toWorking);
    std::mt19937 rng(11);
    auto randomCodes = [&](PixelRGB_8& p, int, int) { p = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}; };
    auto photoLike = [&](PixelRGB_8& p, int x, int y) {
        const bool border = x < 8 || y < 8;
        const uint8_t v = uint8_t(40 + (x / 7 + y / 5) % 180);
        p = border ? PixelRGB_8{0, 0, 0} : PixelRGB_8{v, uint8_t(v / 2 + 20), uint8_t(255 - v)};
    };
    auto twoColours = [&](PixelRGB_8& p, int, int y) {
        p = y < 128 ? PixelRGB_8{20, 30, 25} : PixelRGB_8{230, 240, 250};
    };
    for (int pattern = 0; pattern < 3; ++pattern) {
        const Size size = pattern == 0 ? Size(1031, 777) : pattern == 1 ? Size(640, 480) : Size(512, 300);
        auto codes = std::make_shared<_ImageData<PixelRGB_8>>(size, ImageDataColorProfileType_KelvraRGB);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                if (pattern == 0) randomCodes(codes->row(y)[x], x, y);
                else if (pattern == 1) photoLike(codes->row(y)[x], x, y);
                else twoColours(codes->row(y)[x], x, y);
            }
        std::vector<hdr_frame_t> frames(2);
        frames[0].codes = std::make_shared<const EightBitPicture>(EightBitPicture{codes, toWorking});
        frames[1].data = frames[0].codes->toFloat();
        getEVsFromImagePixels(frames);
        EXPECT_NEAR(frames[0].pixelEv, frames[1].pixelEv, 1e-6f) << "pattern " << pattern;
        EXPECT_TRUE(std::isfinite(frames[0].pixelEv));
    }
}

TEST(HdrExposure, ColourCountsGiveThePlainCountsLevelBitForBit) {
    // Frames held in codes against a plain count of every colour, summed in the counts' order
    // (by 8 x 8 x 8 cubes): the same level to the bit. One call measures frames of different
    // colours and sizes, on one thread (each frame counts where the one before counted) and on
    // all; the sizes leave blocks of eight and of 64 pixels unfilled, down to a single pixel.
    const std::shared_ptr<const EightBitToFloatTransform> toWorking = vxtest::sRGBCodesToWorking();
    ASSERT_TRUE(toWorking);
    std::vector<uint32_t> counts(size_t(1) << 24);
    const auto plainLevel = [&](const _ImageData<PixelRGB_8>& codes) {
        const size_t n = size_t(codes.width()) * size_t(codes.height());
        for (size_t i = 0; i < n; ++i) {
            const PixelRGB_8 p = codes.data()[i];
            ++counts[size_t((p.r >> 3) | (p.g >> 3) << 5 | (p.b >> 3) << 10) << 9 | (p.r & 7) | (p.g & 7) << 3 |
                     (p.b & 7) << 6];
        }
        std::vector<PixelRGB_8> colours;
        std::vector<uint32_t> times;
        for (size_t k = 0; k < counts.size(); ++k)
            if (counts[k]) {
                const size_t cube = k >> 9, in = k & 511;
                colours.push_back({uint8_t((cube & 31) << 3 | (in & 7)), uint8_t((cube >> 5 & 31) << 3 | (in >> 3 & 7)),
                                   uint8_t((cube >> 10) << 3 | in >> 6)});
                times.push_back(counts[k]);
                counts[k] = 0;
            }
        std::vector<RGB> floats(colours.size());
        toWorking->applyHere(&colours[0].r, &floats[0].r, colours.size());
        double sum = 0;
        for (size_t k = 0; k < floats.size(); ++k) sum += double(times[k]) * double(luma(floats[k]));
        const double mean = std::max(sum / double(n), 1.0 / 65535.0);
        return std::log2(float(std::pow(mean, 2.2)));
    };
    std::mt19937 rng(5);
    struct Pattern {
        Size size;
        // 0 random codes, 1 smooth ramps, 2 one colour, 3 a few colours at random, 4 two colours
        // of one cube with 2 x 65536 and 65535 pixels (a 16-bit count wraps to 0 twice and not at
        // all) and one pixel of a third
        int kind;
    };
    const Pattern patterns[] = {{{517, 389}, 0}, {{640, 480}, 1}, {{300, 260}, 2}, {{13, 7}, 3}, {{1, 1}, 0},
                                {{3, 3}, 1},      {{67, 1}, 3},    {{500, 333}, 3}, {{9, 9}, 2}, {{512, 384}, 4}};
    std::vector<hdr_frame_t> frames;
    std::vector<float> expected;
    for (const Pattern& pattern : patterns) {
        auto codes = std::make_shared<_ImageData<PixelRGB_8>>(pattern.size, ImageDataColorProfileType_KelvraRGB);
        const uint8_t one = uint8_t(rng());
        for (int y = 0; y < pattern.size.height; ++y)
            for (int x = 0; x < pattern.size.width; ++x) {
                PixelRGB_8& p = codes->row(y)[x];
                if (pattern.kind == 0) p = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
                else if (pattern.kind == 1) p = {uint8_t(x), uint8_t(y), uint8_t(x + y)};
                else if (pattern.kind == 2) p = {one, uint8_t(one / 3), uint8_t(255 - one)};
                else if (pattern.kind == 4) {
                    const int i = y * pattern.size.width + x;
                    p = i < 2 * 65536 ? PixelRGB_8{8, 8, 8} : i < 3 * 65536 - 1 ? PixelRGB_8{9, 8, 8} : PixelRGB_8{200, 100, 50};
                } else p = {uint8_t(rng() % 4 * 60), uint8_t(rng() % 3 * 100), uint8_t(rng() % 2 * 200)};
            }
        expected.push_back(plainLevel(*codes));
        frames.emplace_back().codes = std::make_shared<const EightBitPicture>(EightBitPicture{codes, toWorking});
    }
    // The tables are made of memory the process let go of where it has some (the reserve's kept
    // blocks): here blocks that held other bytes, which the counts must not start from.
    for (const bool onKept : {false, true}) {
        for (const int threads : {1, 0}) {
            blocks::Reserve& reserve = blocks::reserve();
            reserve.release();
            if (onKept) {
                constexpr size_t kBlock = size_t(10) << 20;  // two make a table (16 MB)
                void* held[2] = {reserve.map(kBlock, false), reserve.map(kBlock, false)};
                for (void* h : held) std::memset(h, 0xA5, kBlock);
                for (void* h : held) reserve.unmap(h, kBlock);
            }
            const uint64_t joined = reserve.counts().joinedMappings;
            std::vector<hdr_frame_t> measured = frames;
            if (threads == 1) tbb::task_arena(1).execute([&] { getEVsFromImagePixels(measured); });
            else getEVsFromImagePixels(measured);
            SCOPED_TRACE(testing::Message() << "threads " << threads << ", on kept memory " << onKept);
            if (onKept) {
                EXPECT_GT(reserve.counts().joinedMappings, joined) << "no table was made of kept memory";
            }
            EXPECT_EQ(reserve.counts().live, 0u) << "a table was not given back";
            for (size_t i = 0; i < measured.size(); ++i) EXPECT_EQ(measured[i].pixelEv, expected[i]) << "frame " << i;
            reserve.release();
        }
    }
}

TEST(HdrCompression, RescaleToLuminanceBranches) {
    // Each side of the luminance ratio is capped at 0.85; above 1 the gain is held back for
    // saturated colours. Expected values worked out in double precision.
    struct Case {
        RGB in;
        float d;
        RGB expected;
    };
    const Case cases[] = {
        {{0.95f, 0.9f, 0.88f}, 0.93f, {0.967330f, 0.917330f, 0.897330f}},  // both above 0.85: shift only
        {{0.4f, 0.2f, 0.1f}, 0.1f, {0.161036f, 0.080514f, 0.040252f}},      // both below: ratio 0.4026
        {{1.0f, 0.9f, 0.8f}, 0.5f, {0.547942f, 0.489118f, 0.430293f}},      // Y above the knee, d below
        {{0.7f, 0.5f, 0.2f}, 0.9f, {1.124033f, 0.867114f, 0.481737f}},      // d above, Y below: held back
        {{0.9f, 0.3f, 0.1f}, 0.95f, {1.397695f, 0.791883f, 0.589946f}},
        {{0.3f, 0.3f, 0.3f}, 0.95f, {0.95f, 0.95f, 0.95f}},                 // grey goes to d
    };
    for (const Case& c : cases) {
        const RGB p = rescaleToLuminance(c.in.r, c.in.g, c.in.b, c.d);
        EXPECT_NEAR(p.r, c.expected.r, 2e-5) << c.in.r << " " << c.d;
        EXPECT_NEAR(p.g, c.expected.g, 2e-5) << c.in.r << " " << c.d;
        EXPECT_NEAR(p.b, c.expected.b, 2e-5) << c.in.r << " " << c.d;
    }
}

TEST(HdrCompression, CompressionPassInLanesGivesTheOnePixelValuesBitForBit) {
    // Runs of pixels whose smoothed luminance is off (at or under FLT_MIN, NaN) in whole groups
    // and in single lanes, smoothings above the curve's knee, the rescale's branches and the odd
    // values, over lengths that end in each of the loops' tails; a pass before the last and the
    // last.
    const float special[] = {0.0f, -0.0f, 0.85f, 0.8499999f, 1.0f, 1.7f, -0.3f, 1e-6f, 7e-39f,
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> colour(-0.1f, 1.4f), smooth(0.0f, 1.2f);
    std::uniform_int_distribution<int> pick(0, 99);
    for (const size_t n : {size_t(0), size_t(5), size_t(8), size_t(16), size_t(29), size_t(1000), size_t(4093)}) {
        std::vector<RGB> pixels(n);
        std::vector<float> L(n), K(n), Ls(n);
        for (size_t i = 0; i < n; ++i) {
            const int kind = pick(rng);
            auto value = [&] { return kind < 6 ? special[size_t(pick(rng)) % std::size(special)] : colour(rng); };
            pixels[i] = {value(), value(), value()};
            const RGB& p = pixels[i];
            L[i] = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
            const float cr = p.r - L[i], cg = p.g - L[i], cb = p.b - L[i];
            K[i] = std::sqrt(cr * cr + cg * cg + cb * cb);
            const bool offRun = (i / 16) % 5 == 3;  // a whole group of sixteen off
            Ls[i] = offRun || kind < 4 ? (kind % 2 ? FLT_MIN : 0.0f) : kind < 8 ? special[size_t(kind)] : smooth(rng);
        }
        // A pass before the last moves the luminance and spread.
        std::vector<float> wideL = L, plainL = L, wideK = K, plainK = K;
        compressionPass(wideL.data(), wideK.data(), Ls.data(), n, nullptr, true);
        compressionPass(plainL.data(), plainK.data(), Ls.data(), n, nullptr, false);
        EXPECT_TRUE(sameBits(wideL, plainL)) << n;
        EXPECT_TRUE(sameBits(wideK, plainK)) << n;
        size_t moved = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!(Ls[i] > FLT_MIN)) {
                EXPECT_EQ(std::memcmp(&plainL[i], &L[i], sizeof(float)), 0) << i;
                EXPECT_EQ(std::memcmp(&plainK[i], &K[i], sizeof(float)), 0) << i;
            } else {
                moved += std::memcmp(&plainL[i], &L[i], sizeof(float)) != 0;
            }
        }
        if (n >= 1000) {
            EXPECT_GT(moved, n / 2) << n;
        }
        // The last gives the pixels their colour.
        std::vector<RGB> wide = pixels, plain = pixels;
        compressionPass(L.data(), K.data(), Ls.data(), n, wide.data(), true);
        compressionPass(L.data(), K.data(), Ls.data(), n, plain.data(), false);
        EXPECT_TRUE(sameBits(wide, plain)) << n;
    }
}

// The passes carry a pixel as its luminance and spread; the last pass's pixel is the one the
// rescale itself gives, to rounding, on every branch of the rescale.
TEST(HdrCompression, TheLastPassGivesThePixelTheRescaleGives) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> channel(0.0f, 1.2f), smooth(0.05f, 1.0f);
    size_t far = 0, count = 0;
    for (int i = 0; i < 4000; ++i) {
        RGB p{channel(rng), channel(rng), channel(rng)};
        float L = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
        const float cr = p.r - L, cg = p.g - L, cb = p.b - L;
        float K = std::sqrt(cr * cr + cg * cg + cb * cb);
        const float Ls = smooth(rng);
        // Where the pass moves the pixel to, from the plain pass before the last.
        float d = L, spread = K;
        compressionPass(&d, &spread, &Ls, 1, nullptr, false);
        RGB last = p;
        compressionPass(&L, &K, &Ls, 1, &last, true);
        RGB expected = rescaleToLuminance(p.r, p.g, p.b, d);
        expected = {std::max(expected.r, 0.0f), std::max(expected.g, 0.0f), std::max(expected.b, 0.0f)};
        const float off = std::max({std::abs(last.r - expected.r), std::abs(last.g - expected.g), std::abs(last.b - expected.b)});
        far += off > 2e-5f * std::max(1.0f, d);
        ++count;
    }
    EXPECT_EQ(far, 0u) << "of " << count;
}

// A pixel of a real drone merge: red with blue a hair above green, so its hue is a few
// millionths under 360. Its move toward the brightest bracket came out black (one pixel of the
// merge); it keeps its colour, four at a time as one at a time.
TEST(HdrCompression, HighlightMoveOfAHueJustUnder360KeepsTheColour) {
    const RGB drone{0.450269908f, 0.384584665f, 0.384584695f};
    const RGB others[] = {{0.9f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}, {0.2f, 0.5f, 0.9f}, {0.7f, 0.1f, 0.6999999f},
                          {0.5f, 0.4f, 0.4000001f}, {1.2f, 0.9f, 0.95f}};
    std::vector<RGB> pixels;
    for (int i = 0; i < 13; ++i) pixels.push_back(i % 3 == 1 ? drone : others[size_t(i) % std::size(others)]);
    std::vector<float> weights(pixels.size(), 0.44f), pulls(pixels.size());
    for (size_t i = 0; i < pulls.size(); ++i) pulls[i] = 0.2f + 0.05f * float(i);
    std::vector<RGB> four = pixels, one = pixels;
    moveTowardBrightest(four.data(), weights.data(), pulls.data(), four.size());
    for (size_t i = 0; i < one.size(); ++i) moveTowardBrightest(&one[i], &weights[i], &pulls[i], 1);
    EXPECT_EQ(std::memcmp(four.data(), one.data(), four.size() * sizeof(RGB)), 0);
    for (size_t i = 1; i < four.size(); i += 3) {
        // The value moves from 0.45 toward 0.44; the colour stays a pale red.
        EXPECT_GT(four[i].r, 0.44f) << i;
        EXPECT_LT(four[i].r, 0.451f) << i;
        EXPECT_GT(four[i].g, 0.3f) << i;
        EXPECT_NEAR(four[i].g, four[i].b, 1e-4f) << i;
    }
}

TEST(HdrCompression, RadiusScheduleOfTheSevenPasses) {
    const float Z = 2.0f;  // a 2048-pixel-wide picture
    struct Case {
        float setting, first, last;
    };
    const Case cases[] = {
        {-100.f, 23.04f * Z * 6.5f, 23.04f * Z * 6.5f},  // the full radius in every pass
        {100.f, 0.f, 23.04f * Z * 0.7f},                  // from 0 up
        {-50.f, 0.75f * 23.04f * Z * 4.81f, 23.04f * Z * 4.81f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HDRCompressionPassRadius(c.setting, Z, 0), c.first, 1e-3f) << c.setting;
        EXPECT_NEAR(HDRCompressionPassRadius(c.setting, Z, 6), c.last, 1e-3f) << c.setting;
        for (int i = 1; i < 7; ++i)
            EXPECT_GE(HDRCompressionPassRadius(c.setting, Z, i), HDRCompressionPassRadius(c.setting, Z, i - 1));
    }
}

TEST(HdrCompression, DetailsInStripsMatchOnePassAwayFromTheSeams) {
    // 1100 rows make three strips (512, 512, 76); bands three rows high show any row written
    // back from the wrong place in its strip (an error near 0.3). The bilateral grid sizes its
    // cells from the strip's height, so strips and one pass differ by about 0.01 anyway.
    const int w = 512, h = 1100;
    ImageData img({w, h}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = 0.2f + 0.3f * float((y / 3) % 2) + 0.2f * float((x / 5) % 2) + 0.0004f * float(y % 97);
            img.at(x, y) = {v * 1.3f, v, v * 0.7f};
        }
    ImageData whole(img), input(img);
    _applyDetails(input.data(), whole.data(), w, h, float(w) * 0.00013779529f);
    applyDetails(img.data(), w, h);
    float worst = 0;
    for (int y = 0; y < h; ++y) {
        if (std::abs(y - 512) < 40 || std::abs(y - 1024) < 40) continue;  // the edge mask reaches past the margin
        for (int x = 0; x < w; ++x) worst = std::max(worst, std::abs(img.at(x, y).g - whole.at(x, y).g));
    }
    EXPECT_LT(worst, 0.05f);
}

TEST(HdrCompression, DetailsWithoutTheirGridKeepThePictureAndSaySo) {
    // A refused grid leaves the base at the luminance itself: no detail to raise, so a picture
    // within [0, 1] keeps every value, its negative channels going to 0 as the clip takes them.
    const int w = 40, h = 30;
    ImageData img({w, h}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at(x, y) = {0.1f + 0.02f * float(x % 7), 0.3f + 0.01f * float(y % 5), 0.5f};
    img.at(3, 4) = {-0.2f, 0.4f, 0.6f};
    const ImageData before(img);
    dt_bilateral_set_allocator([](size_t, size_t) -> void* { return nullptr; });
    struct Restore {
        ~Restore() { dt_bilateral_set_allocator(nullptr); }
    } restore;
    const std::string err = vxtest::stderrOf([&] { applyDetails(img.data(), w, h); });
    EXPECT_NE(err.find("Can't allocate the bilateral grid"), std::string::npos) << err;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGB a = before.at(x, y), b = img.at(x, y);
            ASSERT_EQ(b.r, std::max(a.r, 0.0f)) << x << "," << y;
            ASSERT_EQ(b.g, a.g) << x << "," << y;
            ASSERT_EQ(b.b, a.b) << x << "," << y;
        }
}

TEST(HdrSingleImage, FinishingPassesAgainstThePhoto) {
    struct Case {
        RGB photo, merged;
        float noise;
        RGB expected;
    };
    const Case cases[] = {
        // grey on grey keeps the merged value, scaled by 0.75 + 0.25 V; no pull-back at noise 0
        {{0.5f, 0.5f, 0.5f}, {0.8f, 0.8f, 0.8f}, 0.f, {0.7f, 0.7f, 0.7f}},
        // a fully saturated photo pixel replaces the merged one before the scaling
        {{1.f, 0.f, 0.f}, {0.3f, 0.4f, 0.5f}, 0.f, {1.f, 0.f, 0.f}},
        // noise 1: at least a quarter of the way back to the photo
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1.f, {0.453125f, 0.453125f, 0.453125f}},
    };
    for (const Case& c : cases) {
        auto photo = std::make_shared<const ImageData>(Size{2, 2}, c.photo, ImageDataColorProfileType_KelvraRGB);
        auto merged = std::make_shared<ImageData>(Size{2, 2}, c.merged, ImageDataColorProfileType_KelvraRGB);
        postProcessSingleHDR(photo, merged, c.noise);
        EXPECT_NEAR(merged->at(1, 1).r, c.expected.r, 1e-5);
        EXPECT_NEAR(merged->at(1, 1).g, c.expected.g, 1e-5);
        EXPECT_NEAR(merged->at(1, 1).b, c.expected.b, 1e-5);
    }
}

TEST(HdrSingleImage, ColorRecoveryFromOneFrameAndFromNone) {
    auto image = std::make_shared<ImageData>(Size{3, 2}, RGB{0.2f, 0.4f, 0.3f}, ImageDataColorProfileType_KelvraRGB);
    const float Y = 0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.3f;
    std::vector<hdr_frame_t> frames(1);
    frames[0].data = std::make_shared<ImageData>(Size{3, 2}, RGB{0.6f, 0.3f, 0.1f}, ImageDataColorProfileType_KelvraRGB);
    colorRecovery(image, frames);
    // The frame's chroma, moved to the image's luminance.
    const RGB expected = rescaleToLuminance(0.6f, 0.3f, 0.1f, Y);
    const RGB p = image->at(2, 1);
    EXPECT_NEAR(p.r, expected.r, 1e-5);
    EXPECT_NEAR(p.g, expected.g, 1e-5);
    EXPECT_NEAR(p.b, expected.b, 1e-5);
    EXPECT_NEAR(0.299f * p.r + 0.587f * p.g + 0.114f * p.b, Y, 1e-5);

    std::vector<hdr_frame_t> none;
    colorRecovery(image, none);  // nothing to take the colour from: the image stays as it is
    EXPECT_EQ(image->at(2, 1), p);
}

namespace {

// Brackets of a linear radiance picture `L` (W x H, RGB): exposed at 2^ev, encoded with the
// inverse of the fusion's response (x^(1/1.7)), clipped at 1, with Gaussian noise of `sigma`
// on each channel of each frame (8-bit JPEG noise of dark interiors is about 0.01), rounded to
// 8-bit codes when `codes` is set.
std::vector<hdr_frame_t> exposures(const std::vector<RGB>& L, int W, int H, const std::vector<float>& evs, float sigma,
                                   bool codes = false) {
    std::vector<hdr_frame_t> frames;
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, sigma);
    for (float ev : evs) {
        hdr_frame_t f;
        f.ev = ev;
        f.data = std::make_shared<ImageData>(Size{W, H}, ImageDataColorProfileType_KelvraRGB);
        const float gain = std::exp2(ev);
        auto encode = [&](float v) {
            const float e = std::min(1.0f, std::pow(v * gain, 1.0f / 1.7f));
            const float v8 = std::clamp(e + (sigma > 0 ? noise(rng) : 0.0f), 0.0f, 1.0f);
            return codes ? std::round(v8 * 255.0f) / 255.0f : v8;
        };
        for (size_t i = 0; i < L.size(); ++i) f.data->data()[i] = {encode(L[i].r), encode(L[i].g), encode(L[i].b)};
        frames.push_back(std::move(f));
    }
    return frames;
}

}  // namespace

// A warm wall brightening from left to right through the clip level of the longest bracket:
// its red clips before its green and blue, which must not shift the merged hue there. The
// last row is black, so the merge's black point is 0 and keeps the channel ratios.
TEST(HdrFusion, ClippedChannelOfTheLongestBracketShiftsNoHue) {
    const int W = 256, H = 5;
    const RGB colour{1.0f, 0.8f, 0.6f};
    std::vector<RGB> L(size_t(W) * H, RGB{0, 0, 0});
    for (int y = 0; y + 1 < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float l = 0.02f + 0.9f * float(x) / float(W - 1);  // the middle bracket never clips
            L[size_t(y) * W + x] = {l * colour.r, l * colour.g, l * colour.b};
        }
    const auto frames = exposures(L, W, H, {-2, 0, 2}, 0.0f);
    std::vector<RGB> out(L.size());
    computeFusionDebevec(frames, out.data(), nullptr);
    float worst = 0;
    int at = 0;
    for (int x = 0; x < W; ++x) {
        const RGB p = out[size_t(2) * W + x];
        const float rg = (p.r / p.g) / (colour.r / colour.g), bg = (p.b / p.g) / (colour.b / colour.g);
        const float shift = std::max(std::abs(rg - 1.0f), std::abs(bg - 1.0f));
        if (shift > worst) worst = shift, at = x;
    }
    EXPECT_LT(worst, 0.02f) << "at column " << at;
}

// A dark wall in five brackets four stops apart: the shorter brackets see it as noise, which
// must not reach the merge magnified by their exposure ratios. Its chroma noise, relative to
// its brightness, stays near that of the longest bracket alone.
TEST(HdrFusion, NoiseOfTheDarkBracketsStaysOutOfDarkAreas) {
    const int W = 64, H = 65;
    std::vector<RGB> L(size_t(W) * H, RGB{0, 0, 0});  // the last row black
    const float level = std::pow(0.15f, 1.7f) / 16.0f;  // 0.15 in the longest bracket
    for (size_t i = 0; i < size_t(W) * (H - 1); ++i) L[i] = {level, level, level};
    const auto frames = exposures(L, W, H, {-4, -2, 0, 2, 4}, 0.01f);
    std::vector<RGB> out(L.size());
    computeFusionDebevec(frames, out.data(), nullptr);

    // Standard deviation of red and blue against green, over the mean green.
    auto chroma = [&](auto value) {
        double mean = 0, s = 0, s2 = 0;
        const size_t count = size_t(W) * (H - 1);
        for (size_t i = 0; i < count; ++i) {
            const RGB p = value(i);
            mean += p.g;
            for (const double d : {double(p.r - p.g), double(p.b - p.g)}) s += d, s2 += d * d;
        }
        mean /= double(count);
        const double m = s / (2.0 * double(count));
        return std::sqrt(s2 / (2.0 * double(count)) - m * m) / mean;
    };
    const double merged = chroma([&](size_t i) { return out[i]; });
    const double longest = chroma([&](size_t i) {
        const RGB p = frames.back().data->data()[i];
        return RGB{std::pow(p.r, 1.7f), std::pow(p.g, 1.7f), std::pow(p.b, 1.7f)};
    });
    EXPECT_LT(merged, 1.25 * longest) << "merged " << merged << ", longest bracket alone " << longest;
}

// A dark flat wall under seven 8-bit brackets two stops apart (12 stops in all): the longest sees
// it at code 38, the shortest at codes 0 to 2. Brought to the common exposure, those codes are
// bright single-pixel speckle; the merged wall's fine luma noise (each pixel against the mean of
// its 5 x 5 neighbours, over the wall's mean) stays within twice the longest bracket's own. Before,
// brightness took every bracket at its brightness weight and the wall came out 13x noisier.
TEST(HdrFusion, DarkWallUnderSevenBracketsDoesNotSparkle) {
    const int W = 96, H = 97;
    std::vector<RGB> L(size_t(W) * H, RGB{0, 0, 0});  // the last row black: the black point is 0
    const float level = std::pow(0.15f, 1.7f) / 64.0f;  // 0.15 in the longest bracket
    for (size_t i = 0; i < size_t(W) * (H - 1); ++i) L[i] = {level, level * 0.95f, level * 0.9f};
    const auto frames = exposures(L, W, H, {-6, -4, -2, 0, 2, 4, 6}, 1.0f / 255.0f, true);
    std::vector<RGB> out(L.size());
    computeFusionDebevec(frames, out.data(), nullptr);

    auto fineNoise = [&](auto lumaAt) {
        double mean = 0, s2 = 0;
        int count = 0;
        for (int y = 2; y < H - 3; ++y)
            for (int x = 2; x < W - 2; ++x) {
                double around = 0;
                for (int v = -2; v <= 2; ++v)
                    for (int u = -2; u <= 2; ++u) around += lumaAt(x + u, y + v);
                const double d = lumaAt(x, y) - around / 25.0;
                mean += lumaAt(x, y), s2 += d * d, ++count;
            }
        return std::sqrt(s2 / count) / (mean / count);
    };
    const double merged = fineNoise([&](int x, int y) { return double(luma(out[size_t(y) * W + x])); });
    const double longest = fineNoise([&](int x, int y) {
        const RGB p = frames.back().data->at(x, y);
        return double(luma(RGB{std::pow(p.r, 1.7f), std::pow(p.g, 1.7f), std::pow(p.b, 1.7f)}));
    });
    EXPECT_LE(merged, 2.0 * longest) << "merged " << merged << ", longest bracket alone " << longest;
    EXPECT_GT(longest, 0.0);
}

namespace {

// A 1024 x 682 scene compressed as the merge compresses it; `radiance(x, y)` is the luminance,
// tinted a little warm.
template <typename F>
ImageData compressedScene(F&& radiance) {
    const int W = 1024, H = 682;
    ImageData img({W, H}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float v = radiance(x, y);
            img.at(x, y) = {v, 0.9f * v, 0.8f * v};
        }
    HDRCompressionEffect(img.data(), nullptr, W, H, -50.f, 1.f, W / 1024.f);
    return img;
}

}  // namespace

// A small, very bright disc (a lamp shade) on a dark wall: the wall round the disc comes out as
// the same wall without the disc, neither darker (a ring) nor lifted above it (a mended patch),
// and the disc stays bright. Before, a ring as wide as the smoothing came out at 0.79 of the bare
// wall round the first two discs and the last; now the darkest block is 0.9 or more. The last
// wall is lit unevenly and grainy, as a night sky is, so the mend has to follow the wall's own
// level, not a level of its own. The third disc, only 33x its wall, keeps the shallow ring the
// compression always gave such contrast (0.92). The grainy wall's bound is 0.87: its grain's
// doubling stops at each pixel's neighbours on the bare wall, which lifts its dark grains, while
// round the disc the boost's smoothing sees the disc and leaves the grain as it is.
TEST(HdrCompression, BrightDiscLeavesTheWallRoundItAsItIs) {
    struct Case { float radius, wall, disc, rough, darkest; };
    const Case cases[] = {{60, 0.01f, 1.0f, 0, 0.88f}, {30, 0.01f, 0.6f, 0, 0.88f}, {20, 0.03f, 1.0f, 0, 0.88f},
                          {40, 0.01f, 1.0f, 0.5f, 0.87f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "disc of radius " << c.radius << " at " << c.disc << " on " << c.wall
                                          << ", roughness " << c.rough);
        auto distance = [](int x, int y) { return std::hypot(x - 512.0f, y - 341.0f); };
        auto wall = [&](int x, int y) {
            const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            const float grain = float(hash % 1024u) / 1023.0f - 0.5f;
            return c.wall * (1.0f + c.rough * (float(x) / 1024.0f - 0.5f)) * (1.0f + 1.6f * c.rough * grain);
        };
        const ImageData lit = compressedScene([&](int x, int y) { return distance(x, y) < c.radius ? c.disc : wall(x, y); });
        const ImageData bare = compressedScene(wall);
        EXPECT_GT(luma(bare.at(4, 4)), 10 * wall(4, 4));  // lifted
        // Compared over 8 x 8 blocks wholly off the disc: the grain's own pixels differ with any
        // change of the smoothing nearby.
        struct Extreme { float value, at; } darkest{1, 0}, brightest{1, 0};
        constexpr int B = 8;
        for (int by = 0; by + B <= lit.height(); by += B)
            for (int bx = 0; bx + B <= lit.width(); bx += B) {
                const float d = distance(bx + B / 2, by + B / 2) - c.radius;
                if (d <= 8 + B) continue;
                double with = 0, without = 0;
                for (int y = by; y < by + B; ++y)
                    for (int x = bx; x < bx + B; ++x) with += luma(lit.at(x, y)), without += luma(bare.at(x, y));
                const float q = float(with / without);
                if (q < darkest.value) darkest = {q, d};
                if (q > brightest.value) brightest = {q, d};
            }
        EXPECT_GE(darkest.value, c.darkest) << "darkest " << darkest.value << " of the bare wall, " << darkest.at
                                        << " px from the disc's edge";
        EXPECT_LE(brightest.value, 1.1f) << "brightest " << brightest.value << " of the bare wall, " << brightest.at
                                         << " px from the disc's edge";
        EXPECT_GT(luma(lit.at(512, 341)), 0.85f * c.disc);
    }
}

// A picture without a small bright area (a dark-to-mid gradient wall with a broad, bright window)
// comes out as it did before the ring was mended: the window keeps its halo. The probes were
// recorded from the compression before (anew when the detail boost came to stop at each pixel's
// neighbours, which lifted the picture's left border and the window's right side by up to 0.0015);
// the bound only absorbs another maths library's last bits.
TEST(HdrCompression, PictureWithoutSmallBrightAreasKeepsItsLook) {
    const ImageData img = compressedScene([](int x, int y) {
        const bool window = x >= 600 && x < 900 && y >= 150 && y < 450;
        return window ? 1.0f : 0.01f + 0.29f * float(x) / 1024.0f;
    });
    struct Probe { int x, y; float luma; };
    const Probe recorded[] = {
        {10, 40, 0.221329f}, {194, 40, 0.404569f}, {378, 40, 0.454127f}, {562, 40, 0.488142f},
        {746, 40, 0.511961f}, {930, 40, 0.543382f}, {10, 300, 0.221329f}, {194, 300, 0.404567f},
        {378, 300, 0.454763f}, {562, 300, 0.460866f}, {746, 300, 0.936190f}, {930, 300, 0.508020f},
        {10, 600, 0.221329f}, {194, 600, 0.404568f}, {378, 600, 0.454069f}, {562, 600, 0.491432f},
        {746, 600, 0.520353f}, {930, 600, 0.548728f},
    };
    for (const Probe& p : recorded) EXPECT_NEAR(luma(img.at(p.x, p.y)), p.luma, 1e-4f) << "at " << p.x << ", " << p.y;
}
