/*
 * Covers a layer as a node in a tree: its effects hash, preset, name, cached state, workspace and
 * history texture, and its links to parent, processor and sublayers. A change in an effect enters
 * through the layer, which may drop its preset and then reports itself, not the effect, to its
 * parent. The fixture's layer hangs under a test processor that records those calls and supplies
 * the queue and the history. Layers without a parent show what happens when neither exists: work
 * runs at once and nothing is registered.
 */
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/layers/BaseLayer.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXLayerStateModelProtocol.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

using vxtest::LayerFixture;

// Hands out a fixed identifier and sublayer list. The constant "Portrait" is what shows up in the
// title of the history step.
struct TestWorkspace : VXWorkspaceModelProtocol {
    std::string id;
    std::vector<std::shared_ptr<VXIPLayer>> layers;
    TestWorkspace(std::string i, std::vector<std::shared_ptr<VXIPLayer>> l) : id(std::move(i)), layers(std::move(l)) {}
    std::string identifier() const override { return id; }
    std::string localizedName() const override { return "Portrait"; }
    std::vector<std::shared_ptr<VXIPLayer>> subLayers() const override { return layers; }
};

// Counts how often it is applied to a layer, so a test can tell a state that was applied from one
// that was merely held or ignored.
struct TestState : VXLayerStateModelProtocol {
    std::string id;
    int applied = 0;
    explicit TestState(std::string i) : id(std::move(i)) {}
    std::string identifier() const override { return id; }
    void updateLayer(VXIPLayer&) override { ++applied; }
    void updateTextureOfLayer(VXIPLayer&) override {}
};

using LayerNodeTest = LayerFixture;

TEST_F(LayerNodeTest, EffectsHashWeighsEffectsThenSublayersByPositionAndWraps) {
    EXPECT_EQ(layer_->effectsHash(), 0u);
    const auto first = effect(2);
    (*first->parameters())[0]->setValue(7);
    layer_->addEffect(first);
    EXPECT_EQ(layer_->effectsHash(), 10 * first->hash());

    const auto second = effect(1);
    (*second->parameters())[0]->setValue(-3);
    layer_->addEffect(second);
    const auto sub = named("Sub");
    const auto inner = effect(1);
    (*inner->parameters())[0]->setValue(5);
    sub->addEffect(inner);
    layer_->addLayer(sub);
    EXPECT_EQ(sub->effectsHash(), 10 * inner->hash());
    // The weight grows tenfold per position and runs on from the effects into the sublayers: 10
    // and 100 for the two effects, then 1000 for the sublayer, whose own hash is already weighted.
    // Swapping two different entries therefore normally changes the result.
    EXPECT_EQ(layer_->effectsHash(), (10 * first->hash()) ^ (100 * second->hash()) ^ (1000 * sub->effectsHash()));

    // Weights past 10^19 wrap around 2^64 instead of failing.
    const auto many = named("Many");
    // Unsigned arithmetic is defined modulo 2^64, so this loop wraps just as the layer does. m is
    // multiplied before use, which makes the first weight 10 and not 1.
    uint64_t expected = 0, m = 1;
    for (int i = 0; i < 25; ++i) {
        const auto e = effect(1);
        (*e->parameters())[0]->setValue(i + 1);
        many->addEffect(e);
        m *= 10;
        expected ^= e->hash() * m;
    }
    EXPECT_EQ(many->effectsHash(), expected);
}

TEST_F(LayerNodeTest, ChildChangesKeepThePresetOnlyWhenTheyAskAndTravelUpAsTheLayer) {
    const auto e = effect(2);
    layer_->addEffect(e);
    const auto amount = (*e->parameters())[0];
    // Only the first parameter gets the flag. The second one, changed further down, goes without
    // it and so drops the preset.
    amount->setDoNotReset(true);
    layer_->setPresetUUID(std::string("P1"));
    processor_->calls.clear();
    forget();

    amount->setValue(10);  // carries kVXParameterDoNotResetKey true
    EXPECT_EQ(layer_->presetUUID(), std::optional<std::string>("P1"));
    ASSERT_EQ(processor_->calls.size(), 1u);
    // The parent sees the layer as the changed child, while the effect is named only inside the
    // dictionary.
    EXPECT_EQ(processor_->calls[0].first, layer_.get());
    EXPECT_EQ(processor_->calls[0].second.at(kVXEffectIDUserInfoKey), ns::Value("VEXATestEffect"));
    EXPECT_EQ(take(kVXLayerEffectDidChanged).size(), 1u);
    EXPECT_TRUE(take(VXLayerPresetDidReset).empty());

    (*e->parameters())[1]->setValue(4);
    EXPECT_EQ(layer_->presetUUID(), std::nullopt);
    EXPECT_EQ(take(VXLayerPresetDidReset).size(), 1u);

    // Switch and mask changes keep it too; a change of another kind does not post the effect note.
    layer_->setPresetUUID(std::string("P2"));
    // No child is given, so whether the preset stays is decided by the keys in the dictionary
    // alone.
    layer_->childDidChangeState(nullptr, {{kVXImageLayerEnableStateDidChange, false}});
    layer_->childDidChangeState(nullptr, {{kVXLayerMaskDidChangeNotification, true}});
    EXPECT_EQ(layer_->presetUUID(), std::optional<std::string>("P2"));
    forget();
    layer_->childDidChangeState(nullptr, {{kVXChangeTypeStateInfoKey, "Other"}});
    EXPECT_EQ(layer_->presetUUID(), std::nullopt);
    EXPECT_TRUE(take(kVXLayerEffectDidChanged).empty());
}

// A preset or an automatic adjustment changes parameters on the processing queue; the panels'
// models hear of it on the main thread, never beside it.
TEST_F(LayerNodeTest, AnEffectChangedOnAnotherThreadIsAnnouncedOnTheMainThread) {
    const auto e = effect(1);
    layer_->addEffect(e);
    forget();
    std::vector<bool> onMain;
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        kVXLayerEffectDidChanged, layer_.get(), [&](const ns::Notification&) { onMain.push_back(ns::isMainThread()); });
    // The thread is joined before the main loop runs, so an announcement made directly on that
    // thread would already be recorded as false. The comparison below accepts exactly one entry,
    // and it must be true.
    std::thread([&] { (*e->parameters())[0]->setValue(7); }).join();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(onMain, std::vector<bool>{true});
}

TEST_F(LayerNodeTest, PresetAndNameAnnounceOnlyRealChanges) {
    // There was no preset to begin with, so clearing it posts neither notification. Setting "A"
    // twice likewise announces it once.
    layer_->setPresetUUID(std::nullopt);
    EXPECT_TRUE(take(VXLayerPresetDidSet).empty());
    EXPECT_TRUE(take(VXLayerPresetDidReset).empty());
    layer_->setPresetUUID(std::string("A"));
    layer_->setPresetUUID(std::string("A"));
    EXPECT_EQ(take(VXLayerPresetDidSet).size(), 1u);
    layer_->setPresetUUID(std::nullopt);
    EXPECT_EQ(take(VXLayerPresetDidReset).size(), 1u);

    // The fixture's layer already has this name, so nothing is registered or posted.
    layer_->setName("Layer");
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(take(kVXLayerDidChangeNameNotification).empty());
    layer_->setName("Sky");
    EXPECT_EQ(steps(), (std::vector<std::pair<std::string, std::string>>{{"Layer: Rename", "Sky"}}));
    EXPECT_EQ(take(kVXLayerDidChangeNameNotification).size(), 1u);
    // A rename reaches the history and the observers but is not reported to the parent as a state
    // change.
    EXPECT_TRUE(processor_->calls.empty());
    layer_->updateNameWithPrefix("Copy of");
    EXPECT_EQ(layer_->name(), "Copy of Sky");
}

TEST_F(LayerNodeTest, QueueWorkRunsInlineFromTheQueueAndAtOnceWithoutOne) {
    std::atomic<bool> inner{false};
    bool returned = false;
    layer_->performOnParentProcessingQueueBlock(
        [&] {
            EXPECT_TRUE(processor_->queue->isCurrent());
            // Asks to wait while already on the queue. If this were queued instead of run inline,
            // the block would wait for work that cannot start until it returns. Reading inner
            // straight after the call proves that the work was done by then.
            layer_->performOnParentProcessingQueueBlock([&] { inner = true; }, true);
            returned = inner.load();
        },
        true);
    EXPECT_TRUE(returned);

    const auto loose = VXIPLayer::initWithDefaultSettings();
    bool ran = false;
    // Passes false, so the caller does not ask to wait; the block has still run on return, because
    // a layer without a processor has no queue to hand it to.
    loose->performOnParentProcessingQueueBlock([&] { ran = true; }, false);
    EXPECT_TRUE(ran);
    // Without a queue the library follows at once, and without a history nothing is registered.
    loose->setAmount(0.25);
    EXPECT_FLOAT_EQ(loose->cppLayer()->opacity(), 0.25f);
}

TEST_F(LayerNodeTest, TreeLinksAncestryAndTheWayTheLibraryListIsLaidOut) {
    const auto a = named("A"), b = named("B"), a1 = named("A1");
    layer_->addLayer(a);
    layer_->addLayer(b);
    a->addLayer(a1);
    // The direction is easy to misread: the receiver is the possible ancestor and the argument is
    // where the upward search starts. The result is true for A1 below the layer and false the
    // other way round.
    EXPECT_TRUE(layer_->isEqualToLayerOrItsAncestors(*a1));
    EXPECT_FALSE(a1->isEqualToLayerOrItsAncestors(*layer_));
    EXPECT_FALSE(b->isEqualToLayerOrItsAncestors(*a1));
    // Depth first with each parent ahead of its children, and the layer itself in front. The count
    // on the next line leaves the layer out but includes the nested A1, hence 3.
    EXPECT_EQ(layer_->vexaWaySublayers(), (VXIPLayer::Layers{layer_, a, a1, b}));
    EXPECT_EQ(layer_->cppSublayersCount(), 3u);
    EXPECT_EQ(a1->level(), 2u);
    drain();
    EXPECT_EQ(a1->cppLayer()->level(), 2u);

    EXPECT_EQ(layer_->parentProcessor(), processor_);
    // parentProcessor() answers only when the direct parent is a processor, whereas
    // currentProcessor() climbs through parent layers until it finds one.
    EXPECT_EQ(a1->parentProcessor(), nullptr);
    EXPECT_EQ(VXIPLayerAdditional::currentProcessor(*a1), processor_);
    EXPECT_EQ(VXIPLayerAdditional::currentProcessor(*named("Loose")), nullptr);
    EXPECT_EQ(a1->historyManager(), processor_->manager);

    // A layer names itself in history only once it has had an effect.
    EXPECT_EQ(a1->fullName(), "");
    a1->addEffect(effect(1));
    a->addEffect(effect(1));
    layer_->addEffect(effect(1));
    // Names are joined from the layer upwards with single spaces. An ancestor with an empty name
    // is skipped without leaving a double space, as the next check shows.
    EXPECT_EQ(a1->fullName(), "A1 A Layer");
    a->setName("");
    EXPECT_EQ(a1->fullName(), "A1 Layer");

    // An ancestor cannot become a descendant.
    a1->addLayer(layer_);
    a1->insertLayer(a, 0);
    // Both attempts are refused silently. Accepting either would close a loop in the tree, and
    // walks up or down it would not end.
    EXPECT_TRUE(a1->subLayers().empty());
    EXPECT_EQ(layer_->parent(), processor_);
}

TEST_F(LayerNodeTest, KindsAreToldApartByIdentifier) {
    struct Row {
        const char* identifier;
        bool develop, dodgeBurn, overlay;
    };
    // The identifier must match exactly, case included: "developAdjustmentLayer" with a small d is
    // none of the kinds, and neither is the empty string.
    for (const Row& row : {Row{"DevelopAdjustmentLayer", true, false, false}, Row{"DodgeBurnAdjustmentLayer", false, true, false},
                           Row{"DodgeBurnOverlayLayer", false, false, true}, Row{"developAdjustmentLayer", false, false, false},
                           Row{"", false, false, false}}) {
        const auto layer = named("L", row.identifier);
        EXPECT_EQ(VXIPLayerAdditional::isDevelopLayer(*layer), row.develop) << row.identifier;
        EXPECT_EQ(VXIPLayerAdditional::isDodgeBurnLayer(*layer), row.dodgeBurn) << row.identifier;
        EXPECT_EQ(VXIPLayerAdditional::isDodgeBurnOverlayLayer(*layer), row.overlay) << row.identifier;
    }
}

TEST_F(LayerNodeTest, HasChangesAsksEffectsAndSublayersAndTheOverlayOpacity) {
    const auto overlay = named("Overlay", "DodgeBurnOverlayLayer");
    layer_->addLayer(overlay);
    EXPECT_FALSE(layer_->hasChanges());
    layer_->setAmount(0.5);  // opacity of an ordinary layer is no change
    EXPECT_FALSE(layer_->hasChanges());
    overlay->setAmount(0.5);
    EXPECT_TRUE(overlay->hasChanges());
    EXPECT_TRUE(layer_->hasChanges());
    // Puts the overlay's opacity back to full, so that from here only the effect can count as a
    // change. An effect at its initial values does not; setting one parameter to 1 does, and the
    // parent layer sees it too.
    overlay->setAmount(1.0);
    const auto e = effect(1);
    overlay->addEffect(e);
    EXPECT_FALSE(layer_->hasChanges());
    (*e->parameters())[0]->setValue(1);
    EXPECT_TRUE(layer_->hasChanges());
}

TEST_F(LayerNodeTest, CachedStateIsAppliedOnceAndClearedByChanges) {
    const auto s1 = std::make_shared<TestState>("S");
    layer_->setState(s1);
    EXPECT_EQ(s1->applied, 1);
    // States are compared by identifier and not by object, so this one is ignored and the layer
    // keeps the first.
    layer_->setState(std::make_shared<TestState>("S"));  // same identifier
    EXPECT_EQ(layer_->state(), s1);
    layer_->setAmount(0.3);
    // A change drops the cached state; the next request takes a fresh one from the layer.
    const auto fresh = layer_->state();
    EXPECT_NE(fresh, s1);
    EXPECT_NE(fresh->identifier(), "S");

    const auto sub = named("Sub");
    layer_->addLayer(sub);
    layer_->setState(s1);
    const auto t = std::make_shared<TestState>("T");
    sub->setState(t);
    // Clears the sublayer's cached state and then its ancestors', since a parent's state would be
    // out of date once something below it changed. Both getters afterwards return something other
    // than what was set.
    sub->resetStateAscending();
    EXPECT_NE(sub->state(), t);
    EXPECT_NE(layer_->state(), s1);
}

TEST_F(LayerNodeTest, WorkspaceSelectionReplacesDifferentSublayersOnly) {
    const auto a = named("A");
    layer_->addLayer(a);
    endPass();
    const auto before = steps().size();

    // Lists the sublayer the layer already has. Selecting it registers one step and posts once,
    // but leaves the sublayers in place.
    const auto same = std::make_shared<TestWorkspace>("W", VXIPLayer::Layers{a});
    layer_->setWorkspace(same);
    EXPECT_EQ(steps().size(), before + 1);
    EXPECT_EQ(steps().back().first, "Workspace Portrait: Selected");
    EXPECT_EQ(layer_->subLayers(), (VXIPLayer::Layers{a}));
    EXPECT_EQ(layer_->workspace(), same);
    EXPECT_EQ(take(VXLayerWorkspaceDidChangeNotification).size(), 1u);

    // The identifier equals the current one, so the call is ignored although the list is empty;
    // otherwise the sublayers would have been removed.
    layer_->setWorkspace(std::make_shared<TestWorkspace>("W", VXIPLayer::Layers{}));
    EXPECT_EQ(steps().size(), before + 1);
    EXPECT_EQ(layer_->workspace(), same);

    const auto b = named("B"), c = named("C");
    // Set only to show that replacing the sublayers clears the preset, while the workspace that
    // caused the replacement stays.
    layer_->setPresetUUID(std::string("P"));
    const auto other = std::make_shared<TestWorkspace>("X", VXIPLayer::Layers{b, c});
    layer_->setWorkspace(other);
    EXPECT_EQ(layer_->subLayers(), (VXIPLayer::Layers{b, c}));
    EXPECT_EQ(b->parent(), layer_);
    EXPECT_EQ(layer_->workspace(), other);  // the replacement itself does not clear it
    EXPECT_EQ(layer_->presetUUID(), std::nullopt);
}

TEST_F(LayerNodeTest, ATextureNameFollowsTheLayerIntoAnotherHistoryOrIsDropped) {
    const auto home = processor_->manager->resourcesPath();
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before a parent change tries to copy the file.
    std::ofstream(ns::path::appendingPathComponent(home, "tex.vexacompressedimagedata")) << "pixels";
    const auto other = std::make_shared<vxtest::TestProcessor>();
    other->manager->setDelegate(delegate_);

    layer_->setHistoryTextureNameValue("tex.vexacompressedimagedata");
    // Moving to a parent with another history copies the file into that history's resources
    // folder, and the name stays valid there.
    layer_->setParent(other);
    EXPECT_EQ(layer_->historyTextureName(), "tex.vexacompressedimagedata");
    EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(
        ns::path::appendingPathComponent(other->manager->resourcesPath(), "tex.vexacompressedimagedata")));

    // No such file exists, so there is nothing to copy and the name is emptied instead of pointing
    // at nothing in the new history.
    layer_->setHistoryTextureNameValue("missing.vexacompressedimagedata");
    layer_->setParent(processor_);
    EXPECT_EQ(layer_->historyTextureName(), "");

    // A stored name that climbs out of the resources folder is not followed.
    layer_->setHistoryTextureNameValue("../tex.vexacompressedimagedata");
    layer_->setParent(other);
    EXPECT_EQ(layer_->historyTextureName(), "");

    // Within one history there is nothing to copy.
    const auto sub = named("Sub"), peer = named("Peer");
    peer->setParent(processor_);
    sub->setParent(processor_);
    sub->setHistoryTextureNameValue("tex.vexacompressedimagedata");
    // The peer belongs to the same processor and so to the same history: the folder does not
    // change and the name is kept as it is.
    sub->setParent(peer);
    EXPECT_EQ(sub->historyTextureName(), "tex.vexacompressedimagedata");

    layer_->setHistoryTextureNameValue("tex.vexacompressedimagedata");
    // An expired parent leads to no history at all, so no folder can hold the texture and the name
    // is dropped, even though it was a usable one before.
    layer_->setParent(std::weak_ptr<VXParentLayerProtocol>());
    EXPECT_EQ(layer_->historyTextureName(), "");
}

}  // namespace
