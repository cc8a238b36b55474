#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <vexa/layers/AdjustmentLayer.h>

#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

// An image layer whose picture counts as raw.
class RawImageLayer : public VXIPImageLayer {
public:
    static std::shared_ptr<RawImageLayer> create() { return make<RawImageLayer>(std::make_shared<vexa::AdjustmentLayer>()); }
    bool isRaw() const override { return true; }

protected:
    friend class VXIPLayer;
    using VXIPImageLayer::VXIPImageLayer;
};

// Image layers under the processor, with the shipped catalogue.
class ImageLayerTest : public LayerFixture {
protected:
    void SetUp() override {
        const char* source = std::getenv("VX_SOURCE_DIR");
        if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
        fs::copy_file(fs::path(source) / "Resources" / "EffectsInfo.plist", folders_.resources() / "EffectsInfo.plist");
        LayerFixture::SetUp();
    }
    template <class L>
    std::shared_ptr<L> underProcessor(std::shared_ptr<L> layer) {
        layer->setName("Image");
        layer->setParent(processor_);
        processor_->topLayers.push_back(layer);
        endPass();
        return layer;
    }
};

}  // namespace

TEST_F(ImageLayerTest, DevelopLayerIsMadeHiddenFirstWithoutAStep) {
    auto image = underProcessor(VXIPImageLayer::initWithDefaultSettings());
    const auto before = steps().size();
    const auto develop = image->developLayer();
    ASSERT_TRUE(develop);
    EXPECT_TRUE(VXIPLayerAdditional::isDevelopLayer(*develop));
    EXPECT_TRUE(develop->hidden());
    EXPECT_EQ(image->subLayers().front(), develop);
    EXPECT_EQ(image->developLayer(), develop);
    EXPECT_EQ(image->subLayers().size(), 1u);
    EXPECT_EQ(steps().size(), before);
    EXPECT_FALSE(image->isAdjustmentLayer());
    EXPECT_TRUE(image->hasVelmoraDefaultDCP());

    auto grandchild = named("Inner");
    auto child = named("Child");
    child->addLayer(grandchild);
    develop->addLayer(child);
    EXPECT_TRUE(VXIPLayerAdditional::isDevelopLayerOrDescendant(*grandchild));
    EXPECT_FALSE(VXIPLayerAdditional::isDevelopLayerOrDescendant(*image));
}

TEST_F(ImageLayerTest, ListOperationsKeepTheDevelopLayerFirst) {
    auto image = underProcessor(VXIPImageLayer::initWithDefaultSettings());
    const auto develop = image->developLayer();
    develop->setHidden(false);
    const auto a = named("A"), b = named("B");
    image->setLayers({a, b});
    EXPECT_EQ(image->subLayers(), (VXIPLayer::Layers{develop, a, b}));
    EXPECT_TRUE(develop->hidden());

    auto incoming = named("Incoming", kVXDevelopAdjustmentLayerIdentifier);
    incoming->setAmount(0.3);
    const auto c = named("C");
    image->setLayers({incoming, c});
    EXPECT_EQ(image->subLayers(), (VXIPLayer::Layers{develop, c}));
    EXPECT_DOUBLE_EQ(develop->amount(), 0.3);

    const auto d = named("D");
    image->addLayers({named("Another", kVXDevelopAdjustmentLayerIdentifier), d});
    EXPECT_EQ(image->subLayers(), (VXIPLayer::Layers{develop, c, d}));
}

TEST_F(ImageLayerTest, RemovingTheRawDevelopLayerResetsAndHidesIt) {
    auto raw = underProcessor<VXIPImageLayer>(RawImageLayer::create());
    const auto develop = raw->developLayer();
    develop->setHidden(false);
    develop->setAmount(0.5);
    endPass();
    const auto before = steps().size();
    raw->removeLayer(develop);
    EXPECT_EQ(raw->subLayers().front(), develop);
    EXPECT_TRUE(develop->hidden());
    EXPECT_DOUBLE_EQ(develop->amount(), 1.0);
    const auto after = steps();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().first, develop->name() + ": Deleted");

    auto plain = VXIPImageLayer::initWithDefaultSettings();
    const auto plainDevelop = plain->developLayer();
    plain->removeLayer(plainDevelop);
    EXPECT_TRUE(plain->subLayers().empty());
}

TEST_F(ImageLayerTest, FirstLayerBorrowsNothingWithoutAProcessor) {
    auto first = VXIPLayerFirst::initWithDefaultSettings();
    const auto own = named("Own");
    first->addLayer(own);
    EXPECT_FALSE(first->developLayer());
    EXPECT_EQ(first->visibleLayers(), (VXIPLayer::Layers{own}));
    EXPECT_TRUE(first->needSaveLensToPreset());
}

TEST_F(ImageLayerTest, ChangedDodgeAndBurnLayerIsWrittenAsANewOne) {
    const auto fresh = VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(kVXDodgeBurnAdjustmentLayerIdentifier);
    ASSERT_TRUE(fresh);
    const auto changed = VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(kVXDodgeBurnAdjustmentLayerIdentifier);
    auto extra = named("Extra");
    extra->addEffect(effect(1));
    (*(*extra->effects())[0]->parameters())[0]->setValue(3);
    changed->addLayer(extra);
    ASSERT_TRUE(changed->hasChanges());
    EXPECT_EQ(changed->serialize(), fresh->serialize());
    EXPECT_TRUE(VXIPLayerAdditional::isDodgeBurnLayer(*changed));
    EXPECT_FALSE(VXIPLayerAdditional::isDodgeBurnOverlayLayer(*changed));
}

TEST_F(ImageLayerTest, StateAppliedToARawPictureKeepsItsDevelopLayer) {
    auto raw = underProcessor<VXIPImageLayer>(RawImageLayer::create());
    const auto develop = raw->developLayer();
    develop->setHidden(false);
    develop->setAmount(0.5);
    raw->addLayer(named("Extra"));

    auto state = VXLayerState::initWithLayer(*VXIPLayer::initWithDefaultSettings());
    raw->setState(state);
    EXPECT_EQ(raw->subLayers(), (VXIPLayer::Layers{develop}));
    EXPECT_TRUE(develop->hidden());
    EXPECT_DOUBLE_EQ(develop->amount(), 1.0);
    ASSERT_EQ(state->subLayersStates().size(), 1u);
    EXPECT_EQ(state->subLayersStates()[0]->layerIdentifier(), std::string(kVXDevelopAdjustmentLayerIdentifier));
}

TEST_F(ImageLayerTest, DictionaryCachesEachReferencedFileOnce) {
    const fs::path file = folders_.root() / "texture.png";
    std::ofstream(file) << "pixels";
    const auto copy = processor_->manager->updateCacheTextureWithPath(file.string());  // as a texture load does
    ASSERT_TRUE(copy);
    auto sub = named("Tex", "Texture");
    auto e = effect(2);
    for (std::size_t i = 0; i < 2; ++i)
        (*e->parameters())[i]->setOptionalData(std::make_shared<const ns::Value>(file.string()), VXParameterOptionalDataFilePath);
    sub->addEffect(e);
    layer_->addLayer(sub);
    const ns::Dictionary out = layer_->serialize();
    const auto* cached = ns::find(out, "CachedResources");
    ASSERT_TRUE(cached && cached->asDictionary());
    ASSERT_EQ(cached->asDictionary()->size(), 1u);
    EXPECT_EQ(cached->asDictionary()->begin()->first, file.string());
    EXPECT_EQ(cached->asDictionary()->begin()->second.stringValue(), *copy);
}
