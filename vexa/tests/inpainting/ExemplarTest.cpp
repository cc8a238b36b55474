/*
 * Tests the exemplar engine, partly through its separate steps and partly through whole runs. The
 * step tests build a small picture by hand, attach it to an engine with engineFor and then call
 * the patch search, the radius rule, the window crop or the patch copy directly. The whole runs go
 * through the shared run helper with method 0 and look at the status, the error text and the
 * output pixels. Pixel states decide the outcome throughout: CLEAR pixels may serve as a source,
 * MASKED ones are the hole, and PROCESSED ones are filled but still barred as a source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <vexa/inpainting/ImageInpainter.h>
#include <vexa/inpainting/ImageInpainting.h>

#include "InpaintingFixtures.h"

namespace {

using namespace inpainting_test;
using vexa::Rect;

// The fixed seed makes the picture the same on each run, and noise makes an accidental perfect
// match elsewhere practically impossible, so a distance of 0 points to a planted copy.
std::shared_ptr<MaskedImage> noisePicture(int w, int h, unsigned seed) {
    auto img = std::make_shared<MaskedImage>(w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {u(rng), u(rng), u(rng), 0, 0, uint8_t(MaskedImage::CLEAR), 0};
    return img;
}

// Copies the 15 x 15 square around (sx, sy) to around (dx, dy) with the given state.
void copySquare(MaskedImage& img, int sx, int sy, int dx, int dy, int state) {
    for (int oy = -7; oy <= 7; ++oy)
        for (int ox = -7; ox <= 7; ++ox) {
            MaskedPixel p = img.at(sx + ox, sy + oy);
            // The state is replaced for the whole square, so hole pixels copied from the source do
            // not stay MASKED at the destination.
            p.state = uint8_t(state);
            img.at(dx + ox, dy + oy) = p;
        }
}

// Sets up by hand the state that the step methods read. The engine gets both the shared pointer
// and a raw pointer to the same picture, and labels, layers and errors hold one entry per pixel,
// indexed as y * width + x.
std::unique_ptr<CImageInpainter> engineFor(const std::shared_ptr<MaskedImage>& img) {
    auto engine = std::make_unique<CImageInpainter>(img->width, img->height, img->width, img->height, 1, nullptr,
                                                    nullptr, nullptr);
    engine->masked_image = img;
    engine->image = img.get();
    const size_t n = img->pixelCount();
    engine->labels = vexa::ManagedBuffer<int32_t>(n, true);
    engine->layers = vexa::ManagedBuffer<int32_t>(n, true);
    engine->errors = vexa::ManagedBuffer<float>(n, true);
    return engine;
}

// An exact copy of the target's surroundings made of filled pixels would match perfectly; the
// search must take the known copy instead.
TEST(ExemplarEngine, ProcessedPixelsAreNeverASource) {
    auto img = noisePicture(70, 70, 3);
    // This 4 x 4 hole lies inside the target patch around (30, 30), which spans 23 to 37 on both
    // axes with radius 7.
    for (int y = 31; y <= 34; ++y)
        for (int x = 31; x <= 34; ++x) img->at(x, y).state = uint8_t(MaskedImage::MASKED);
    copySquare(*img, 30, 30, 15, 50, MaskedImage::PROCESSED);  // perfect, but filled
    auto engine = engineFor(img);
    // Centres run from 8 to 8 + 54 - 1 = 61, which leaves 8 pixels to the far edge of the 70 pixel
    // picture as well.
    const CImageInpainter::search_window_t all{8, 8, 54, 54};
    auto best = engine->find_matching_patch(30, 30, 7, all);
    ASSERT_TRUE(best.found);
    EXPECT_GT(best.distance, 0.0);
    // Checks the whole chosen patch and not just its centre, since a single filled pixel in it
    // would already break the rule.
    for (int oy = -7; oy <= 7; ++oy)
        for (int ox = -7; ox <= 7; ++ox)
            ASSERT_EQ(img->at(best.x + ox, best.y + oy).state, MaskedImage::CLEAR) << best.x << "," << best.y;

    copySquare(*img, 30, 30, 50, 15, MaskedImage::CLEAR);  // the same copy, known
    best = engine->find_matching_patch(30, 30, 7, all);
    ASSERT_TRUE(best.found);
    EXPECT_EQ(best.x, 50);
    EXPECT_EQ(best.y, 15);
    EXPECT_EQ(best.distance, 0.0);
}

TEST(ExemplarEngine, BaseRadiusGrowsWithQualityAndLayer) {
    auto img = noisePicture(400, 300, 1);
    auto engine = engineFor(img);
    // The expected radii below start with this layer value of 6, stored for pixel (200, 100).
    engine->layers[size_t(100) * 400 + 200] = 6;
    struct Case {
        float quality;
        int radius;
    };
    // The part added to the layer rises in two straight pieces, 35 to 65 up to quality 0.5 and 65
    // to 150 above it. At 0.75 the middle is 107.5, which is cut to 107. The size cap of (400 +
    // 300) / 2 = 350 plays no part here.
    for (const Case& c : {Case{0.0f, 6 + 35}, Case{0.25f, 6 + 50}, Case{0.5f, 6 + 65}, Case{0.75f, 6 + 107},
                          Case{1.0f, 6 + 150}}) {
        engine->set_quality(c.quality);
        EXPECT_EQ(engine->base_search_radius(200, 100), c.radius) << c.quality;
    }
    auto small = noisePicture(60, 40, 2);  // (60 + 40) / 2 caps it
    auto capped = engineFor(small);
    capped->set_quality(1.0f);
    EXPECT_EQ(capped->base_search_radius(30, 20), 50);
}

TEST(ExemplarEngine, SearchWindowIsShiftedAtTheStartAndCutAtTheEnd) {
    auto img = noisePicture(200, 100, 4);
    auto engine = engineFor(img);
    // Away from the borders the window is the radius on both sides plus the centre: 100 - 20 = 80
    // and 2 * 20 + 1 = 41.
    const auto mid = engine->crop_search_window(100, 50, 20, 7);
    EXPECT_EQ(mid.left, 80);
    EXPECT_EQ(mid.width, 41);
    EXPECT_EQ(mid.top, 30);
    EXPECT_EQ(mid.height, 41);
    // On the left 3 - 20 is negative, so the window moves to 8 and keeps its full width of 41. At
    // the bottom the start 95 - 20 = 75 stays and the height shrinks to 17, which makes row 91 the
    // last centre, 8 pixels from the edge.
    const auto corner = engine->crop_search_window(3, 95, 20, 7);
    EXPECT_EQ(corner.left, 8);
    EXPECT_EQ(corner.width, 41);
    EXPECT_EQ(corner.top, 75);
    EXPECT_EQ(corner.height, 100 - 7 - 1 - 75);
}

// Candidate centres keep 8 pixels from every edge, so a window of 16 rows has none.
TEST(ExemplarEngine, WindowBelow17PixelsCannotBeInpainted) {
    // With 17 rows exactly one row of centres is left, row 8, and that is enough for the run to
    // succeed.
    for (int h : {16, 17}) {
        auto in = makeImage(220, h, [](int x, int y) {
            return RGB{0.5f + 0.2f * std::sin(x * 0.5f), 0.3f + 0.01f * y, 0.6f};
        });
        auto out = filled(220, h, {-1, -1, -1});
        testing::internal::CaptureStderr();
        const auto status = run(in, out, rectMask(220, h, {105, h / 2 - 1, 10, 3}), 0, 0.5f);
        const std::string err = testing::internal::GetCapturedStderr();
        if (h == 16) {
            EXPECT_EQ(status, vexa::EImageInpaintStatusFailed);
            EXPECT_NE(err.find("Cannot Inpaint"), std::string::npos) << err;
            // The output started at -1, so an unchanged value shows that the failed run wrote
            // nothing to this pixel.
            EXPECT_EQ(out->at(0, 0).r, -1.0f);
        } else {
            EXPECT_EQ(status, vexa::EImageInpaintStatusOk) << err;
            EXPECT_GE(out->at(110, h / 2).r, 0.0f);
        }
    }
}

TEST(ExemplarEngine, FillsHolesFromKnownContent) {
    const int w = 120, h = 100;
    const RGB background{0.3f, 0.6f, 0.9f};
    auto in = filled(w, h, background);
    const Rect holes[] = {{20, 20, 12, 10}, {80, 60, 9, 15}};
    // The holes are painted red, so any hole colour that leaks into the result shows up as a red
    // value near 1 instead of 0.3.
    for (const Rect& hole : holes)
        for (int y = hole.y; y < hole.y + hole.height; ++y)
            for (int x = hole.x; x < hole.x + hole.width; ++x) in->at(x, y) = {1, 0, 0};
    auto mask = rectMask(w, h, holes[0]);
    for (int y = holes[1].y; y < holes[1].y + holes[1].height; ++y)
        for (int x = holes[1].x; x < holes[1].x + holes[1].width; ++x) mask->at(x, y) = 1.0f;
    auto out = filled(w, h, {});
    ASSERT_EQ(run(in, out, mask, 0, 0.5f), vexa::EImageInpaintStatusOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_NEAR(out->at(x, y).r, background.r, 1e-4f) << x << "," << y;
            ASSERT_NEAR(out->at(x, y).b, background.b, 1e-4f) << x << "," << y;
        }
}

// The centre takes the source colour and the blend weight grows with the distance up to s.
TEST(ExemplarEngine, CopyFeathersKnownPixelsUnderThePatch) {
    auto img = std::make_shared<MaskedImage>(60, 60);
    // The step at column 30 separates the patches: the target around column 10 spans 3 to 17 and
    // is all 0, the source around column 45 spans 38 to 52 and is all 200. Any red value in the
    // target therefore tells directly how much of the source went in.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) img->at(x, y) = {x < 30 ? 0.0f : 200.0f, 0, 0, 0, 0, uint8_t(MaskedImage::CLEAR), 0};
    img->at(12, 30).state = uint8_t(MaskedImage::MASKED);
    auto engine = engineFor(img);
    std::vector<CImageInpainter::point_t> filledPixels, front;
    engine->move_matching_patch(10, 30, 45, 30, 0.25f, 7, filledPixels, front);
    // The full 15 x 15 patch is reported, known pixels included, and not just the one hole pixel.
    EXPECT_EQ(filledPixels.size(), 225u);
    EXPECT_FLOAT_EQ(img->at(10, 30).r, 200.0f);                   // centre
    EXPECT_FLOAT_EQ(img->at(12, 30).r, 200.0f);                   // hole pixel copied whole
    // The hole pixel also records the error value handed to the copy.
    EXPECT_FLOAT_EQ(engine->errors[size_t(30) * 60 + 12], 0.25f);
    // At distance 3 of 7 the pixel keeps 3/7 of its own 0 and takes 4/7 of 200, about 114.3. At
    // distance 7 the source share is 0.
    EXPECT_NEAR(img->at(13, 30).r, 200.0f * (1 - 3.0f / 7), 1e-3f);  // blended
    EXPECT_FLOAT_EQ(img->at(17, 30).r, 0.0f);                      // ring keeps its own
}

}  // namespace
