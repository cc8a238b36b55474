#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

using namespace vxtest;

namespace {

class LayerCopyTest : public LayerFixture {
protected:
    static double value(const std::shared_ptr<VXIPLayer>& layer, std::size_t effect, std::size_t parameter) {
        return (*(*layer->effects())[effect]->parameters())[parameter]->value();
    }
    static void set(const std::shared_ptr<VXIPLayer>& layer, std::size_t effect, std::size_t parameter, double v) {
        (*(*layer->effects())[effect]->parameters())[parameter]->setValue(v);
    }
};

}  // namespace

TEST_F(LayerCopyTest, FullCopyRebuildsTheChildrenFromTheSource) {
    auto source = named("Source");
    source->addLayer(named("First", "Tone"));
    source->addLayer(named("Second", "Color"));
    source->setAmount(0.4);
    auto target = named("Target");
    for (int i = 0; i < 3; ++i) target->addLayer(named("Old" + std::to_string(i)));
    target->addEffect(effect(2));
    set(target, 0, 0, 9);

    target->copyParamsFromLayer(source);
    const auto children = target->subLayers();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->name(), "First");
    EXPECT_EQ(children[1]->name(), "Second");
    EXPECT_DOUBLE_EQ(target->amount(), 0.4);
    EXPECT_EQ(target->name(), "Source");
    EXPECT_DOUBLE_EQ(value(target, 0, 0), 9.0);  // with children, the own effects are not copied
}

TEST_F(LayerCopyTest, FullCopyWithoutChildrenCopiesEffectsWithinTheShorterList) {
    auto source = named("Source");
    for (int i = 0; i < 3; ++i) source->addEffect(effect(2));
    set(source, 0, 0, 4);
    set(source, 2, 0, 6);
    auto target = named("Target");
    target->addEffect(effect(2));
    target->copyParamsFromLayer(source);
    ASSERT_EQ(target->effects()->size(), 1u);
    EXPECT_DOUBLE_EQ(value(target, 0, 0), 4.0);
}

TEST_F(LayerCopyTest, DevelopCopyKeepsTheTreeAndMatchesByKind) {
    auto source = named("Source", kVXDevelopAdjustmentLayerIdentifier);
    for (const char* kind : {"Raw", "Lens", "Extra"}) {
        auto child = named(kind, kind);
        child->addEffect(effect(1));
        source->addLayer(child);
    }
    auto target = named("Target", kVXDevelopAdjustmentLayerIdentifier);
    auto raw = named("R", "Raw");
    raw->addEffect(effect(1));
    auto other = named("O", "Other");
    other->addEffect(effect(1));
    target->addLayer(raw);
    target->addLayer(other);
    set(source->subLayers()[0], 0, 0, 7);
    set(source->subLayers()[1], 0, 0, 8);

    target->copyParamsFromLayer(source);
    ASSERT_EQ(target->subLayers(), (VXIPLayer::Layers{raw, other}));
    EXPECT_DOUBLE_EQ(value(raw, 0, 0), 7.0);
    EXPECT_DOUBLE_EQ(value(other, 0, 0), 0.0);
}

TEST_F(LayerCopyTest, ApplyNeedsTheSameShapeAndRegistersNothing) {
    auto source = named("Source");
    source->addEffect(effect(2));
    set(source, 0, 1, 5);
    source->setAmount(0.6);
    auto wider = named("Wider");
    wider->addEffect(effect(2));
    wider->addEffect(effect(2));
    wider->setAmount(0.2);
    layer_->addEffect(effect(2));
    endPass();
    const auto before = steps().size();

    layer_->applyParamsFromLayer(wider);
    EXPECT_DOUBLE_EQ(layer_->amount(), 1.0);
    layer_->applyParamsFromLayer(source);
    EXPECT_DOUBLE_EQ(layer_->amount(), 0.6);
    EXPECT_DOUBLE_EQ(value(layer_, 0, 1), 5.0);
    EXPECT_EQ(steps().size(), before);
    EXPECT_FALSE(processor_->manager->disableHistoryRegistration());
}

TEST_F(LayerCopyTest, FullCopyKeepsThePresetAndThePlacementOfTheSource) {
    // Rebuilding the children reads as an edit of them and placing the texture as a free
    // transform; neither may cost the copy what the source had.
    auto source = named("Source");
    source->addLayer(named("First", "Tone"));
    const ns::AffineTransform placed(ns::AffineTransformStruct{0.5, 0, 0, 0.5, 10, 20});
    source->setAffineTransform(placed);
    source->setTextureScaleMode(2, false);
    source->setPresetUUID(std::string("preset-1"));
    auto target = named("Target");
    target->addLayer(named("Old"));

    ASSERT_EQ(source->presetUUID(), std::optional<std::string>("preset-1"));
    target->copyParamsFromLayer(source);
    EXPECT_EQ(source->presetUUID(), std::optional<std::string>("preset-1"));
    EXPECT_EQ(target->presetUUID(), std::optional<std::string>("preset-1"));
    EXPECT_EQ(target->textureScaleMode(), 2u);
    EXPECT_EQ(target->affineTransform(), std::optional<ns::AffineTransform>(placed));
}
