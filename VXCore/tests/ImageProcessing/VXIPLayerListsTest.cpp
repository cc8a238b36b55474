/*
 * Checks the list operations of a layer: adding, inserting, moving and removing sublayers and
 * effects, and resetting them. Each edit shows up in several places, namely the framework's own
 * list, the undo steps, the posted notifications, the calls recorded by the parent processor and
 * the library objects. The framework list changes at once, while the library follows on the
 * processing queue, so tests drain that queue before they read library state. Calls to forget()
 * and calls.clear() separate the setup from the edit being measured.
 */
#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessor.h>

#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

using vxtest::indexes;
using vxtest::LayerFixture;

// The smallest workspace a layer accepts, with no sublayers of its own; it exists to be set and
// then seen to be cleared.
struct EmptyWorkspace : VXWorkspaceModelProtocol {
    std::string identifier() const override { return "W"; }
    std::string localizedName() const override { return "W"; }
    std::vector<std::shared_ptr<VXIPLayer>> subLayers() const override { return {}; }
};

class LayerListsTest : public LayerFixture {
protected:
    // Library edits are queued, so this waits for them before copying the list. It suits
    // adjustment layers only: for another kind of library layer the cast gives null, which is then
    // dereferenced.
    std::vector<std::shared_ptr<vexa::Effect>> libraryEffects(const VXIPLayer& layer) {
        drain();
        const auto adjustment = std::dynamic_pointer_cast<vexa::AdjustmentLayer>(layer.cppLayer());
        return {adjustment->effects().begin(), adjustment->effects().end()};
    }
};

TEST_F(LayerListsTest, AddingOneLayerIsOneStepOneNotificationAndClearsTheWorkspace) {
    // The test keeps its own reference, so a null workspace() later means that the layer let go of
    // it and not that the object expired.
    const auto workspace = std::make_shared<EmptyWorkspace>();
    layer_->setWorkspace(workspace);
    auto processorLibrary = std::make_shared<vexa::ImageProcessor>();
    layer_->setProcessor(processorLibrary);
    const auto before = steps().size();
    forget();
    processor_->calls.clear();

    const auto a = named("A");
    layer_->addLayer(a);
    const auto all = steps();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back().first, "A: Added Filter");
    const auto posts = take(VXLayerDidChangeSublayersNotification);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].object, layer_.get());
    EXPECT_EQ(indexes(posts[0].userInfo, VXAddedSublayersIndexes), (std::vector<int64_t>{0}));
    EXPECT_EQ(layer_->workspace(), nullptr);
    EXPECT_EQ(take(VXLayerWorkspaceDidChangeNotification).size(), 1u);
    // The parent hears of the change once, with the same index as the notification plus the
    // notification's name as the change type.
    ASSERT_EQ(processor_->calls.size(), 1u);
    EXPECT_EQ(processor_->calls[0].second.at(kVXChangeTypeStateInfoKey), ns::Value(VXLayerDidChangeSublayersNotification));
    EXPECT_EQ(indexes(processor_->calls[0].second, VXAddedSublayersIndexes), (std::vector<int64_t>{0}));
    EXPECT_EQ(a->parent(), layer_);
    // A new sublayer sits one level below its parent and takes over the parent's library
    // processor.
    EXPECT_EQ(a->level(), 1u);
    EXPECT_EQ(a->processor(), processorLibrary);

    // An empty list is no edit: it gives neither a notification nor an undo step.
    layer_->addLayers({});
    EXPECT_TRUE(take(VXLayerDidChangeSublayersNotification).empty());
    EXPECT_EQ(steps().size(), before + 1);
}

TEST_F(LayerListsTest, PositionsOfNewLayersTheDevelopLayerFirstAndPastTheEndAppends) {
    const auto a = named("A"), b = named("B"), c = named("C");
    layer_->addLayer(a);
    endPass();
    forget();
    // With only A present, position 99 is clamped to the end, and the notification names the real
    // index, 1, not the one asked for.
    layer_->insertLayer(b, 99);
    auto posts = take(VXLayerDidChangeSublayersNotification);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(indexes(posts[0].userInfo, VXAddedSublayersIndexes), (std::vector<int64_t>{1}));
    EXPECT_EQ(steps().back().first, "B: Added Filter");

    layer_->addLayer(c, named("Stranger"));  // an anchor that is no sublayer appends
    const auto develop = named("Develop", "DevelopAdjustmentLayer");
    // The develop layer ignores its anchor: asked to go next to B in A, B, C, it still lands at 0.
    layer_->addLayer(develop, b);
    EXPECT_EQ(layer_->subLayers(), (VXIPLayer::Layers{develop, a, b, c}));

    // Several at once: one notification naming where each ended; the others keep their order.
    const auto box = named("Box");
    const auto d = named("D"), e = named("E"), dev = named("Dev", "DevelopAdjustmentLayer");
    forget();
    box->addLayers({d, dev, e});
    EXPECT_EQ(box->subLayers(), (VXIPLayer::Layers{dev, d, e}));
    posts = take(VXLayerDidChangeSublayersNotification);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(indexes(posts[0].userInfo, VXAddedSublayersIndexes), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(LayerListsTest, RemovingAndMovingChangeOnlyWhatIsThereAndTheLibraryFollows) {
    const auto library = std::make_shared<vexa::ImageProcessor>();
    layer_->setProcessor(library);
    const auto a = named("A"), b = named("B"), c = named("C");
    layer_->addLayers({a, b, c});
    drain();  // the library belongs to the processing queue, which is still setting the levels
    // Fills the library in flat order: the parent at 0, then A at 1, B at 2 and C at 3. Library
    // indexes are thus one higher than sublayer positions.
    for (const auto& l : {layer_, a, b, c}) library->addLayer(l->cppLayer(), library->getLayersCount());
    const auto stranger = named("Stranger");
    endPass();
    const auto before = steps().size();
    forget();

    layer_->removeLayer(stranger);
    layer_->moveLayer(b, 1);  // already there
    // Unlike an insertion, a move past the end is ignored rather than clamped.
    layer_->moveLayer(b, 7);
    EXPECT_EQ(steps().size(), before);
    EXPECT_TRUE(posts_.empty());

    layer_->moveLayer(c, 0);
    EXPECT_EQ(layer_->subLayers(), (VXIPLayer::Layers{c, a, b}));
    EXPECT_EQ(steps().back().first, "C: Position Changed");
    const auto moved = take(kVXImageLayerPositionDidChange);
    ASSERT_EQ(moved.size(), 1u);
    // The index given is the destination: C went from 2 to 0, and 0 is reported.
    EXPECT_EQ(indexes(moved[0].userInfo, VXSublayersIndexes), (std::vector<int64_t>{0}));
    drain();
    // Position 0 among the sublayers is library index 1, because the parent itself occupies index
    // 0.
    EXPECT_EQ(library->layerIndex(c->cppLayer()), 1);
    EXPECT_EQ(library->layerIndex(a->cppLayer()), 2);

    processor_->calls.clear();
    layer_->removeLayer(a);
    EXPECT_EQ(steps().back().first, "A: Deleted");
    EXPECT_EQ(a->parent(), nullptr);
    const auto removed = take(VXLayerDidChangeSublayersNotification);
    ASSERT_EQ(removed.size(), 1u);
    // The index is the one the layer had before it left: A stood at 1 in C, A, B. Observers need
    // that to drop the right row.
    EXPECT_EQ(indexes(removed[0].userInfo, VXSublayersIndexes), (std::vector<int64_t>{1}));
    EXPECT_EQ(removed[0].userInfo.at(kVXSublayerRemoveKey), ns::Value(true));
    EXPECT_EQ(removed[0].userInfo.at(kVXModifyedLayer).objectAs<VXIPLayer>(), a);
    ASSERT_EQ(processor_->calls.size(), 1u);
    EXPECT_EQ(processor_->calls[0].second.at(kVXModifyedLayer).objectAs<VXIPLayer>(), a);

    // Clearing all but the develop layer when it is the only one still announces the clearing.
    const auto box = named("Box");
    const auto develop = named("Develop", "DevelopAdjustmentLayer");
    box->addLayer(develop);
    forget();
    box->removeAllLayersExceptDevelop(true);
    const auto cleared = take(VXLayerDidChangeSublayersNotification);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_TRUE(indexes(cleared[0].userInfo, VXSublayersIndexes).empty());
    EXPECT_TRUE(cleared[0].userInfo.at(kVXModifyedLayers).asArray()->empty());
    EXPECT_EQ(box->subLayers(), (VXIPLayer::Layers{develop}));
}

// A layer taken out is still in the library until the processing queue gets to its removal, so
// its new place must reach the library layer through that queue, not from the caller's thread.
TEST_F(LayerListsTest, ALayerPutBackElsewhereChangesItsLibraryLevelInTheProcessingQueuesOrder) {
    const auto group = named("Group"), moved = named("Moved");
    layer_->addLayer(group);
    group->addLayer(moved);
    drain();
    const std::size_t nested = moved->cppLayer()->level();
    ASSERT_EQ(nested, group->cppLayer()->level() + 1);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Blocks the queue until the promise is set, so the removal and the insertion pile up behind
    // this operation. The future is shared because a plain std::future could not be copied into
    // the block.
    processor_->queue->addOperation(ns::BlockOperation::create([released] { released.wait(); }));
    group->removeLayer(moved);
    layer_->insertLayer(moved, 0);
    EXPECT_EQ(moved->cppLayer()->level(), nested);  // the queue is still busy with earlier work
    release.set_value();
    drain();
    // Moved is now a sibling of Group, so its level has dropped by one, from Group's level plus
    // one to Group's own.
    EXPECT_EQ(moved->cppLayer()->level(), group->cppLayer()->level());
}

TEST_F(LayerListsTest, AMoveOntoALayerTheLibraryDoesNotHoldLeavesTheLibraryAsItIs) {
    const auto library = std::make_shared<vexa::ImageProcessor>();
    layer_->setProcessor(library);
    const auto a = named("A"), b = named("B"), c = named("C");
    layer_->addLayers({a, b, c});
    drain();
    // A is left out on purpose, giving the parent index 0, B 1 and C 2.
    for (const auto& l : {layer_, b, c}) library->addLayer(l->cppLayer(), library->getLayersCount());
    layer_->moveLayer(b, 0);  // onto A, which the library lacks
    drain();
    EXPECT_EQ(layer_->subLayers(), (VXIPLayer::Layers{b, a, c}));
    // The move needs the library index of the layer now at the target, and A has none. The
    // framework order changes to B, A, C while the library keeps B at 1 and C at 2.
    EXPECT_EQ(library->layerIndex(b->cppLayer()), 1);
    EXPECT_EQ(library->layerIndex(c->cppLayer()), 2);
}

TEST_F(LayerListsTest, EffectsTakeTheirLibraryPositionsAndPushesFollowInCallOrder) {
    const auto e1 = effect(2), e2 = effect(1), e3 = effect(1);
    // Suspending the queue holds back every push to the library, so the order in which they later
    // run can be tested.
    processor_->queue->setSuspended(true);
    layer_->addEffect(e1);
    layer_->addEffect(e2, 0);
    layer_->addEffect(e3, 99);
    // Twenty pushes wait behind the insertions. If any ran out of order, the library could end on
    // a value other than 20.
    for (int v = 1; v <= 20; ++v) (*e1->parameters())[0]->setValue(v);
    EXPECT_TRUE(std::dynamic_pointer_cast<vexa::AdjustmentLayer>(layer_->cppLayer())->effects().empty());
    processor_->queue->setSuspended(false);
    // E1 goes in first, E2 is put before it at 0, and E3 at 99 is clamped to the end. The library
    // must reach the same order from the queued insertions.
    EXPECT_EQ(*layer_->effects(), (VXIPLayer::Effects{e2, e1, e3}));
    EXPECT_EQ(libraryEffects(*layer_), (std::vector<std::shared_ptr<vexa::Effect>>{e2->cppEffect(), e1->cppEffect(), e3->cppEffect()}));
    EXPECT_EQ(e1->cppEffect()->getCurrentParameters()[0].value, 20.f);
    EXPECT_EQ(e1->parent().lock(), layer_);
    EXPECT_EQ(take(VXEffectListDidChangeSublayersNotification).size(), 3u);

    processor_->calls.clear();
    layer_->removeEffect(e2);
    // The second removal finds nothing, so the two calls together give one notification and one
    // call to the parent, which carries no details.
    layer_->removeEffect(e2);
    EXPECT_EQ(libraryEffects(*layer_), (std::vector<std::shared_ptr<vexa::Effect>>{e1->cppEffect(), e3->cppEffect()}));
    EXPECT_EQ(take(VXEffectListDidChangeSublayersNotification).size(), 1u);
    ASSERT_EQ(processor_->calls.size(), 1u);
    EXPECT_TRUE(processor_->calls[0].second.empty());

    // Over a library image layer the effect lives in the framework list only.
    const auto image = vxtest::LayerOver::create(std::make_shared<vexa::ImageLayer>(nullptr));
    image->setParent(processor_);
    const auto e4 = effect(1);
    image->addEffect(e4);
    (*e4->parameters())[0]->setValue(3);
    drain();
    EXPECT_EQ(*image->effects(), (VXIPLayer::Effects{e4}));
    // The value still reaches the library effect, although the library layer does not hold that
    // effect.
    EXPECT_EQ(e4->cppEffect()->getCurrentParameters()[0].value, 3.f);
    EXPECT_EQ(image->cppLayer()->type(), vexa::LayerType_Image);
}

TEST_F(LayerListsTest, AFactoryEffectJoinsTheLibraryLayerAndItsSliderReachesIt) {
    const auto exposure = VXIPEffect::initWithIdentifier("VEXARawExposureEffect");
    ASSERT_TRUE(exposure);
    ASSERT_TRUE(exposure->parameters());
    layer_->addEffect(exposure);
    const auto first = (*exposure->parameters())[0];
    // Half a unit above the default, capped at the maximum: with a default of 0 and a maximum of
    // 0.3 it would be 0.3. Moving away from the default makes sure that the slider really changes.
    const double value = std::min(first->maxValue(), first->defaultValue() + 0.5);
    processor_->calls.clear();
    first->setValue(value);
    EXPECT_EQ(libraryEffects(*layer_), (std::vector<std::shared_ptr<vexa::Effect>>{exposure->cppEffect()}));
    EXPECT_FLOAT_EQ(exposure->cppEffect()->getCurrentParameters()[0].value, float(value));
    ASSERT_EQ(processor_->calls.size(), 1u);
    // The identifier reported here differs from the one used to create the effect, so observers
    // should not match on the creation name.
    EXPECT_EQ(processor_->calls[0].second.at(kVXEffectIDUserInfoKey), ns::Value("VEXAExposureEffect"));
    EXPECT_EQ(processor_->calls[0].second.at(kVXChangeTypeStateInfoKey), ns::Value(kVXParameterStateInfoType));
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(steps().back().first.rfind("Layer: ", 0), 0u);  // the layer names the effect's steps
}

TEST_F(LayerListsTest, ResetsBringEffectsSwitchesAndSublayersBackAndLeaveTheMask) {
    const auto e = effect(1);
    layer_->addEffect(e);
    const auto sub = named("Sub");
    const auto inner = effect(1);
    sub->addEffect(inner);
    layer_->addLayer(sub);
    (*e->parameters())[0]->setValue(9);
    (*inner->parameters())[0]->setValue(-9);
    sub->setAmount(0.2);
    layer_->setAmount(0.5);
    layer_->setEffectsAmount(0.3);
    layer_->setBlendMode(std::make_shared<VXBlendMode>("Screen", "Screen"));
    drain();
    // The mask is made directly on the library layer, so the queued changes must have finished
    // first.
    layer_->cppLayer()->createMaskWithSize({8, 8}, 0.5f);
    endPass();

    // The mask survives resetAll() under this setting, so the test states it as its premise.
    ASSERT_FALSE(layer_->deleteMaskOnReset());
    layer_->resetAll();
    EXPECT_EQ((*e->parameters())[0]->value(), 0);
    // The reset goes down the tree: the sublayer's own effect and amount return to their defaults
    // too.
    EXPECT_EQ((*inner->parameters())[0]->value(), 0);
    EXPECT_EQ(sub->amount(), 1.0);
    EXPECT_EQ(layer_->amount(), 1.0);
    EXPECT_EQ(layer_->effectsAmount(), 1.0);
    EXPECT_EQ(layer_->blendMode()->identifier(), "Normal");
    EXPECT_FALSE(layer_->blendModeModified());
    drain();
    EXPECT_TRUE(layer_->cppLayer()->hasMask());
    EXPECT_EQ(layer_->cppLayer()->blendMode(), vexa::BlendModeType_Normal);
    EXPECT_FLOAT_EQ(layer_->cppLayer()->opacity(), 1.0f);
    EXPECT_EQ(e->cppEffect()->getCurrentParameters()[0].value, 0.f);

    // The reset of the filters names itself; a layer's default mode is where resets return.
    (*e->parameters())[0]->setValue(4);
    endPass();
    layer_->resetAdjustmentLayers();
    EXPECT_EQ(steps().back().first, "Layer: Filters Reset");
    // The mode in use is Normal at this point. The reset goes to the new default, Overlay, and the
    // layer then counts as unmodified because the comparison is with its default, not with Normal.
    layer_->setDefaultBlendMode(std::make_shared<VXBlendMode>("Overlay", "Overlay"));
    layer_->resetEffectsAndBlendMode();
    EXPECT_EQ(layer_->blendMode()->identifier(), "Overlay");
    EXPECT_FALSE(layer_->blendModeModified());

    const auto overlay = named("Overlay", "DodgeBurnOverlayLayer");
    overlay->setAmount(0.3);
    // For this kind of layer, resetting the effects also takes the amount back, from 0.3 to 1.0.
    overlay->resetEffects();
    EXPECT_EQ(overlay->amount(), 1.0);
}

}  // namespace
