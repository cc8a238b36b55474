/*
 * Checks how a picture layer is fitted to its processor's canvas, how its matrix converts between
 * the library's form and the node's, and which history steps and notifications a change of
 * transform leaves. The geometry tests use a picture in a plain library processor and read the
 * matrix back from the layer's settings. The step test uses the fixture's own processor instead,
 * since that one has the history. Pictures carry only a size, so large ones cost nothing.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessor.h>

#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

// A picture of the given size whose pixels are never touched: only its size matters here.
class SizedSource : public vexa::ImageSource {
public:
    // The base class is given a real 1 × 1 image, while size() reports the size asked for.
    SizedSource(int w, int h)
        : vexa::ImageSource(std::make_shared<const vexa::ImageData>(vexa::Size{1, 1}, vexa::ImageDataColorProfileType_sRGB),
                            std::make_shared<vexa::ImageMetadata>()),
          size_{w, h} {}
    vexa::Size size() const override { return size_; }

private:
    vexa::Size size_;
};

std::shared_ptr<vexa::Image> sized(int w, int h) { return std::make_shared<vexa::Image>(std::make_shared<const SizedSource>(w, h)); }

class LayerTransformTest : public vxtest::LayerFixture {
protected:
    // A 4000 × 2000 picture in a library processor with a 1000 × 1000 canvas.
    void SetUp() override {
        // The base fixture is built first; its processor and layer stay apart from the library
        // processor used here.
        LayerFixture::SetUp();
        picture_ = VXIPLayerFactory::layerWithVexaImage(sized(4000, 2000));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // picture.
        ASSERT_TRUE(picture_);
        picture_->setProcessor(library_);
        library_->addLayer(picture_->cppLayer(), 0);
        // Set after the layer has joined, and the layer's own settings keep the earlier size. The
        // conversion test therefore writes the size into the settings itself.
        library_->setCanvasSize({1000, 1000});
    }
    // The argument is the scale mode; the mode in the settings is another number, where 1 means
    // that the custom matrix applies. Each fit must end there, whichever scale mode was asked for.
    vexa::AffineTransform fitted(uint64_t mode, bool orientation = true) {
        picture_->adjustTransformForScaleMode(mode, orientation);
        const auto settings = picture_->cppLayer()->transformSettings();
        EXPECT_EQ(settings.mode, 1);
        return settings.custom();
    }

    std::shared_ptr<vexa::ImageProcessor> library_ = std::make_shared<vexa::ImageProcessor>();
    std::shared_ptr<VXIPLayer> picture_;
};

TEST_F(LayerTransformTest, ScaleModesStretchCoverAndFit) {
    struct Case {
        uint64_t mode;
        float sx, sy, tx, ty;
    };
    // The side ratios are 1000/4000 = 0.25 and 1000/2000 = 0.5. Mode 2 takes the larger: 2000 ×
    // 1000, shifted by (1000 − 2000)/2 = −500 in x. Mode 3 takes the smaller: 1000 × 500, shifted
    // by (1000 − 500)/2 = 250 in y. Mode 1 scales each side by its own ratio, and so do 0 and the
    // unknown 9.
    for (const Case& c : {Case{2, 0.5f, 0.5f, -500, 0}, Case{3, 0.25f, 0.25f, 0, 250}, Case{1, 0.25f, 0.5f, 0, 0},
                          Case{0, 0.25f, 0.5f, 0, 0}, Case{9, 0.25f, 0.5f, 0, 0}}) {
        const auto t = fitted(c.mode);
        EXPECT_FLOAT_EQ(t.m00, c.sx) << c.mode;
        EXPECT_FLOAT_EQ(t.m11, c.sy) << c.mode;
        EXPECT_FLOAT_EQ(t.m01, 0) << c.mode;
        EXPECT_FLOAT_EQ(t.tx, c.tx) << c.mode;
        EXPECT_FLOAT_EQ(t.ty, c.ty) << c.mode;
    }
}

TEST_F(LayerTransformTest, ATurnedPictureCountsWithItsSidesSwapped) {
    // Orientation 6 is a quarter turn. It is set on the processor, and the fit carries it into the
    // layer's settings.
    library_->setImageOrientation(6);
    // Cover: 2000 × 4000 scaled by 0.5 fills the width and overhangs 500 above and below.
    const auto t = fitted(2);
    EXPECT_EQ(picture_->cppLayer()->transformSettings().orientation, 6);
    // A quarter turn moves the scale into the off-diagonal elements, so the test compares the box
    // around the four mapped corners rather than single elements. The start values lie far
    // outside, so the first corner replaces them all.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const vexa::PointF corner : {vexa::PointF{0, 0}, vexa::PointF{4000, 0}, vexa::PointF{0, 2000}, vexa::PointF{4000, 2000}}) {
        const auto p = t.transformPoint(corner);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, 0, 1e-2);
    EXPECT_NEAR(maxX, 1000, 1e-2);
    EXPECT_NEAR(minY, -500, 1e-2);
    EXPECT_NEAR(maxY, 1500, 1e-2);
    // Without the flag the orientation is stored but the picture is not turned.
    const auto flat = fitted(2, false);
    // Same numbers as the unturned cover fit: 4000 × 0.5 = 2000 wide, 500 over on each side.
    EXPECT_FLOAT_EQ(flat.m00, 0.5f);
    EXPECT_FLOAT_EQ(flat.tx, -500);
    EXPECT_EQ(picture_->cppLayer()->transformSettings().orientation, 6);
}

TEST_F(LayerTransformTest, TheTwoFormsConvertBothWays) {
    // Mode 0 reads back as the identity in the node's form: a shift by the canvas height less
    // the picture height (the layer's canvas is the 4000 × 2000 it joined the processor with).
    auto settings = picture_->cppLayer()->transformSettings();
    // The canvas height enters the conversion, so it is set to the 1000 that the expected shift
    // counts with.
    settings.size = {1000, 1000};
    settings.mode = 0;
    picture_->cppLayer()->setTransform(settings);
    const auto identity = picture_->getAffineTransformFromCppLayer().transformStruct();
    EXPECT_DOUBLE_EQ(identity.m11, 1);
    EXPECT_DOUBLE_EQ(identity.m22, 1);
    EXPECT_DOUBLE_EQ(identity.tX, 0);
    // Only the vertical shift differs between the two forms; x stays 0.
    EXPECT_DOUBLE_EQ(identity.tY, 1000 - 2000);

    ns::AffineTransform t;
    // Shift, turn and uneven scale together make all six elements non-zero and different, so a
    // swapped pair or a lost sign would show.
    t.translateBy(12.5, -7);
    t.rotateByDegrees(30);
    t.scaleBy(0.5, 0.25);
    picture_->setAffineTransform(t);
    EXPECT_EQ(picture_->cppLayer()->transformSettings().mode, 1);
    const auto back = picture_->getAffineTransformFromCppLayer().transformStruct();
    const auto want = t.transformStruct();
    for (auto [got, expected] : {std::pair{back.m11, want.m11}, {back.m12, want.m12}, {back.m21, want.m21},
                                 {back.m22, want.m22}, {back.tX, want.tX}, {back.tY, want.tY}})
        EXPECT_NEAR(got, expected, 1e-4);
    // A matrix set by hand belongs to no fit, so the scale mode reads 0.
    EXPECT_EQ(picture_->textureScaleMode(), 0u);
}

TEST_F(LayerTransformTest, FreeTransformAndScaleModeSteps) {
    ns::AffineTransform t;
    t.scaleBy(2);
    layer_->setAffineTransform(t);
    endPass();
    layer_->setAffineTransform(t);  // equal: nothing
    endPass();
    // Taking the matrix away returns the settings to mode 0 and counts as a change of its own.
    layer_->setAffineTransform(std::nullopt);
    drain();
    EXPECT_EQ(layer_->cppLayer()->transformSettings().mode, 0);
    const auto s = steps();
    // One step for setting and one for clearing; the equal matrix in between adds neither a step
    // nor a notification.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].first, "Free Transform Tool: Apply");
    EXPECT_EQ(take(kVXLayerDidChangeTransformNotification).size(), 2u);

    // Refit on the queue, the result stored on the main queue.
    const auto image = VXIPLayerFactory::layerWithVexaImage(sized(400, 200));
    // The layer's name becomes the front part of the step's text checked below.
    image->setName("Texture");
    image->setParent(processor_);
    image->setTextureScaleMode(1);
    drain();
    endPass();
    EXPECT_EQ(image->textureScaleMode(), 1u);
    ASSERT_TRUE(image->affineTransform());
    EXPECT_EQ(take(kVXLayerDidChangeScaleTextureNotification).size(), 1u);
    EXPECT_EQ(steps().back().first, "Texture: Texture Scale Mode Changed");

    // A crop change drops a fitted picture to mode 0 and leaves it where it is.
    const auto placed = image->affineTransform();
    // A description with default values is enough to count as a crop change.
    image->setCropDescription(std::make_shared<VXTCropDescription>());
    endPass();
    EXPECT_EQ(image->textureScaleMode(), 0u);
    EXPECT_EQ(image->affineTransform(), placed);
    image->setImageOrientation(6);
    EXPECT_EQ(image->imageOrientation(), 6u);
    // The stored orientation does not swap the reported size: the width stays 400. A layer without
    // a picture reports 0.
    EXPECT_EQ(image->imageSize().width, 400);
    EXPECT_EQ(layer_->imageSize().width, 0);
}

}  // namespace
