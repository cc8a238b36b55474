// The automatic distortion estimate against the search it shortcuts: every scale and amount
// measured whole, one after the other, with the plain sample of the copy. The estimate's
// early stops, its candidate order and its vector steps must choose the same amount and scale.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/ZazePixels.h>
#include <vexa/lens/ImageLens.h>
#include <vexa/libraw/RawImageLibRaw.h>
#include <vexa/raw/RawAutoCorrection.h>

#include "support/TestData.h"

using namespace vexa;

namespace {

using Picture = _ImageData<PixelRGB<float>>;

struct Choice {
    float amount = -1, scale = -1;
};

// The search written out: the copies the estimate compares, then for each scale and each amount
// the sum over the picture, in its order, of the brightest channel's squared difference weighed
// by the distance from the centre; the first smallest wins, and without any sum (a NaN the
// candidates all sample) there is no correction.
Choice plainSearch(const ImageDataPtrConst& image, const ImageDataPtrConst& reference) {
    const int w = std::min({image->width(), reference->width(), 64});
    const int h = image->height() * w / image->width();
    const auto I = image->resize(Size(w, h), Rect(), true), R = reference->resize(Size(w, h), Rect(), true);
    auto brightest = [](float r, float g, float b) { return std::max({r, g, b}); };
    const float invArea = 1.0f / float(w * h), invW2 = 1.0f / float(w * w);
    std::vector<float> amounts, scales;
    for (float a = 0.0f; a < 0.7f; a += 0.001f) amounts.push_back(a);
    for (float s = 0.85f; s <= 1.0f; s += 0.012f) scales.push_back(s);
    const float* source = reinterpret_cast<const float*>(I->data());
    double best = DBL_MAX;
    Choice choice{0, 1};
    for (const float s : scales)
        for (const float a : amounts) {
            double ssd = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float sx, sy;
                    ImageLens::getAutoLensDistortion(w, h, a, s, float(x), float(y), sx, sy);
                    const auto p = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(source, w, h, sx, sy);
                    const PixelRGB<float>& q = R->row(y)[x];
                    const float d = brightest(p.c[0], p.c[1], p.c[2]) - brightest(q.r, q.g, q.b);
                    const float weight =
                        float(w / 2 - x) * float(w / 2 - x) + float(h / 2 - y) * float(h / 2 - y);
                    ssd += double(d * d * weight * invW2 * invArea);
                }
            if (ssd < best) {
                best = ssd;
                choice = {a, s};
            }
        }
    return choice;
}

Choice estimate(const ImageDataPtrConst& image, const ImageDataPtrConst& reference) {
    Choice c;
    ImageLens::estimateAutoLensDistortion(image, reference, c.amount, c.scale, nullptr);
    return c;
}

// A scene with detail out to the corners, its colours leaning by `tint`.
std::shared_ptr<Picture> scene(int w, int h, float tint) {
    auto p = std::make_shared<Picture>(Size(w, h), ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = 0.45f + 0.2f * std::sin(float(x) * 0.41f + 0.3f * float(y)) +
                            0.15f * std::cos(float(y) * 0.27f) + 0.1f * float((x * 7 + y * 13) % 5) / 5.0f;
            p->at(x, y) = {v * tint, v, v * (2.0f - tint)};
        }
    return p;
}

}  // namespace

TEST(AutoDistortionSearch, SyntheticPairsChooseWhatThePlainSearchChooses) {
    struct Case {
        int w, h;
        float amount, scale;  // of the barrel put on the copy
        float gain;           // the copy's exposure against the reference's
        int holeX, holeY;     // a NaN pixel in the copy, or none at -1
    };
    // Widths off the vector steps' multiples (61, 37, 13) take their tails; a copy of another
    // exposure leaves every candidate a large part no warp takes away. A NaN near a corner is
    // sampled by the candidates that shrink the picture least, one in the middle by all.
    const Case cases[] = {
        {64, 48, 0.30f, 0.946f, 1.0f, -1, -1}, {61, 40, 0.12f, 0.982f, 0.8f, -1, -1},
        {37, 29, 0.55f, 0.9f, 1.1f, -1, -1},   {64, 43, 0.0f, 1.0f, 1.0f, 1, 1},
        {13, 9, 0.2f, 0.97f, 0.9f, 4, 4},      {96, 64, 0.08f, 0.994f, 0.7f, -1, -1},
        {48, 32, 0.2f, 0.97f, 1.0f, 24, 16},
    };
    for (const Case& c : cases) {
        const auto reference = scene(c.w, c.h, 1.1f);
        auto copy = std::make_shared<Picture>(Size(c.w, c.h), ImageDataColorProfileType_KelvraRGB);
        ImageLens::applyAutoLensDistortion(reference->data(), copy->data(), c.w, c.h, c.amount, c.scale, nullptr);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                PixelRGB<float>& p = copy->at(x, y);
                p = {p.r * c.gain, p.g * c.gain, p.b * c.gain};
            }
        if (c.holeX >= 0) copy->at(c.holeX, c.holeY).r = std::numeric_limits<float>::quiet_NaN();
        const Choice plain = plainSearch(copy, reference), fast = estimate(copy, reference);
        EXPECT_EQ(fast.amount, plain.amount) << c.w << "x" << c.h << " " << c.amount;
        EXPECT_EQ(fast.scale, plain.scale) << c.w << "x" << c.h << " " << c.amount;
        if (c.holeX == c.w / 2) {
            // Nothing to compare: no correction, not a scale that collapses the picture.
            EXPECT_EQ(fast.amount, 0.0f);
            EXPECT_EQ(fast.scale, 1.0f);
        }
    }
}

TEST(AutoDistortionSearch, RealDevelopmentsChooseWhatThePlainSearchChooses) {
    // The development and the camera's preview as the raw open compares them.
    int compared = 0;
    for (const char* file : {"raw-real/nikon-d1.nef", "raw-real/kodak-dc120-uncompressed.kdc",
                             "raw-real/canon-eos-d30.crw", "raw-real/canon-powershot-g1-cmyg.crw",
                             "raw-real/lg-g4-lossy-linear.dng", "raw-real/canon-powershot-s40-colorchecker.crw"}) {
        const auto path = vxtest::testDataFile(file);
        if (path.empty()) continue;
        RawImageLibRaw raw(std::make_shared<bool>(false));
        raw.open(path.string(), true, true);
        ASSERT_TRUE(raw.rawData) << file;
        ASSERT_TRUE(raw.openThumbnail(path.string()) && raw.unpackThumbnail(0) && raw.thumbnailImage) << file;
        QuarnelExifData record = raw.exifData;
        record.autoDetectedTone.reset();
        const auto developed = startReducedDevelopment(record, raw.rawData)->get();
        ASSERT_TRUE(developed) << file;
        const auto preview = raw.thumbnailImage->resize(developed->size(), Rect{}, true);
        const auto [image, reference] = ImageLens::distortionComparisonPair(developed, preview);
        const Choice plain = plainSearch(image, reference), fast = estimate(image, reference);
        EXPECT_EQ(fast.amount, plain.amount) << file;
        EXPECT_EQ(fast.scale, plain.scale) << file;
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no sample raws present";
}
