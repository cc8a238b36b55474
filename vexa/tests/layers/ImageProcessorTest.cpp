/*
 * Covers the processor's ordered pool of layers: adding, removing, moving, converting and copying
 * them, and the links, geometry and flags that must follow each change. Layers are kept bottom
 * first, and a layer's level decides which ones below it in depth belong to its group. Tests
 * compare the pool by pointer, and clear the processing flags before a change so that only that
 * change can set them. A source that keeps its listener lets one test send an update from the
 * pixels through the layer to the processor's callback.
 */
#include <gtest/gtest.h>

#include <vexa/processor/ImageProcessor.h>

#include "LayerTestSupport.h"

using namespace vexa;
using namespace layertest;

namespace {

constexpr Size kSize{20, 10};

// Keeps the listener the layer installs, so that a test can announce new pixels.
class NotifyingSource : public ImageSource {
public:
    NotifyingSource()
        : ImageSource(ramp(kSize), std::make_shared<ImageMetadata>(QuarnelExifData(), nullptr)) {}
    // Const in the base class, which is why the stored listener is mutable.
    void setUpdateCallback(Listener listener) const override { listener_ = std::move(listener); }
    void notify() const {
        // Locking keeps the callback alive until its action has finished. The callback returns an
        // action that may be empty, so it is tested before it is run.
        if (auto callback = listener_.lock())
            if (auto action = (*callback)()) action();
    }
    bool listening() const { return !listener_.expired(); }

private:
    mutable Listener listener_;
};

std::shared_ptr<ImageLayer> imageLayer(Size size = kSize, size_t level = 0) {
    auto layer = std::make_shared<ImageLayer>(imageOf(ramp(size)));
    layer->setLevel(level);
    return layer;
}

std::shared_ptr<AdjustmentLayer> adjustmentLayer(size_t level = 0, bool lens = false) {
    auto layer = std::make_shared<AdjustmentLayer>(level);
    // One branch is converted to the base pointer explicitly, because the conditional operator
    // needs a common type for the two effects.
    layer->pushBackEffect(lens ? std::shared_ptr<Effect>(std::make_shared<FakeLensEffect>())
                               : std::make_shared<AddEffect>());
    return layer;
}

// Adds quietly (a lens effect without base layer is reported when pushed, not here).
void add(ImageProcessor& p, const BaseLayerPtr& layer, size_t index = size_t(-1)) { p.addLayer(layer, index); }

// Raw pointers identify the layers, so an expected order can be written as a plain list, bottom
// first.
std::vector<BaseLayer*> order(const ImageProcessor& p) {
    std::vector<BaseLayer*> v;
    for (const auto& l : p.layers()) v.push_back(l.get());
    return v;
}

void clearFlags(ImageProcessor& p) {
    for (const auto& l : p.layers()) l->setNeedProcessing(false);
}

TEST(ImageProcessor, AddingLayersSetsCanvasAndSharedGeometry) {
    ImageProcessor p;
    // An adjustment layer has no picture, so the canvas stays empty even when it goes in at index
    // 0.
    add(p, adjustmentLayer(), 0);
    EXPECT_EQ(p.canvasSize(), (Size{0, 0}));

    ImageProcessor q;
    auto base = imageLayer();
    ImageTransformSettings view = wholeView(kSize);
    view.roi = {2, 2, 10, 5};
    view.finalSize = {5, 3};
    view.crop = {0.0f, {1, 1, 18, 8}};
    base->setTransform(view);
    add(q, base, 0);
    // The canvas takes the size of the image, not the 5 × 3 output size or the crop.
    EXPECT_EQ(q.canvasSize(), kSize);

    auto second = imageLayer({8, 8});
    ImageTransformSettings own;
    own.mode = 1;
    own.customTransform = AffineTransform(1, 0, 0, 1, 3, 0);
    second->setTransform(own);
    second->setNeedProcessing(false);
    // An index past the end appends, so 99 becomes 1.
    add(q, second, 99);
    EXPECT_EQ(q.layerIndex(second), 1);
    EXPECT_EQ(q.canvasSize(), kSize);  // only index 0 or an empty pool set it
    // The added layer takes over size, region, output size and crop from the pool, so its size
    // becomes 20 × 10 although its image is 8 × 8. Its mode and custom transform stay its own, and
    // the changed geometry marks it for processing.
    const auto s = second->transformSettings();
    EXPECT_EQ(s.size, kSize);
    EXPECT_EQ(s.roi, view.roi);
    EXPECT_EQ(s.finalSize, view.finalSize);
    EXPECT_EQ(s.crop, view.crop);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.custom(), own.custom());
    EXPECT_TRUE(second->isNeedProcessing());

    auto bottom = adjustmentLayer();
    add(q, bottom, 0);
    EXPECT_EQ(q.layerIndex(bottom), 0);
}

TEST(ImageProcessor, PoolErrorsLeaveThePoolAlone) {
    ImageProcessor p;
    auto layer = imageLayer();
    add(p, layer);
    // The pool holds one layer, so index 1 is the first invalid one. Index 0 is valid but holds an
    // image layer, which has no effect parameters to return.
    struct Case {
        const char* message;
        std::function<void()> call;
    } cases[] = {
        {"Layer is null!", [&] { p.addLayer(nullptr, 0); }},
        {"Layer is already in ImageProcessor's layers pool", [&] { p.addLayer(layer, 0); }},
        {"Index is out of bounds!", [&] { EXPECT_FALSE(p.layerAtIndex(1)); }},
        {"Can't remove layer! There is no such layer in ImageProcessor's layers pool",
         [&] { p.removeLayer(imageLayer()); }},
        {"Can't move layer! There is no such layer in ImageProcessor's layers pool", [&] { p.moveLayer(imageLayer(), 0); }},
        {"Index is out of bounds!", [&] { EXPECT_FALSE(p.convertLayerAtIndexToAdjustmentLayer(1)); }},
        {"Index is out of bounds!", [&] { EXPECT_FALSE(p.convertLayerAtIndexToImageLayer(3, nullptr)); }},
        {"Incorrect idx: 1 of 1 layers", [&] { EXPECT_TRUE(p.getLayerParameters(1).empty()); }},
        {"Itsn't a Adjustment layer", [&] { EXPECT_TRUE(p.getLayerParameters(0).empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(mentions(stderrOf(c.call), c.message));
        // Checked after each call, so a refused change that still altered the pool is caught at
        // its own row.
        EXPECT_EQ(order(p), std::vector<BaseLayer*>{layer.get()});
    }
    EXPECT_EQ(p.layerIndex(imageLayer()), -1);
}

TEST(ImageProcessor, RemovingTakesTheGroupAndMarksTheLayerBelow) {
    ImageProcessor p;
    auto a = imageLayer(), b = imageLayer(kSize, 0), b1 = imageLayer(kSize, 1), b2 = imageLayer(kSize, 2),
         c = imageLayer();
    // The group of `b` runs on while the level stays above 0, so it takes in `b1` and the deeper
    // `b2` and ends at `c`.
    for (const auto& l : {a, b, b1, b2, c}) add(p, l);
    clearFlags(p);
    p.removeLayer(b);
    EXPECT_EQ(order(p), (std::vector<BaseLayer*>{a.get(), c.get()}));
    // What lies under the removed group is marked; the layer above it is not.
    EXPECT_TRUE(a->isNeedProcessing());
    EXPECT_FALSE(c->isNeedProcessing());

    clearFlags(p);
    p.removeLayer(a);  // at the bottom: the new first layer is marked
    EXPECT_TRUE(c->isNeedProcessing());
}

TEST(ImageProcessor, RemovingALensGroupReleasesItsImageLayer) {
    ImageProcessor p;
    auto image = imageLayer();
    add(p, image);
    auto lens = std::make_shared<AdjustmentLayer>(0);
    add(p, lens);
    lens->pushBackEffect(std::make_shared<FakeLensEffect>());
    // Links the two layers in both directions. The effect was pushed after the lens layer joined
    // the pool, so the link has to be brought up to date before it can be tested.
    p.validateLayers();
    ASSERT_EQ(image->getLensCorrectionLayer(), lens);
    ASSERT_EQ(lens->getBaseImageLayer(), image);
    // Both masks are set by hand, so the test can see that removing the correction clears them
    // without having to render first.
    image->setProcessWorkingMask(std::make_shared<MaskImage>(kSize, 1.0f));
    image->setProcessMaskThumbnail(std::make_shared<MaskImage>(Size{5, 2}, 1.0f));
    image->setNeedProcessing(false);

    // Both directions of the link must go, or the image layer would still refer to a correction
    // outside the pool.
    p.removeLayer(lens);
    EXPECT_FALSE(image->getLensCorrectionLayer());
    EXPECT_FALSE(lens->getBaseImageLayer());
    EXPECT_TRUE(image->isNeedProcessing());
    EXPECT_FALSE(image->processWorkingMask());
    EXPECT_FALSE(image->processMaskThumbnail());
}

// The target index refers to the pool before the move. Moving A to 3 hits C, whose group fills 3
// to 5, so A lands after index 5 and the order becomes 1, 2, 3, 4, 5, 0, 6.
TEST(ImageProcessor, MovingKeepsGroupsWhole) {
    // Pool: A(0) B(0) B1(1) C(0) C1(1) C2(1) D(0)
    struct Case {
        const char* name;
        int layer;  // index of the moved layer
        size_t to;
        std::vector<int> expected;  // original indices, bottom first
    } cases[] = {
        {"up onto a group lands above its sub-layers", 0, 3, {1, 2, 3, 4, 5, 0, 6}},
        {"a group moves up with its sub-layers", 1, 3, {0, 3, 4, 5, 1, 2, 6}},
        {"past the end goes to the top", 3, 50, {0, 1, 2, 6, 3, 4, 5}},
        {"down to the bottom", 3, 0, {3, 4, 5, 0, 1, 2, 6}},
        {"into its own group stays", 3, 4, {0, 1, 2, 3, 4, 5, 6}},
        {"onto itself stays", 6, 6, {0, 1, 2, 3, 4, 5, 6}},
    };
    const size_t levels[] = {0, 0, 1, 0, 1, 1, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageProcessor p;
        std::vector<BaseLayerPtr> layers;
        for (size_t level : levels) {
            layers.push_back(adjustmentLayer(level));
            add(p, layers.back());
        }
        // Adding layers sets the flags, so they are cleared before the move.
        clearFlags(p);
        p.moveLayer(layers[size_t(c.layer)], c.to);
        std::vector<BaseLayer*> expected;
        for (int i : c.expected) expected.push_back(layers[size_t(i)].get());
        EXPECT_EQ(order(p), expected);
        // Holds for the rows that leave the order alone as well: such a move still marks the
        // bottom layer.
        EXPECT_TRUE(p.layers().front()->isNeedProcessing());
    }
}

TEST(ImageProcessor, ConversionsReplaceInPlaceAndRelink) {
    ImageProcessor p;
    auto image = imageLayer();
    auto adjustment = adjustmentLayer();
    auto top = adjustmentLayer();
    add(p, image);
    add(p, adjustment);
    add(p, top);
    adjustment->setOpacity(0.4f);

    // The new image is 4 × 4, but the canvas keeps its size because index 1 is not the bottom.
    const auto converted = p.convertLayerAtIndexToImageLayer(1, imageOf(ramp({4, 4})));
    ASSERT_TRUE(converted);
    EXPECT_EQ(p.layerAtIndex(1), converted);
    EXPECT_EQ(converted->opacity(), 0.4f);
    EXPECT_EQ(top->getBaseImageLayer(), converted);  // the nearest image layer below
    EXPECT_EQ(p.canvasSize(), kSize);

    // With the image layer at index 1 gone, both adjustment layers must find the one at index 0
    // again.
    const auto back = p.convertLayerAtIndexToAdjustmentLayer(1);
    ASSERT_TRUE(back);
    EXPECT_EQ(p.layerAtIndex(1), back);
    EXPECT_EQ(back->getBaseImageLayer(), image);
    EXPECT_EQ(top->getBaseImageLayer(), image);

    const std::string log = libraryLogOf([&] {
        // Converting to the type a layer already has returns the same layer and only logs, so the
        // null image in the next call does no harm.
        EXPECT_EQ(p.convertLayerAtIndexToAdjustmentLayer(2), top);
        EXPECT_EQ(p.convertLayerAtIndexToImageLayer(0, nullptr), image);
    });
    EXPECT_TRUE(mentions(log, "Layer is already Adjustment")) << log;
    EXPECT_TRUE(mentions(log, "Layer is already Image")) << log;
    EXPECT_EQ(p.getLayersCount(), 3u);
}

TEST(ImageProcessor, ParametersOfAnAdjustmentLayer) {
    ImageProcessor p;
    add(p, imageLayer());
    auto adjustment = adjustmentLayer();
    adjustment->pushBackEffect(std::make_shared<AddEffect>());
    add(p, adjustment);
    const auto params = p.getLayerParameters(1);
    // One parameter list for each effect, in the order they were pushed.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[1][0].name, "Amount");
}

TEST(ImageProcessor, CopiesAreIndependent) {
    ImageProcessor p;
    auto image = imageLayer();
    auto adjustment = adjustmentLayer();
    add(p, image);
    add(p, adjustment);
    p.setShowMaskLayer(adjustment);
    p.setCropDescription({0.5f, {1, 2, 3, 4}});
    int calls = 0;
    p.setUpdateCallback([&] { ++calls; });

    ImageProcessor copy(p);
    ASSERT_EQ(copy.getLayersCount(), 2u);
    EXPECT_NE(copy.layerAtIndex(0), image);
    EXPECT_NE(copy.layerAtIndex(1), adjustment);
    // The mask layer is mapped to its counterpart in the copy, not left pointing into the original
    // pool; the base image links are rebuilt the same way.
    EXPECT_EQ(copy.showMaskLayer(), copy.layerAtIndex(1));
    EXPECT_EQ(copy.getCropDescription(), p.getCropDescription());
    EXPECT_EQ(copy.canvasSize(), kSize);
    const auto copiedAdjustment = std::static_pointer_cast<AdjustmentLayer>(copy.layerAtIndex(1));
    EXPECT_EQ(copiedAdjustment->getBaseImageLayer(), copy.layerAtIndex(0));
    EXPECT_FALSE(copy.update());  // no callback of its own

    copy.layerAtIndex(0)->setOpacity(0.1f);
    EXPECT_EQ(image->opacity(), 1.0f);

    // A layer outside the pool has no counterpart, so the copy ends up with no mask layer.
    p.setShowMaskLayer(imageLayer());  // not in the pool
    EXPECT_FALSE(ImageProcessor(p).showMaskLayer());
}

TEST(ImageProcessor, ImageUpdatesReachTheOwnerWhileTheProcessorLives) {
    // The source and the layer are created outside the block and outlive the processor, which is
    // the situation the last checks need.
    auto source = std::make_shared<NotifyingSource>();
    auto layer = std::make_shared<ImageLayer>(std::make_shared<Image>(source));
    int calls = 0;
    {
        ImageProcessor p;
        p.setUpdateCallback([&] { ++calls; });
        p.addLayer(layer, 0);
        EXPECT_FALSE(p.isUpdated());
        // The notification passes through the listener the layer installed, marks the processor as
        // updated and calls the owner's callback once.
        source->notify();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(p.isUpdated());
    }
    EXPECT_FALSE(source->listening());
    source->notify();  // the processor is gone: nothing happens
    EXPECT_EQ(calls, 1);
}

TEST(ImageProcessor, CropIsSetThroughTheDescriptionOnly) {
    ImageProcessor p;
    EXPECT_EQ(p.getCropDescription(), CropDescriptionNone);
    // Setting the rectangle directly leaves the description at its default.
    p.setCropRect({1, 1, 5, 5});
    EXPECT_EQ(p.getCropDescription(), CropDescriptionNone);
}

}  // namespace
