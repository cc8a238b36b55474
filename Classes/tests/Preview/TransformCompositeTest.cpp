/*
 * Checks how a transformed image layer is blended, masked and placed over a background picture.
 * Composite builds the layer tree, grab renders it into an image, and the tests compare single
 * pixels with colours worked out by hand. Placement is tested without rendering: a test changes
 * the fake layer's transform, posts the change notification and reads the frame of the preview
 * layer. The fake layer stays shared with the composite, so a changed field is seen at the next
 * update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformedImageMaskLayer.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {

struct FakeLayer : VXTransformableLayerProtocol {
    // The fields are plain so that a test can change them after the composite exists; changing one
    // sends no notification by itself.
    ns::Size size;
    double opacity = 1.0;
    std::string blend = "Normal";
    std::optional<ns::AffineTransform> transform;
    ns::Size imageSize() const override { return size; }
    double amount() const override { return opacity; }
    std::string blendModeIdentifier() const override { return blend; }
    std::optional<ns::AffineTransform> affineTransform() const override { return transform; }
    std::optional<ns::AffineTransform> cropAffineTransform() const override { return std::nullopt; }
    // The change notification is posted with this same address as its object, which is how the
    // composite tells its own layer from another.
    const void* notificationObject() const override { return this; }
};

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The background picture with the composite on it, as the view arranges them.
struct Composite {
    std::shared_ptr<ns::Layer> root = std::make_shared<ns::Layer>();
    std::shared_ptr<VXRestrictedBoundsLayer> background = std::make_shared<VXRestrictedBoundsLayer>();
    std::shared_ptr<FakeLayer> layer = std::make_shared<FakeLayer>();
    std::shared_ptr<VXTransformedImageMaskLayer> top;

    Composite(int w, int h, QColor below, QColor above, const std::string& blend, double amount,
              std::shared_ptr<VXCanvasImage> mask = nullptr) {
        // Size, amount and blend are filled in before the composite is created, because nothing
        // announces a later change to them here.
        layer->size = {double(w), double(h)};
        layer->opacity = amount;
        layer->blend = blend;
        root->setBounds(ns::Rect(0, 0, w, h));
        root->setAnchorPoint({0, 0});
        background->setAnchorPoint({0, 0});
        background->setOBounds(ns::Rect(0, 0, w, h));
        background->setContents(solid(w, h, below));
        root->addSublayer(background);
        top = VXTransformedImageMaskLayer::initWithImageLayer(layer, mask, VXCanvasImage::withRaster(solid(w, h, above)));
        // Both sizes come from the background, so its oBounds must be set first. For a large
        // picture bounds is the reduced size, and the frame has to use that one, as it is in the
        // background's coordinates.
        top->setOBounds(background->oBounds());
        top->setFrame(background->bounds());
        background->addSublayer(top);
    }

    QImage grab() const {
        const ns::Rect b = root->bounds();
        QImage out(int(b.size.width), int(b.size.height), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        // Layer y counts up and image rows count down: with a height of 8, layer y 0 lands on the
        // bottom edge, 8 - 0 = 8.
        p.translate(0, b.size.height);
        p.scale(1, -1);
        root->render(p);
        return out;
    }
};

// The default tolerance of 1 absorbs rounding to 8 bits per channel.
void expectColorNear(QColor got, QColor want, int tolerance = 1) {
    EXPECT_NEAR(got.red(), want.red(), tolerance);
    EXPECT_NEAR(got.green(), want.green(), tolerance);
    EXPECT_NEAR(got.blue(), want.blue(), tolerance);
}

TEST(TransformComposite, BlendModesAndAmount) {
    EXPECT_EQ(VXTransformedImageMaskLayer::blendForIdentifier("Screen")->first, "CIScreenBlendMode");
    // A name with no blend gives an empty result, and Normal is such a name: its composite has an
    // empty filter and is drawn plainly.
    EXPECT_FALSE(VXTransformedImageMaskLayer::blendForIdentifier("Normal"));
    EXPECT_FALSE(VXTransformedImageMaskLayer::blendForIdentifier("Dissolve"));

    Composite screen(16, 8, QColor(128, 128, 128), QColor(128, 128, 128), "Screen", 1.0);
    EXPECT_EQ(screen.top->compositingFilter(), "CIScreenBlendMode");
    // Screen gives 128 + 128 - 128 * 128 / 255, about 191.75, hence 192.
    expectColorNear(screen.grab().pixelColor(8, 4), QColor(192, 192, 192));

    Composite normal(16, 8, Qt::blue, Qt::red, "Normal", 0.5);
    EXPECT_EQ(normal.top->compositingFilter(), "");
    expectColorNear(normal.grab().pixelColor(8, 4), QColor(128, 0, 127));
}

// The blends QPainter lacks, against the separable and non-separable formulas.
TEST(TransformComposite, BlendsWrittenHere) {
    // Each channel is background minus source, stopped at zero: 200 - 50 = 150, 100 - 150 gives 0,
    // and 50 - 25 = 25.
    expectColorNear(Composite(8, 8, QColor(200, 100, 50), QColor(50, 150, 25), "Subtract", 1.0).grab().pixelColor(4, 4),
                    QColor(150, 0, 25));
    // A grey source gives a grey of its own luminance over a grey background.
    expectColorNear(Composite(8, 8, QColor(40, 40, 40), QColor(200, 200, 200), "Luminosity", 1.0).grab().pixelColor(4, 4),
                    QColor(200, 200, 200));
    // Over a grey background, hue and colour of any source leave the background's grey.
    expectColorNear(Composite(8, 8, QColor(90, 90, 90), QColor(255, 0, 0), "Hue", 1.0).grab().pixelColor(4, 4),
                    QColor(90, 90, 90));
    // Colour keeps the background's luminance: red at the luminance of that grey.
    const QColor c = Composite(8, 8, QColor(90, 90, 90), QColor(255, 0, 0), "Color", 1.0).grab().pixelColor(4, 4);
    // Red has a luminance of 0.3 * 255 = 76.5, so it is raised by 13.5 to reach 90. That takes the
    // red channel past 255, and pulling it back towards grey gives about (255, 19, 19), whose
    // luminance is again 90.
    EXPECT_NEAR(0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue(), 90, 1.5);
    EXPECT_GT(c.red(), c.green());
    // Half the amount: halfway between the background and the full blend.
    expectColorNear(Composite(8, 8, QColor(200, 100, 50), QColor(50, 150, 25), "Subtract", 0.5).grab().pixelColor(4, 4),
                    QColor(175, 50, 38), 2);
}

TEST(TransformComposite, MaskOfAnotherSizeIsStretched) {
    // Opaque on the left half, clear on the right; the composite is ten times its size.
    QImage m(4, 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the right half must be cleared explicitly.
    m.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) m.setPixelColor(x, y, QColor(255, 255, 255, 255));
    Composite c(40, 20, Qt::blue, Qt::red, "Normal", 1.0, VXCanvasImage::withRaster(m));
    const QImage g = c.grab();
    // Stretched tenfold, the opaque columns cover x 0 to 19. An unstretched mask would end at x 2
    // and fail at (12, 1). The samples keep clear of x 20, where scaling may mix the two halves.
    expectColorNear(g.pixelColor(2, 10), Qt::red);
    expectColorNear(g.pixelColor(12, 1), Qt::red);
    expectColorNear(g.pixelColor(28, 18), Qt::blue);
    expectColorNear(g.pixelColor(37, 10), Qt::blue);
}

ns::Rect previewFrame(const VXTransformedImageMaskLayer& top) { return top.transformedImagePreviewLayer()->frame(); }

void expectRectNear(const ns::Rect& a, const ns::Rect& b) {
    EXPECT_NEAR(a.origin.x, b.origin.x, 1e-6);
    EXPECT_NEAR(a.origin.y, b.origin.y, 1e-6);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-6);
    EXPECT_NEAR(a.size.height, b.size.height, 1e-6);
}

TEST(TransformComposite, PlacementFollowsOnlyItsOwnLayer) {
    // Large enough that both layers are backed at a reduced size.
    Composite c(4000, 2000, Qt::blue, Qt::red, "Normal", 1.0);
    // 4000 by 2000 is backed at 0.425 of its size, and transforms given in full-size units shrink
    // by the same factor: a move of 400 becomes 170.
    EXPECT_EQ(c.top->bounds(), ns::Rect(0, 0, 1700, 850));
    expectRectNear(previewFrame(*c.top), c.top->bounds());

    ns::AffineTransform moved;
    moved.translateBy(400, 0);
    c.layer->transform = moved;
    FakeLayer other;
    // The composite's own transform has already changed, so a reaction to this foreign sender
    // would show as a shifted frame.
    ns::NotificationCenter::defaultCenter().post(kVXLayerDidChangeTransformNotification, &other);
    expectRectNear(previewFrame(*c.top), c.top->bounds());

    ns::NotificationCenter::defaultCenter().post(kVXLayerDidChangeTransformNotification, c.layer.get());
    expectRectNear(previewFrame(*c.top), ns::Rect(170, 0, 1700, 850));

    // Half size and turned a quarter: the frame's sides swap.
    ns::AffineTransform turned;
    turned.rotateByDegrees(90);
    turned.scaleBy(0.5);
    c.layer->transform = turned;
    // Called directly with an empty notification: the transform is read from the layer, not from
    // the message.
    c.top->layerTransformDidChange({});
    const ns::Rect f = previewFrame(*c.top);
    // Half of 1700 by 850 is 850 by 425, and the quarter turn makes it 425 by 850.
    EXPECT_NEAR(f.size.width, 425, 1e-6);
    EXPECT_NEAR(f.size.height, 850, 1e-6);

    c.top->stopObservingNotificationsFromImageLayer(c.layer);
    c.layer->transform.reset();
    ns::NotificationCenter::defaultCenter().post(kVXLayerDidChangeTransformNotification, c.layer.get());
    // Had it still been observing, the cleared transform would have brought the width back to
    // 1700.
    EXPECT_NEAR(previewFrame(*c.top).size.width, 425, 1e-6);
}

TEST(TransformComposite, WithoutALayerNothingIsDerived) {
    auto top = VXTransformedImageMaskLayer::initWithImageLayer(nullptr, nullptr, nullptr);
    EXPECT_EQ(top->compositingFilter(), "");
    EXPECT_EQ(top->transformedImagePreviewLayer()->opacity(), 0.0);
    EXPECT_FALSE(top->mask());
    top->setOBounds(ns::Rect(0, 0, 100, 100));  // empty preview: placed at the origin, no crash
    EXPECT_TRUE(top->masksToBounds());
}

}  // namespace
