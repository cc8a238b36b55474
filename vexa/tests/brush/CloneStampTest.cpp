/*
 * Drives CloneAndStampController through previews, strokes, cancels and exports, mostly on a 60 by
 * 40 ramp whose pixels tell where they came from. Clone and stamp points are given in image
 * pixels, while preview and stroke points are fractions of the image; stamp point minus clone
 * point is the shift from source to destination. Results are read back from the screen image, the
 * full result or the contexts, and the main context is read only after waitMask.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <vexa/brush/CloneAndStampController.h>

#include "BrushTestSupport.h"

using namespace vexa;
using namespace brushtest;

namespace {

constexpr Size kSize{60, 40};
constexpr BrushSetting kHard{0.1f, 1.0f, 0.0f};

// Distinct values per pixel, inside [0, 1].
ImageDataPtr ramp(Size size) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    // At 60 by 40, red ends at 59/60 and green at 39/40, while blue takes eleven steps from 0 to
    // 1. Pixel (10, 10) gets red 10/60, green 10/40 and blue (70 + 30) % 11 / 10 = 0.1.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            img->at(x, y) = {float(x) / float(size.width), float(y) / float(size.height), float((x * 7 + y * 3) % 11) / 10.0f};
    return img;
}

bool samePixel(const PixelRGB<float>& a, const PixelRGB<float>& b, float tolerance = 1e-6f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}

// The sizes must agree before the loop, which indexes both buffers with the area of a.
bool sameImage(const ImageData& a, const ImageData& b, float tolerance = 1e-6f) {
    if (a.size() != b.size()) return false;
    for (int64_t i = 0; i < a.area(); ++i)
        if (!samePixel(a.data()[i], b.data()[i], tolerance)) return false;
    return true;
}

// A controller whose working context shows the whole image at its own size.
struct Clone {
    // Declared before the controller, which is initialised from it; members are built in the order
    // of their declaration.
    ImageDataPtr image = ramp(kSize);
    CloneAndStampController controller{image};
    Clone() { EXPECT_TRUE(controller.getLastResult(view(), kSize, RectZero)); }
    static RectF view() { return {0, 0, float(kSize.width), float(kSize.height)}; }
    ImageDataPtr onScreen() { return controller.getLastResult(view(), kSize, RectZero); }
};

TEST(CloneStamp, PreviewShowsTheSourceAtTheShift) {
    Clone c;
    // The cursor at (0.5, 0.5) falls on pixel (30, 20). With the clone point at (10, 10) the shift
    // is (20, 10), so pixel (32, 21) shows (12, 11).
    c.controller.setClonePoint({10, 10});
    // No stamp point yet: under the cursor, what lies around the clone point.
    c.controller.preview({0.5f, 0.5f}, kHard);
    EXPECT_TRUE(samePixel(c.onScreen()->at(30, 20), c.image->at(10, 10)));
    EXPECT_TRUE(samePixel(c.onScreen()->at(32, 21), c.image->at(12, 11)));
    // The stamp point fixes the shift at (30, 20), so the cursor at (45, 30) now shows (15, 10).
    c.controller.setStampPoint({40, 30});
    c.controller.preview({0.75f, 0.75f}, kHard);
    const auto shown = c.onScreen();
    EXPECT_TRUE(samePixel(shown->at(45, 30), c.image->at(15, 10)));
    // The first dab has gone: only the second is drawn.
    EXPECT_TRUE(samePixel(shown->at(30, 20), c.image->at(30, 20)));
    EXPECT_TRUE(samePixel(shown->at(5, 5), c.image->at(5, 5)));
}

TEST(CloneStamp, CancelPreviewRestoresAndReportsOnce) {
    Clone c;
    c.controller.setClonePoint({10, 10});
    c.controller.preview({0.5f, 0.5f}, kHard);
    // Takes the rectangle left by the preview, so that the next read tells of the cancellation
    // alone.
    c.controller.getWorkingImageUpdateRect();
    c.controller.cancelPreview();
    const Rect first = c.controller.getWorkingImageUpdateRect();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.isInside(kSize));
    EXPECT_TRUE(sameImage(*c.onScreen(), *c.image));
    c.controller.cancelPreview();
    EXPECT_EQ(c.controller.getWorkingImageUpdateRect(), RectZero);
}

TEST(CloneStamp, RepeatedPassesEqualOnePass) {
    Clone c;
    c.controller.setClonePoint({10, 20});
    c.controller.setStampPoint({30, 20});
    ASSERT_TRUE(c.controller.startStroke());
    for (int pass = 0; pass < 4; ++pass) {
        // The dabs land on x = 27 and x = 42 with a shift of 20. The second one takes its source
        // around x = 22, close to the first dab, so a controller that read painted pixels could
        // give a wrong colour there.
        c.controller.stroke(PointF{0.45f, 0.5f}, {0.1f, 0.8f, 0.6f});
        c.controller.stroke(PointF{0.7f, 0.5f}, {0.1f, 0.8f, 0.6f});
    }
    c.controller.waitMask();
    const CloneAndStampContext& main = *c.controller.getCAContext();
    ASSERT_FALSE(main.resultRect.isEmpty());
    int touched = 0;
    // Columns start at 20 because the source pixel lies at x - 20.
    for (int y = 0; y < kSize.height; ++y)
        for (int x = 20; x < kSize.width; ++x) {
            const float a = main.resultMask->at(x, y);
            const PixelRGB<float>& d = c.image->at(x, y);
            const PixelRGB<float>& s = c.image->at(x - 20, y);
            // Source and destination both come from the unpainted image, however many passes ran.
            // At x = 42 red goes from 0.7 towards 0.3667, so a mask value of 0.5 gives 0.5333.
            const PixelRGB<float> expected{d.r + a * (s.r - d.r), d.g + a * (s.g - d.g), d.b + a * (s.b - d.b)};
            ASSERT_TRUE(samePixel(main.resultImage->at(x, y), expected, 1e-5f)) << x << "," << y;
            touched += a > 0.0f;
        }
    // A mask of zeros would also satisfy the blend above, so the count makes sure that the strokes
    // reached the image.
    EXPECT_GT(touched, 50);
    ASSERT_TRUE(c.controller.finishStroke());
    c.controller.waitMask();
    // Finishing commits the stroke: source and result hold the same pixels, and the mask is back
    // at zero for the next one.
    EXPECT_TRUE(sameImage(*main.sourceImage, *main.resultImage));
    EXPECT_EQ(maxOf(*main.resultMask), 0.0f);
}

TEST(CloneStamp, ProcessMaskZeroKeepsThePixel) {
    Clone c;
    auto mask = std::make_shared<MaskImage>(kSize, 1.0f);
    for (int y = 0; y < kSize.height; ++y)
        for (int x = 0; x < 30; ++x) mask->at(x, y) = 0.0f;
    c.controller.setProcessMask(mask);
    c.controller.setClonePoint({0, 20});
    c.controller.setStampPoint({20, 20});
    ASSERT_TRUE(c.controller.startStroke());
    // The stroke runs from x = 24 to x = 57 on row 20 with a shift of 20. The process mask is
    // looked up at the source pixel: destination 40 asks column 20, which holds 0, and destination
    // 52 asks column 32, which holds 1.
    c.controller.stroke(std::vector<PointF>{{0.4f, 0.5f}, {0.95f, 0.5f}}, {0.15f, 1.0f, 0.0f});
    ASSERT_TRUE(c.controller.finishStroke());
    const auto full = c.controller.getFullResult(false);
    // Sources left of x = 30 are masked out, so destinations left of 50 keep their pixels.
    for (int x = 0; x < 50; ++x) EXPECT_TRUE(samePixel(full->at(x, 20), c.image->at(x, 20))) << x;
    EXPECT_TRUE(samePixel(full->at(52, 20), c.image->at(32, 20)));
    const auto shown = c.onScreen();
    EXPECT_TRUE(samePixel(shown->at(40, 20), c.image->at(40, 20)));
    EXPECT_TRUE(samePixel(shown->at(52, 20), c.image->at(32, 20)));

    // A 5 by 5 mask does not fit the 60 by 40 image, and the controller must say so on standard
    // error.
    const std::string err = stderrOf([&] { c.controller.setProcessMask(std::make_shared<MaskImage>(Size(5, 5), 0.0f)); });
    EXPECT_NE(err.find("process mask"), std::string::npos) << err;
}

TEST(CloneStamp, ThePreviewShowsAStrokesLastDab) {
    Clone c;
    // The first preview and its rectangle are fetched before the stroke, so the rectangle read
    // after the dab belongs to the dab.
    ASSERT_TRUE(c.controller.getPreview());
    c.controller.getPreviewUpdateRect();
    c.controller.setClonePoint({10, 10});
    c.controller.setStampPoint({40, 20});
    ASSERT_TRUE(c.controller.startStroke());
    c.controller.stroke(PointF{0.7f, 0.6f}, kHard);
    EXPECT_FALSE(c.controller.getPreviewUpdateRect().isEmpty());
    const auto incremental = c.controller.getPreview();
    // A new compute unit renders the working result from scratch. The controller's preview, which
    // already existed before the dab, must match it, or an area touched by the dab was left stale.
    CloneAndStampController::ImageComputeUnitRGB fresh(c.controller.getWCAContext()->resultImage);
    ImageTransformSettings s = canvasAt(kSize, kSize);
    fresh.setTransform(s);
    EXPECT_TRUE(sameImage(*incremental, *fresh.preview(), 1e-5f));
    ASSERT_TRUE(c.controller.finishStroke());
}

TEST(CloneStamp, CancelStrokeRestoresTheCommittedImage) {
    Clone c;
    c.controller.setClonePoint({10, 10});
    c.controller.setStampPoint({30, 20});
    ASSERT_TRUE(c.controller.startStroke());
    c.controller.stroke(PointF{0.6f, 0.6f}, kHard);
    EXPECT_FALSE(sameImage(*c.onScreen(), *c.image));
    ASSERT_TRUE(c.controller.cancelStroke());
    EXPECT_TRUE(sameImage(*c.onScreen(), *c.image));
    EXPECT_TRUE(sameImage(*c.controller.getFullResult(false), *c.image));

    // The cancel has ended the stroke, so finishStroke returns false. The message is expected
    // twice for this one call, and waitMask stays inside the capture so that what is printed until
    // it returns is counted too.
    const std::string err = stderrOf([&] {
        EXPECT_FALSE(c.controller.finishStroke());
        c.controller.waitMask();
    });
    EXPECT_EQ(occurrences(err, "Can't finish stroke. It is not started yet."), 2);
}

TEST(CloneStamp, LastResultFollowsTheViewScaleOnly) {
    Clone c;
    // An output without width gives a null result.
    EXPECT_FALSE(c.controller.getLastResult(Clone::view(), {0, 10}, RectZero));
    const CloneAndStampContext* working = c.controller.getWCAContext();
    // A 30 by 20 region shown at 30 by 20 has the same scale as the full view, 1, so the context
    // pointer must not change.
    const auto part = c.controller.getLastResult({20, 10, 30, 20}, {30, 20}, RectZero);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), Size(30, 20));
    EXPECT_TRUE(samePixel(part->at(0, 0), c.image->at(20, 10)));
    EXPECT_EQ(c.controller.getWCAContext(), working);  // panning reuses the working context
    // Showing 60 pixels on 30 halves the scale, which calls for another working context.
    const auto half = c.controller.getLastResult(Clone::view(), {30, 20}, RectZero);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), Size(30, 20));
    EXPECT_NE(c.controller.getWCAContext(), working);
}

TEST(CloneStamp, FullResults) {
    struct Case {
        Size image, reduced;
    };
    // The large image is halved when a reduced result is asked for, and the small one keeps its
    // size. The fill lies outside [0, 1] in red and green, so the result must hold 0 for -0.5 and
    // 1 for 1.5.
    for (const Case k : {Case{{3400, 1700}, {1700, 850}}, Case{{1000, 800}, {1000, 800}}}) {
        auto image = std::make_shared<ImageData>(k.image, PixelRGB<float>{1.5f, -0.5f, 0.5f}, ImageDataColorProfileType_sRGB);
        CloneAndStampController controller(image);
        const auto reduced = controller.getFullResult(true);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->size(), k.reduced);
        for (const auto& result : {reduced, controller.getFullResult(false)}) {
            // Reads the pixels as a flat run of floats, three to a pixel, so one scan covers the
            // three channels.
            const float* v = reinterpret_cast<const float*>(result->data());
            EXPECT_EQ(*std::min_element(v, v + 3 * result->area()), 0.0f);
            EXPECT_EQ(*std::max_element(v, v + 3 * result->area()), 1.0f);
        }
    }
}

// With three rows, a scale below 1/3 leaves less than one row, and rounding down would give an
// empty image. The working image must keep a positive area even so.
TEST(CloneStamp, AVeryWideImageStillGetsWorkingImages) {
    auto image = ramp({10001, 3});
    CloneAndStampController controller(image);
    const CloneAndStampContext* working = controller.getWCAContext();
    ASSERT_TRUE(working->resultImage);
    EXPECT_GT(working->resultImage->area(), 0);
    ASSERT_TRUE(working->sourceImage);
    EXPECT_TRUE(controller.getPreview());
}

}  // namespace
