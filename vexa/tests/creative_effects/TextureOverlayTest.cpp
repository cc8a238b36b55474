#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "CreativeTestSupport.h"
#include "support/TestData.h"

#include <vexa/creative_effects/TextureOverlayEffect.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageTransformSettings.h>

using namespace vexa;
using namespace vxtest;

namespace {

// Texture files are placeholders on disk; the decoder stand-in hands out a ramp texture of the
// size named in the file and counts the reads.
class TextureOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        ImageReader::setDecoder([this](const std::string& path, ImageReaderOpenFlag, const std::shared_ptr<bool>&) {
            ++reads[path];
            ImageReaderResult r;
            if (failing) return r;
            const Size s = sizes.at(path);
            r.image = imageOf(picture(s.width, s.height, [s](int x, int y) {
                return PixelRGB<float>{(float(x) + 0.5f) / float(s.width), (float(y) + 0.5f) / float(s.height), 0.25f};
            }));
            r.error = NoError;
            return r;
        });
    }
    void TearDown() override { ImageReader::setDecoder(nullptr); }

    std::string texture(const std::string& name, Size size) {
        const std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("texture", f);
        std::fclose(f);
        sizes[path] = size;
        return path;
    }

    // The reader lets an open join a recent read of the same file (path and size) for a while;
    // a byte more makes the next open a read of its own, so the counts below see every open.
    static void grow(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fputc('x', f);
        std::fclose(f);
    }

    static void use(TextureOverlayEffect& e, const std::string& path, const std::map<std::string, float>& values) {
        setValues(e, values);
        auto list = e.getCurrentParameters();
        list[0].setOptionalData(path);
        e.setParameters(list);
    }

    // The whole canvas at its own size, over a flat grey picture.
    static ImageDataPtr render(TextureOverlayEffect& e, Size canvas, int orientation = 1, bool withSettings = true,
                               bool withReference = true) {
        if (withSettings) {
            auto ts = std::make_shared<ImageTransformSettings>();
            ts->size = canvas;
            ts->roi = RectF{0, 0, float(canvas.width), float(canvas.height)};
            ts->finalSize = canvas;
            ts->orientation = orientation;
            e.setAdditionalSettings(std::make_shared<EffectAdditionalSettings>(EffectAdditionalSettings{ts, false}));
        }
        EffectCallContext ctx;
        ctx.input = grey(canvas);
        ctx.output = std::make_shared<ImageData>(canvas, PixelRGB<float>{9, 9, 9}, ImageDataColorProfileType_KelvraRGB);
        if (withReference) ctx.reference = ctx.input;
        ctx.roi = Rect(0, 0, canvas.width, canvas.height);
        EXPECT_TRUE(e.processImage(ctx));
        return ctx.output;
    }
    static ImageDataPtr grey(Size s) {
        return picture(s.width, s.height, [](int, int) { return PixelRGB<float>{0.9f, 0.9f, 0.9f}; });
    }

    TempDir dir;
    std::map<std::string, Size> sizes;
    std::map<std::string, int> reads;
    bool failing = false;
};

TEST_F(TextureOverlay, NothingToLayGivesAnExactCopy) {
    const std::string good = texture("paper.png", {40, 40});
    TextureOverlayEffect none;
    EXPECT_TRUE(samePixels(*render(none, {30, 20}), *grey({30, 20})));  // no path
    TextureOverlayEffect missing;
    use(missing, (dir / "gone.png").string(), {{"Amount", 100}});
    EXPECT_TRUE(samePixels(*render(missing, {30, 20}), *grey({30, 20})));
    TextureOverlayEffect unsettled;
    use(unsettled, good, {{"Amount", 100}});
    EXPECT_TRUE(samePixels(*render(unsettled, {30, 20}, 1, false), *grey({30, 20})));
    failing = true;
    TextureOverlayEffect broken;
    use(broken, good, {{"Amount", 100}});
    for (int k = 0; k < 2; ++k) {
        grow(good);
        EXPECT_TRUE(samePixels(*render(broken, {30, 20}), *grey({30, 20})));
    }
    EXPECT_EQ(reads[good], 3);  // a failed load is tried again, the texture stays unloaded
    EXPECT_TRUE(broken.loadedTexturePath().empty());
}

TEST_F(TextureOverlay, AFileIsReadOncePerPath) {
    const std::string a = texture("a.png", {40, 40}), b = texture("b.png", {20, 30});
    TextureOverlayEffect e;
    use(e, a, {{"Amount", 100}});
    render(e, {30, 20});
    grow(a);
    render(e, {60, 40});
    EXPECT_EQ(reads[a], 1);
    use(e, b, {{"Amount", 100}});
    render(e, {30, 20});
    use(e, a, {{"Amount", 100}});
    grow(a);
    render(e, {30, 20});
    EXPECT_EQ(reads[a], 2);
    EXPECT_EQ(reads[b], 1);
    EXPECT_EQ(e.loadedTexturePath(), a);
}

TEST_F(TextureOverlay, SquareTextureCoversAThreeByTwoCanvasCroppedTopAndBottom) {
    const std::string path = texture("square.png", {100, 100});
    TextureOverlayEffect cover;
    use(cover, path, {{"Amount", 100}, {"KeepAspectRatio", 10}});
    const ImageDataPtr out = render(cover, {300, 200});
    // Scaled by 3 to 300 x 300, 50 rows cut off at the top and at the bottom.
    EXPECT_NEAR(out->at(150, 100).g, 0.5f, 0.02f);
    EXPECT_NEAR(out->at(150, 2).g, 52.0f / 300.0f, 0.02f);
    EXPECT_NEAR(out->at(150, 197).g, 247.0f / 300.0f, 0.02f);
    EXPECT_NEAR(out->at(3, 100).r, 3.0f / 300.0f, 0.02f);
    EXPECT_NEAR(out->at(296, 100).r, 296.0f / 300.0f, 0.02f);
    EXPECT_NEAR(out->at(10, 10).b, 0.25f, 1e-4f);  // covered: nothing of the picture left
    TextureOverlayEffect stretch;
    use(stretch, path, {{"Amount", 100}});
    const ImageDataPtr s = render(stretch, {300, 200});
    EXPECT_NEAR(s->at(150, 2).g, 2.0f / 200.0f, 0.02f);
    EXPECT_NEAR(s->at(150, 197).g, 197.0f / 200.0f, 0.02f);
}

TEST_F(TextureOverlay, ZoomOutShowsAThirdAndLeavesThePictureOutside) {
    const std::string path = texture("light.png", {100, 100});
    TextureOverlayEffect e;
    use(e, path, {{"Amount", 100}, {"Zoom", -100}});
    const ImageDataPtr out = render(e, {300, 300});
    // 300 x 300 fitted, a third of it: 100 x 100 in the middle.
    EXPECT_NEAR(out->at(150, 150).r, 0.5f, 0.02f);
    EXPECT_NEAR(out->at(105, 190).g, 0.9f, 0.03f);
    for (auto [x, y] : {std::pair{20, 20}, std::pair{280, 150}, std::pair{150, 60}, std::pair{150, 240}})
        EXPECT_EQ(out->at(x, y).b, 0.9f) << x << "," << y;
    TextureOverlayEffect subtract;
    use(subtract, path, {{"Amount", -100}, {"Zoom", -100}});
    EXPECT_NEAR(render(subtract, {300, 300})->at(150, 150).b, 0.9f - 0.25f, 1e-4f);
}

TEST_F(TextureOverlay, SidewaysOrientationFitsTheTextureTurnedAndFlipHMirrorsItVertically) {
    const std::string path = texture("wide.png", {200, 100});
    TextureOverlayEffect plain, flipped;
    use(plain, path, {{"Amount", 100}});
    use(flipped, path, {{"Amount", 100}, {"FlipH", 10}});
    const ImageDataPtr a = render(plain, {100, 200}, 6), b = render(flipped, {100, 200}, 6);
    // Turned, the 200 x 100 texture fills the 100 x 200 canvas at scale 1.
    for (auto [x, y] : {std::pair{5, 5}, std::pair{94, 5}, std::pair{5, 194}, std::pair{94, 194}})
        EXPECT_NEAR(a->at(x, y).b, 0.25f, 1e-4f) << x << "," << y;
    double rowsDiffer = 0;
    for (int y = 10; y < 190; y += 20)
        for (int x = 10; x < 90; x += 20) {
            EXPECT_NEAR(b->at(x, y).r, a->at(x, 199 - y).r, 0.02f);
            EXPECT_NEAR(b->at(x, y).g, a->at(x, 199 - y).g, 0.02f);
            rowsDiffer += std::fabs(a->at(x, y).r - a->at(x, 199 - y).r) + std::fabs(a->at(x, y).g - a->at(x, 199 - y).g);
        }
    EXPECT_GT(rowsDiffer, 1.0);  // the texture itself is not symmetric top to bottom
}

TEST_F(TextureOverlay, AmountZeroAndTheThumbnailRoadKeepToTheInputSize) {
    const std::string path = texture("grunge.png", {64, 48});
    TextureOverlayEffect zero;
    use(zero, path, {{"Amount", 0}});
    EXPECT_TRUE(samePixels(*render(zero, {90, 60}), *grey({90, 60})));
    // Without a reference image the units' thumbnails are used, resampled to the input.
    TextureOverlayEffect thumb;
    use(thumb, path, {{"Amount", 100}});
    render(thumb, {90, 60});
    const ImageDataPtr out = render(thumb, {90, 60}, 1, true, false);
    ASSERT_EQ(out->size(), Size(90, 60));
    for (int64_t i = 0; i < out->area(); ++i) ASSERT_TRUE(std::isfinite(out->data()[i].r));
}

}  // namespace
