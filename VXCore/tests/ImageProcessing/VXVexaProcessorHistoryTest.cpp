/*
 * Drives a processor and its history manager through saving, undoing and restoring editing steps,
 * and checks both the live layers and the property-list files that the steps leave on disk. The
 * fixture joins the two objects before a test body runs and records the names of the processor's
 * notifications. A step() between two changes makes them separate history steps, so the order of
 * edits and step() calls decides what an undo takes back. Several tests save or write state files
 * directly, give the manager a list of their uuids and then pick a level to have its file
 * restored.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/tests/ImageProcessing/Tarsel18Fixture.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

class ProcessorHistoryTest : public Tarsel18Fixture {
protected:
    void SetUp() override {
        Tarsel18Fixture::SetUp();
        processor_->setHistoryManager(manager_);
        observation_ = ns::NotificationCenter::defaultCenter().addObserver({}, processor_.get(), [this](const ns::Notification& n) {
            names_.push_back(n.name);
        });
    }
    // Ends the run-loop pass, so that the next registration makes a step of its own.
    void step() {
        pump();
        settle(processor_);
    }
    // Gives an empty dictionary both when the file can't be read and when its root is no
    // dictionary, so an empty result does not tell the two apart. The path is dereferenced
    // unchecked: uuid must be one that stateFilePath accepts.
    ns::Dictionary fileOf(const std::string& uuid) {
        auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(*processor_->stateFilePath(uuid));
        return value && value->asDictionary() ? *value->asDictionary() : ns::Dictionary{};
    }
    size_t count(const std::string& name) const { return size_t(std::count(names_.begin(), names_.end(), name)); }

    std::shared_ptr<VXHistoryManager> manager_ = VXHistoryManager::create();
    std::vector<std::string> names_;
    // Declared after names_, so it is destroyed first and the vector its callback writes to
    // outlives it.
    ns::Observation observation_;
};

}  // namespace

TEST_F(ProcessorHistoryTest, SavedStateCarriesTheStackAndOnlyTheCompletionGetsTheHash) {
    processor_->setActiveLayerValue(nullptr);
    const std::string uuid = VXStringAdditions::stringWithUUID();
    // Stays unset until the completion runs; the assertion straight after the save thus also
    // proves that the completion has run before the call returns.
    std::optional<ns::Dictionary> answered;
    processor_->saveStateForHistoryWithUUID(*manager_, uuid, [&](const auto& d) { answered = d; });
    ASSERT_TRUE(answered);
    const ns::Dictionary file = fileOf(uuid);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(ns::find(file, kVXHistoryDictionaryOrientationKey), nullptr) << "orientation 1 writes no key";
    EXPECT_EQ(ns::find(file, "CropDescription"), nullptr);
    EXPECT_EQ(ns::find(file, "ActiveLayerIndex")->integerValue(), 9223372036854775807LL);
    ASSERT_TRUE(ns::find(file, "Layers") && ns::find(file, "Layers")->asArray());
    EXPECT_EQ(ns::find(file, "Layers")->asArray()->size(), 1u);
    EXPECT_TRUE(ns::find(file, "InitialLayerDictionary"));
    EXPECT_EQ(ns::find(file, "Hash"), nullptr);
    ASSERT_TRUE(ns::find(*answered, "Hash"));
    EXPECT_EQ(ns::find(*answered, "Hash")->stringValue(), processor_->stateHashWithCropInfo(true));
    // Hash is the one key by which the two may differ: with it erased, the answer must equal the
    // file entry for entry.
    ns::Dictionary withoutHash = *answered;
    withoutHash.erase("Hash");
    EXPECT_EQ(withoutHash, file);

    // A call from another manager is not the processor's business.
    auto other = VXHistoryManager::create();
    bool called = false;
    processor_->saveStateForHistoryWithUUID(*other, VXStringAdditions::stringWithUUID(), [&](const auto&) { called = true; });
    EXPECT_FALSE(called);
    // Filled beforehand, because here the completion does run and hands over no dictionary. Had it
    // not run, the dummy entry would remain and the check would fail. A save for a foreign
    // manager, by contrast, leaves its completion uncalled.
    std::optional<ns::Dictionary> restored = ns::Dictionary{{"x", 1}};
    processor_->restoreStateForUUID(*other, uuid, [&](const auto& d) { restored = d; });
    EXPECT_FALSE(restored);
    // A name that is not a step's cannot reach outside the history folder.
    EXPECT_FALSE(processor_->stateFilePath("../escape"));
}

TEST_F(ProcessorHistoryTest, UndoKeepsFittingLayerObjectsAndTrimsTheRest) {
    step();
    auto a = processor_->createLayer();
    step();
    auto b = processor_->createLayer();
    step();
    a->setAmount(0.4);
    step();
    processor_->setOrientation(6);
    step();
    // A copy of the shared pointers, so the comparison after the undos is by object identity and
    // not by layer content.
    const auto before = processor_->layers();
    ASSERT_EQ(before.size(), 3u);

    manager_->undo();  // orientation
    step();
    EXPECT_EQ(processor_->orientation(), 1u);
    manager_->undo();  // the opacity
    step();
    EXPECT_EQ(processor_->layers(), before) << "the same objects in their places";
    // The object a survives, but its values come from the restored step: 0.4 goes back to the 1.0
    // it had before setAmount.
    EXPECT_DOUBLE_EQ(a->amount(), 1.0);
    manager_->undo();  // the second layer
    step();
    EXPECT_EQ(processor_->layers(), (VXVexaProcessor::Layers{photo_, a}));
    manager_->redo();
    step();
    ASSERT_EQ(processor_->layers().size(), 3u);
    EXPECT_EQ(processor_->layers()[1], a);
    EXPECT_EQ(count(VXHistoryStateWillRestoreNotification), 4u);
}

TEST_F(ProcessorHistoryTest, ChangeOfKindReplacesTheLayerObject) {
    step();
    auto a = processor_->createLayer();
    step();
    const std::string adjustmentStep = VXStringAdditions::stringWithUUID();
    processor_->saveStateForHistoryWithUUID(*manager_, adjustmentStep, {});
    // The same place now holds an image layer with a texture of its own.
    processor_->removeLayer(a);
    // Index 1 is the place that a has just left above the photo, so the two saved stacks differ
    // there in the kind of layer and not in length.
    auto image = processor_->createImageLayerAtIndex(1);
    ASSERT_TRUE(image);
    image->setHistoryTextureNameValue("picture.vexacompressedimagedata");
    image->resetState();
    step();
    const std::string imageStep = VXStringAdditions::stringWithUUID();
    processor_->saveStateForHistoryWithUUID(*manager_, imageStep, {});

    // Replaces the manager's steps with two hand-made ones: level 0 reads the adjustment state,
    // level 1 the image state.
    manager_->applyHistoryWithNewHistoryDictsArray({{{"uuid", adjustmentStep}}, {{"uuid", imageStep}}});
    manager_->setCurrentLevelOfHistory(0);
    step();
    ASSERT_EQ(processor_->layers().size(), 2u);
    const auto back = processor_->layers()[1];
    EXPECT_NE(back, image);
    // typeid compares the exact dynamic type, so an image layer left in this place could not pass.
    EXPECT_EQ(typeid(*back), typeid(VXIPLayer));

    manager_->setCurrentLevelOfHistory(1);
    step();
    ASSERT_EQ(processor_->layers().size(), 2u);
    const auto again = processor_->layers()[1];
    EXPECT_NE(again, back);
    EXPECT_EQ(typeid(*again), typeid(VXIPImageLayer));
    EXPECT_EQ(again->historyTextureName(), "picture.vexacompressedimagedata");
}

TEST_F(ProcessorHistoryTest, EmptyLayersListAndUnreadableFileEndWithThePhoto) {
    if (const char* source = std::getenv("VX_SOURCE_DIR"))
        fs::copy(fs::path(source) / "Resources" / "BundleWorkspaces", folders_.resources() / "BundleWorkspaces",
                 fs::copy_options::recursive);
    for (int i = 0; i < 3; ++i) processor_->createLayer();
    step();
    const std::string uuid = VXStringAdditions::stringWithUUID();
    // A readable file whose layer list is empty, while four layers are on the stack: the photo and
    // three created ones.
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        ns::Value(ns::Dictionary{{"Layers", ns::Array{}}, {"ActiveLayerIndex", int64_t(0)}}), *processor_->stateFilePath(uuid),
        true));
    manager_->applyHistoryWithNewHistoryDictsArray({{{"uuid", uuid}}, {{"uuid", VXStringAdditions::stringWithUUID()}}});
    manager_->setCurrentLevelOfHistory(0);
    step();
    EXPECT_EQ(processor_->layers(), VXVexaProcessor::Layers{photo_}) << "trimming ends at the photo";

    for (int i = 0; i < 2; ++i) processor_->createLayer();
    processor_->setOrientation(3);
    step();
    // Drops the names recorded during the first restore, which would otherwise count towards the
    // DidRestore check below.
    names_.clear();
    std::optional<ns::Dictionary> result;
    manager_->setDisableHistoryRegistration(true);
    // No file exists under this fresh uuid. The processor falls back to the bare photo,
    // orientation 1 and no crop, and answers with a dictionary that is present but empty, unlike
    // the absent one that a foreign manager gets.
    processor_->restoreStateForUUID(*manager_, VXStringAdditions::stringWithUUID(), [&](const auto& d) { result = d; });
    manager_->setDisableHistoryRegistration(false);
    step();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(processor_->layers(), VXVexaProcessor::Layers{photo_});
    EXPECT_EQ(processor_->orientation(), 1u);
    EXPECT_FALSE(processor_->cropDescription());
    EXPECT_EQ(count(VXHistoryStateDidRestoreNotification), 0u);
    if (catalogue_) {
        ASSERT_TRUE(photo_->workspace()) << "the active layer gets the default workspace";
        EXPECT_EQ(photo_->workspace()->identifier(), "empty");
    }
}

TEST_F(ProcessorHistoryTest, RestoreConvertsTheCropAndActivatesTheStoredLayer) {
    auto a = processor_->createLayer();
    auto b = processor_->createLayer();
    step();
    const std::string uuid = VXStringAdditions::stringWithUUID();
    processor_->setActiveLayer(a);
    processor_->saveStateForHistoryWithUUID(*manager_, uuid, {});
    // Made on a canvas twice the size: the crop scales down with it.
    ns::Dictionary state = fileOf(uuid);
    // 128 by 96 against a canvas of 64 by 48 gives a factor of 0.5: the rectangle 20, 40, 60, 30
    // comes back as 10, 20, 30, 15.
    state["CropDescription"] =
        VXTCropDescription(ns::Rect(20, 40, 60, 30), 0.0, ns::Size{128, 96}).cropDescriptionDictionary();
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Value(state), *processor_->stateFilePath(uuid), true));
    // With b active beforehand, a can only become active again through the index in the file.
    processor_->setActiveLayer(b);
    step();

    std::shared_ptr<VXLayerState> announced;
    // Takes the layer state out of the notification's userInfo, to show that the announced state
    // belongs to the layer that was activated.
    auto seen = ns::NotificationCenter::defaultCenter().addObserver(
        VXHistoryStateDidRestoreNotification, processor_.get(),
        [&](const ns::Notification& n) { announced = ns::find(n.userInfo, kVXHistoryStateKey)->objectAs<VXLayerState>(); });
    manager_->applyHistoryWithNewHistoryDictsArray({{{"uuid", uuid}}, {{"uuid", VXStringAdditions::stringWithUUID()}}});
    manager_->setCurrentLevelOfHistory(0);
    step();
    EXPECT_EQ(processor_->activeLayer(), a);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->identifier(), a->state()->identifier());
    ASSERT_TRUE(processor_->cropDescription());
    const ns::Rect r = processor_->cropDescription()->cropRect();
    EXPECT_DOUBLE_EQ(r.origin.x, 10);
    EXPECT_DOUBLE_EQ(r.size.width, 30);
    EXPECT_EQ(processor_->cropDescription()->imageSize(), (ns::Size{64, 48}));
}

TEST_F(ProcessorHistoryTest, RemovalDeletesOnlyTexturesNoOtherStepNames) {
    const fs::path resources = manager_->resourcesPath();
    for (const char* name : {"own.vexacompressedimagedata", "mask.vexacompressedmaskdata", "shared.vexacompressedimagedata"})
        std::ofstream(resources / name) << "x";
    // Writes a state that holds nothing but texture names, one layer entry per name, and returns
    // its uuid. Removal has to work from these entries, since the processor has no such layers.
    auto writeState = [&](std::vector<std::string> textures) {
        ns::Array layers;
        for (const auto& t : textures) layers.emplace_back(ns::Dictionary{{"HistoryTextureName", t}});
        const std::string uuid = VXStringAdditions::stringWithUUID();
        EXPECT_TRUE(ns::PropertyListSerialization::writePropertyList(
            ns::Value(ns::Dictionary{{"Layers", layers}}), *processor_->stateFilePath(uuid), true));
        return uuid;
    };
    const auto removed = writeState({"own.vexacompressedimagedata", "shared.vexacompressedimagedata"});
    const auto kept = writeState({"shared.vexacompressedimagedata"});
    const auto allShared = writeState({"shared.vexacompressedimagedata"});
    manager_->applyHistoryWithNewHistoryDictsArray({{{"uuid", removed}}, {{"uuid", kept}}, {{"uuid", allShared}}});

    // The own texture is named by this step alone and goes; the shared one is also named by the
    // two other steps and stays; the mask file, which no state names, is left alone.
    processor_->historyManagerRemoveStateForUUID(*manager_, removed);
    EXPECT_FALSE(fs::exists(resources / "own.vexacompressedimagedata"));
    EXPECT_TRUE(fs::exists(resources / "shared.vexacompressedimagedata"));
    EXPECT_TRUE(fs::exists(resources / "mask.vexacompressedmaskdata")) << "no step named it";
    EXPECT_FALSE(fs::exists(*processor_->stateFilePath(removed)));

    processor_->historyManagerRemoveStateForUUID(*manager_, allShared);
    EXPECT_TRUE(fs::exists(resources / "shared.vexacompressedimagedata"));
    EXPECT_FALSE(fs::exists(*processor_->stateFilePath(allShared)));
    EXPECT_TRUE(fs::exists(*processor_->stateFilePath(kept)));
}

TEST_F(ProcessorHistoryTest, StateWithoutThePhotoFirstGetsItInFront) {
    auto a = processor_->createLayer();
    step();
    const std::string uuid = VXStringAdditions::stringWithUUID();
    processor_->saveStateForHistoryWithUUID(*manager_, uuid, {});
    // As a processor that keeps its photo outside the list writes it.
    ns::Dictionary state = fileOf(uuid);
    // Turns the saved list of photo and a into a alone, by editing a copy of the array and storing
    // it back; index 0 then means a.
    ns::Array layers = *ns::find(state, "Layers")->asArray();
    ASSERT_EQ(layers.size(), 2u);
    layers.erase(layers.begin());
    state["Layers"] = layers;
    state["ActiveLayerIndex"] = int64_t(0);
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Value(state), *processor_->stateFilePath(uuid), true));
    processor_->createLayer();
    processor_->setActiveLayer(photo_);
    step();

    manager_->applyHistoryWithNewHistoryDictsArray({{{"uuid", uuid}}, {{"uuid", VXStringAdditions::stringWithUUID()}}});
    manager_->setCurrentLevelOfHistory(0);
    step();
    // The photo is put in front of the stored list, so stored index 0 becomes 1, which is a, and
    // the extra layer is trimmed.
    EXPECT_EQ(processor_->layers(), (VXVexaProcessor::Layers{photo_, a}));
    EXPECT_EQ(processor_->activeLayer(), a) << "the stored index moves up with the photo";
}
