/*
 * Pairs a source layer with a mirror that sits under a processor of its own and checks that the
 * mirror follows. syncWithLayer() copies the state once and links the two; from then on the
 * source's notifications carry changes across. Sublayer changes arrive as index lists, which the
 * tests post by hand to control what the mirror hears. When a change cannot be mirrored, the
 * mirror logs an error and tells its parent through childInvalidated(), which RecordingProcessor
 * counts.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXLensCorrectionSettingsProtocol.h"
#include <vexa/layers/BaseLayer.h>

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

using namespace vxtest;

namespace {

// Has no content, so the tests can only tell instances apart by pointer; two objects count as
// different settings.
struct LensSettings : VXLensCorrectionSettingsProtocol {};

struct RecordingProcessor : TestProcessor {
    int invalidated = 0;
    void childInvalidated(const void*) override { ++invalidated; }
};

class LayerSyncTest : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        // With a separate parent, the mirror's queue and its invalidations stay apart from those
        // of the source's processor.
        mirror_->setParent(recorder_);
        recorder_->topLayers.push_back(mirror_);
    }
    // Source and mirror with the same sublayers, synchronised.
    void pair(int sublayers) {
        for (int i = 0; i < sublayers; ++i) {
            layer_->addLayer(named("S" + std::to_string(i), "Tone"));
            mirror_->addLayer(named("M" + std::to_string(i), "Tone"));
        }
        endPass();
        // gtest's fatal assertions return from the enclosing function without a value, so this
        // helper has to return void.
        ASSERT_TRUE(mirror_->syncWithLayer(layer_));
    }
    // The source's own sublayer list stays as it is. The mirror therefore acts on the posted
    // indexes alone, which lets a test send lists that a real change would not produce.
    void postSublayerChange(const ns::Dictionary& info) {
        ns::NotificationCenter::defaultCenter().post(VXLayerDidChangeSublayersNotification, static_cast<const VXIPLayer*>(layer_.get()), info);
    }

    std::shared_ptr<RecordingProcessor> recorder_ = std::make_shared<RecordingProcessor>();
    std::shared_ptr<VXIPLayer> mirror_ = named("Mirror");
};

}  // namespace

TEST_F(LayerSyncTest, SynchronisesOnlyLayersOfTheSameShape) {
    EXPECT_FALSE(mirror_->syncWithLayer(nullptr));
    layer_->addEffect(effect(1));
    // One effect against none is a different shape: the call fails and leaves no link behind. Once
    // the mirror has an effect of the same kind, it succeeds.
    EXPECT_FALSE(mirror_->syncWithLayer(layer_));
    EXPECT_FALSE(mirror_->syncLayer());
    mirror_->addEffect(effect(1));
    layer_->setAmount(0.25);
    const auto lens = std::make_shared<LensSettings>();
    layer_->setLensCorrectionSettings(lens);
    ASSERT_TRUE(mirror_->syncWithLayer(layer_));
    EXPECT_EQ(mirror_->syncLayer(), layer_);
    EXPECT_DOUBLE_EQ(mirror_->amount(), 0.25);
    EXPECT_EQ(mirror_->lensCorrectionSettings(), lens);
    // A local change on the mirror survives a second sync with the same source, but the source's
    // next change, to 0.75, overwrites it.
    mirror_->setAmount(0.5);
    EXPECT_TRUE(mirror_->syncWithLayer(layer_));  // already held: nothing copied again
    EXPECT_DOUBLE_EQ(mirror_->amount(), 0.5);

    layer_->setAmount(0.75);
    layer_->setEffectsAmount(0.3);
    layer_->setEnabled(false);
    EXPECT_DOUBLE_EQ(mirror_->amount(), 0.75);
    EXPECT_DOUBLE_EQ(mirror_->effectsAmount(), 0.3);
    EXPECT_FALSE(mirror_->isEnabled());

    // New lens settings are announced by the layer itself, once per change.
    int announced = 0;
    const auto heard = ns::NotificationCenter::defaultCenter().addObserver(
        kVXLayerDidChangeLensCorrectionSettingsNotification, static_cast<const VXIPLayer*>(layer_.get()),
        [&](const ns::Notification&) { ++announced; });
    const auto newer = std::make_shared<LensSettings>();
    layer_->setLensCorrectionSettings(newer);
    EXPECT_EQ(mirror_->lensCorrectionSettings(), newer);
    layer_->setLensCorrectionSettings(newer);
    EXPECT_EQ(announced, 1);

    // A changed source mask makes the mirror's library layer blend its mask again.
    mirror_->cppLayer()->setUseMask(false);
    // The library's use-mask switch was turned off just above, so finding it on afterwards proves
    // that this post was handled.
    ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification,
                                                 static_cast<const VXIPLayer*>(layer_.get()));
    // The mirror's library work runs on its own processor's queue, so draining the source's
    // processor would not wait for it.
    recorder_->queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(mirror_->cppLayer()->isNeedReblend());
    EXPECT_TRUE(mirror_->cppLayer()->isUseMask());
}

TEST_F(LayerSyncTest, MirroredRemovalTakesTheIndexesAsTheyWere) {
    pair(3);
    const auto keep = mirror_->subLayers()[1];
    // Both indexes refer to the list before removal. Taking out 0 first and then looking up 2 in
    // the two that remain would run past the end; read against the old list, the middle sublayer
    // stays.
    postSublayerChange({{kVXSublayerRemoveKey, true}, {VXSublayersIndexes, ns::Array{0, 2}}});
    EXPECT_EQ(mirror_->subLayers(), (VXIPLayer::Layers{keep}));
    EXPECT_EQ(recorder_->invalidated, 0);
}

TEST_F(LayerSyncTest, BadMirroredChangesInvalidateTheParent) {
    pair(2);
    testing::internal::CaptureStderr();
    // Index 1 is valid and 5 is not, since there are two sublayers. The whole removal is refused
    // instead of being half done: both stay, and the parent is told once.
    postSublayerChange({{kVXSublayerRemoveKey, true}, {VXSublayersIndexes, ns::Array{1, 5}}});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error: Invalid index."), std::string::npos);
    EXPECT_NE(log.find("Error: Could not sync layers removing."), std::string::npos);
    EXPECT_EQ(mirror_->subLayers().size(), 2u);
    EXPECT_EQ(recorder_->invalidated, 1);

    // Hiding or showing posts no indexes: fine while every sublayer is mirrored.
    postSublayerChange({});
    EXPECT_EQ(recorder_->invalidated, 1);
    // This sublayer has no counterpart in the source, so the same empty change that passed a
    // moment ago now fails the check.
    mirror_->addLayer(named("Extra"));
    testing::internal::CaptureStderr();
    postSublayerChange({});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("should be synced"), std::string::npos);
    EXPECT_EQ(recorder_->invalidated, 2);

    // An added source sublayer that one of ours already mirrors.
    mirror_->removeLastLayer();
    testing::internal::CaptureStderr();
    postSublayerChange({{VXAddedSublayersIndexes, ns::Array{0}}});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("already has sublayer synced with"), std::string::npos);
    // The counter is never reset in this test: one for the bad removal, one for the unmirrored
    // extra and one for the duplicate.
    EXPECT_EQ(recorder_->invalidated, 3);
}
