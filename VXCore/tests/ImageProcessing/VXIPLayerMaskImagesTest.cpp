#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/layers/ImageLayer.h>

#include <Platform/ImageIO/NSImage.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXCalibratedColor.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"
#include "VXCore/tests/ImageProcessing/MaskFixture.h"

using namespace vxtest;

namespace {

class MaskImagesTest : public MaskFixture {
protected:
    // The layer's library canvas (what previews fit) and the processor's crop.
    void setCanvas(vexa::Size canvas, vexa::CropDescription crop = vexa::CropDescriptionNone) {
        vexa::ImageTransformSettings settings = layer_->cppLayer()->transformSettings();
        settings.size = canvas;
        layer_->cppLayer()->setTransform(settings);
        library_->setCropDescription(crop);
    }
    void giveMask(std::vector<float> values, vexa::Size size) {
        setCanvas(size);
        layer_->cppLayer()->setMask(std::make_shared<vexa::MaskImage>(values.data(), size));
    }
    void markHasMask() { layer_->childDidChangeState(layer_->mask().get(), {{kVXLayerMaskDidChangeNotification, true}}); }
    // The red samples of the first row of a picture drawn white on black.
    static std::vector<int> reds(const std::shared_ptr<VXIPImage>& image) {
        std::vector<int> out;
        const auto cg = image ? image->CGImage() : nullptr;
        if (!cg) return out;
        for (size_t x = 0; x < cg->width; ++x) out.push_back(cg->pixels[x * 4]);
        return out;
    }
    const VXCalibratedColor black_{0, 0, 0, 1}, white_{1, 1, 1, 1};
};

// A processor with a canvas, for the picture preview of an image layer.
struct CanvasProcessor : TestProcessor {
    ns::Size canvas;
    ns::Size canvasSize() const override { return canvas; }
};

}  // namespace

TEST_F(MaskImagesTest, FittedSizesFollowTheCanvasOrTheCrop) {
    struct Case {
        vexa::Size canvas;
        vexa::CropDescription crop;
        ns::Size fit, expected;
    };
    const Case cases[] = {
        {{3000, 2000}, vexa::CropDescriptionNone, {300, 300}, {300, 200}},
        {{3000, 2000}, {0.0f, {100, 100, 1000, 1000}}, {300, 300}, {300, 300}},
        // The height, a third of a pixel, is raised to one.
        {{3000, 1000}, vexa::CropDescriptionNone, {1, 1000}, {1, 1}},
        // Nothing to fit.
        {{0, 0}, vexa::CropDescriptionNone, {300, 300}, {0, 0}},
    };
    for (const Case& c : cases) {
        setCanvas(c.canvas, c.crop);
        EXPECT_EQ(layer_->maskFittedSize(c.fit), c.expected) << c.canvas.width << " x " << c.canvas.height;
    }
    // Settings for the preview: the whole view, no custom transform, the processor's crop.
    setCanvas({3000, 2000}, {0.0f, {100, 100, 1000, 1000}});
    const auto settings = layer_->transformSettinsForFitSize({300, 300}, library_);
    EXPECT_EQ(settings.roi, (vexa::RectF{0, 0, 1000, 1000}));
    EXPECT_EQ(settings.size, (vexa::Size{3000, 2000}));
    EXPECT_EQ(settings.mode, 0);
    EXPECT_EQ(settings.crop.rect, (vexa::Rect{100, 100, 1000, 1000}));
    EXPECT_EQ(layer_->transformSettinsForFitSize({300, 300}, nullptr).finalSize, vexa::Size{});
}

TEST_F(MaskImagesTest, EmptinessLooksAtTheValues) {
    EXPECT_TRUE(layer_->isMaskEmpty());  // no mask
    giveMask({1, 1, 1, 1}, {2, 2});
    EXPECT_TRUE(layer_->isMaskEmpty()) << "the layer does not own a mask yet";
    markHasMask();
    EXPECT_FALSE(layer_->isMaskEmpty());
    giveMask({0, 0, -1, 0}, {2, 2});
    EXPECT_TRUE(layer_->isMaskEmpty());
    giveMask({0, 0, 0, 0.01f}, {2, 2});
    EXPECT_FALSE(layer_->isMaskEmpty());
    layer_->cppLayer()->removeMask();
    EXPECT_TRUE(layer_->isMaskEmpty());
}

// A stroke reaches the library mask on the brush engine's own worker; asked at once, the
// emptiness and a copy of the mask must count it, not read the mask while the worker paints it.
TEST_F(MaskImagesTest, AStrokeJustPaintedCountsInTheEmptinessAndTheMasksCopy) {
    for (int round = 0; round < 20; ++round) {
        editor_->beginStroke();
        markHasMask();
        editor_->updateAtRelativePoint(0.5, 0.5, 0.2, 100, 0);
        settle();  // the stroke's operation has run and handed its dabs to the brush worker
        EXPECT_FALSE(layer_->isMaskEmpty()) << "round " << round;
        editor_->updateAtRelativePoint(0.3, 0.3, 0.2, 100, 0);
        settle();
        const auto copy = layer_->getMask();
        ASSERT_TRUE(copy && copy->buffer());
        // The copy holds both dabs: it equals the mask once the worker has nothing left to paint.
        editor_->waitForPaintedStrokes();
        const auto library = layer_->cppLayer()->mask();
        ASSERT_EQ(copy->buffer()->size(), size_t(library->width()) * size_t(library->height()));
        EXPECT_TRUE(std::equal(copy->buffer()->begin(), copy->buffer()->end(), library->data())) << "round " << round;
        editor_->endStroke();
        editor_->setBrushStack(ns::Array{});
    }
}

TEST_F(MaskImagesTest, ColouredPictureTruncatesTheMaskIntoAlpha) {
    giveMask({0.5f, 2.0f, -1.0f, 0.0f, 1.0f}, {5, 1});
    const auto picture = layer_->getMaskImageWithBackgroundColor(black_, white_, {5, 1});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (ns::Size{5, 1}));
    EXPECT_EQ(reds(picture), (std::vector<int>{127, 255, 0, 0, 255}));
    // The foreground takes the mask as alpha over the background.
    const auto red = layer_->getMaskImageWithBackgroundColor(white_, {1, 0, 0, 1}, {5, 1});
    ASSERT_TRUE(red);
    const auto cg = red->CGImage();
    EXPECT_EQ(cg->pixels[4 * 4 + 0], 255);
    EXPECT_EQ(cg->pixels[4 * 4 + 1], 0);
    EXPECT_EQ(cg->pixels[3 * 4 + 1], 255) << "unmasked pixels keep the background";

    EXPECT_FALSE(layer_->getMaskImageWithBackgroundColor(black_, white_, {0, 40}));
    layer_->cppLayer()->removeMask();
    EXPECT_FALSE(layer_->getMaskImageWithBackgroundColor(black_, white_, {5, 1}));
    EXPECT_EQ(layer_->debugQuickLookObject().cgImage, nullptr);
}

TEST_F(MaskImagesTest, ColouredPictureRunsInlineWithoutQueueOrOnIt) {
    giveMask({1.0f, 0.0f}, {2, 1});
    // From an operation of the processing queue itself.
    std::shared_ptr<VXIPImage> fromQueue;
    processor_->queue->addOperationWithBlock(
        [&] { fromQueue = layer_->getMaskImageWithBackgroundColor(black_, white_, {2, 1}); });
    drain();
    EXPECT_EQ(reds(fromQueue), (std::vector<int>{255, 0}));
    // Outside any processor.
    layer_->setParent({});
    EXPECT_EQ(reds(layer_->getMaskImageWithBackgroundColor(black_, white_, {2, 1})), (std::vector<int>{255, 0}));
    layer_->setParent(processor_);
}

TEST_F(MaskImagesTest, EnablingTheMaskIsOneStepWithItsNotification) {
    EXPECT_TRUE(layer_->maskEnabled());
    const auto before = steps().size();
    layer_->setMaskEnabled(true);
    EXPECT_EQ(steps().size(), before);
    forget();
    recording_->calls.clear();
    layer_->setMaskEnabled(false);
    settle();
    const auto all = steps();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back().first, "Layer: Mask Disabled");
    EXPECT_FALSE(layer_->maskEnabled());
    EXPECT_FALSE(layer_->cppLayer()->isUseMask());
    const auto posted = take(VXLayerMaskDidChangeEnabledStateNotification);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, layer_.get());
    ASSERT_FALSE(recording_->calls.empty());
    EXPECT_EQ(recording_->calls.back().first, layer_.get());

    layer_->cppLayer()->setNeedReblend(false);
    layer_->markMaskDidChange();
    drain();
    EXPECT_TRUE(layer_->cppLayer()->isNeedReblend());
    EXPECT_TRUE(layer_->cppLayer()->isUseMask());
}

TEST(LayerPicturePreview, ImageLayersFitTheirPictureOthersAnswerNone) {
    auto processor = std::make_shared<CanvasProcessor>();
    processor->canvas = {30, 20};
    auto data = std::make_shared<vexa::ImageData>(vexa::Size{30, 20}, vexa::PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                                 vexa::ImageDataColorProfileType_sRGB);
    auto image = VXIPLayer::initWithImageData(data);
    ASSERT_TRUE(image);
    auto library = std::make_shared<vexa::ImageProcessor>();
    library->setCanvasSize({30, 20});
    library->addLayer(image->cppLayer(), 0);
    image->setProcessor(library);
    image->setParent(processor);
    auto adjustment = VXIPLayer::initWithDefaultSettings();
    adjustment->setProcessor(library);
    adjustment->setParent(processor);

    struct Answer {
        bool called = false;
        std::shared_ptr<VXIPImage> image;
    };
    auto ask = [&](const std::shared_ptr<VXIPLayer>& layer, ns::Size size) {
        Answer answer;
        layer->imageLayerPreviewFitToSize(size, [&answer](const std::shared_ptr<VXIPImage>& picture) {
            answer.called = true;
            answer.image = picture;
        });
        processor->queue->waitUntilAllOperationsAreFinished();
        ns::RunLoop::main().runUntilIdle();
        return answer;
    };
    // Fitted down, the picture is scaled straight, not through the library's affine road, which
    // reads the whole picture and warns on every call.
    testing::internal::CaptureStderr();
    const Answer fitted = ask(image, {15, 15});
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Bad vexa using #10"), std::string::npos);
    ASSERT_TRUE(fitted.called);
    ASSERT_TRUE(fitted.image);
    EXPECT_EQ(fitted.image->size(), (ns::Size{15, 10}));
    EXPECT_NEAR(fitted.image->floatImageData()[0], 0.5f, 1e-6f);
    const Answer none = ask(adjustment, {15, 15});
    EXPECT_TRUE(none.called);
    EXPECT_FALSE(none.image);
}
