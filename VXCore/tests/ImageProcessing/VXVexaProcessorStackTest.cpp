/*
 * Drives a processor through activating, creating, duplicating, moving, removing and merging
 * layers, and compares its own list with the notifications it posts, the history steps it
 * registers and the layer list of the library underneath. Library work runs on the processor's
 * queue, so a test waits for that queue before it looks there; posts and history steps are read
 * after a pump. The expected library list is computed from the layer tree, so one check serves
 * after different operations.
 */
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

using vxtest::HashState;

struct Limits : VXLayerSettingsProtocol {
    uint64_t layers = 5, filters = 2;
    uint64_t maxLayersCount() const override { return layers; }
    uint64_t maxFiltersCount() const override { return filters; }
};

// A layer that has lost its library layer.
class HollowLayer : public VXIPLayer {
public:
    static std::shared_ptr<VXIPLayer> create() {
        // The null argument is what leaves the layer hollow: there is no library layer for
        // validation to match it with.
        auto layer = make<HollowLayer>(nullptr);
        return layer;
    }

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;
};

class ProcessorStackTest : public vxtest::ProcessorFixture {
protected:
    void SetUp() override {
        ProcessorFixture::SetUp();
        manager_->setDelegate(delegate_);
        processor_->setHistoryManager(manager_);
        // No name is given, so notifications of different names arrive here, narrowed to those of
        // this processor.
        observation_ = ns::NotificationCenter::defaultCenter().addObserver({}, processor_.get(), [this](const ns::Notification& n) {
            posts_.push_back(n);
        });
    }

    std::vector<std::shared_ptr<VXIPLayer>> addLayers(size_t count) {
        std::vector<std::shared_ptr<VXIPLayer>> out;
        for (size_t i = 0; i < count; ++i) {
            auto layer = processor_->createLayer();
            layer->setState(std::make_shared<HashState>("a" + std::to_string(i)));
            out.push_back(layer);
        }
        return out;
    }

    // The library's list as the framework's tree says it should be, once the queue has caught up.
    void expectLibraryFollowsTree() {
        processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        std::vector<std::shared_ptr<vexa::BaseLayer>> expected;
        // The initial layer's sublayers come first, then those of the stack from index 0 up.
        // Shared pointers compare by identity and vectors in order, so the right layers in a wrong
        // order fail.
        for (const auto& l : initial_->vexaWaySublayers()) expected.push_back(l->cppLayer());
        for (const auto& layer : processor_->layers())
            for (const auto& l : layer->vexaWaySublayers()) expected.push_back(l->cppLayer());
        std::vector<std::shared_ptr<vexa::BaseLayer>> actual;
        // The library's list is read on the processor's own queue. The block fills a local by
        // reference and the comparison follows at once, so the call must not return before the
        // block has run.
        processor_->performOnImageProcessingQueue(
            [&] {
                for (const auto& l : processor_->cppProcessor()->layers()) actual.push_back(l);
            },
            true);
        EXPECT_EQ(actual, expected);
    }

    // Level 0 is left out: with 3 levels the result holds levels 1 and 2, so front() is the
    // earliest step and back() the latest. A missing action name or info becomes an empty string,
    // which keeps one pair per level.
    std::vector<std::pair<std::string, std::string>> steps() {
        pump();
        std::vector<std::pair<std::string, std::string>> out;
        for (uint64_t level = 1; level < manager_->levelsOfHistory(); ++level) {
            const auto info = manager_->additionalInfoOfLevel(level);
            out.emplace_back(manager_->unlocalizedActionNameOfLevel(level).value_or(""), info ? info->stringValue() : "");
        }
        return out;
    }

    // Splits the recorded posts by name and keeps the rest for a later call. A second call for the
    // same name therefore sees only what was posted since the first.
    std::vector<ns::Notification> take(const std::string& name) {
        pump();
        std::vector<ns::Notification> out, rest;
        for (auto& n : posts_) (n.name == name ? out : rest).push_back(std::move(n));
        posts_ = std::move(rest);
        return out;
    }

    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<VXHistoryManager> manager_ = VXHistoryManager::create();
    std::shared_ptr<vxtest::NoSnapshots> delegate_ = std::make_shared<vxtest::NoSnapshots>();
    std::vector<ns::Notification> posts_;
    ns::Observation observation_;
};

TEST_F(ProcessorStackTest, ActivatingALayerCutsTheStackAboveIt) {
    const auto layers = addLayers(5);
    processor_->setActiveLayer(layers[2]);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(layers[i]->isActive(), i <= 2) << i;
    // The active flag changes at once, the library layer's enabled flag by way of the queue.
    processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(layers[3]->cppLayer()->isEnabled()) << "an inactive layer does not render";
    EXPECT_EQ(take(kVXImageProcessorActiveLayerDidChange).size(), 1u);
    processor_->setActiveLayer(layers[2]);
    EXPECT_TRUE(take(kVXImageProcessorActiveLayerDidChange).empty()) << "the active layer again changes nothing";
    processor_->setActiveLayer(layers[4]);
    for (const auto& layer : layers) EXPECT_TRUE(layer->isActive());
}

TEST_F(ProcessorStackTest, NewLayersTakeTheNextFreeNumber) {
    auto a = processor_->createLayer();
    EXPECT_EQ(a->name(), "Adjustment Layer 1");
    auto b = processor_->createLayer();
    b->setName("Adjustment Layer 3");
    auto c = processor_->createLayer();
    c->setName("Adjustment Layer x");
    // With 1, 3 and x in use the next number is 4: the gap at 2 is not filled, and a suffix that
    // is no number is passed over.
    EXPECT_EQ(processor_->createLayer()->name(), "Adjustment Layer 4");
    EXPECT_EQ(processor_->incrementedLayerName("Photo", 2), "Photo 2");
    const auto s = steps();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front().first, "New Adjustment Layer: Adjustment Layer 1");
    expectLibraryFollowsTree();
}

TEST_F(ProcessorStackTest, DuplicateSitsAboveItsSourceActiveAndAnnouncedOnce) {
    const auto layers = addLayers(3);
    layers[1]->setName("Sky");
    // Empties out the posts of the three additions, so that the count below belongs to the
    // duplication alone.
    take(kVXImageProcessorLayersListDidChange);
    processor_->duplicateLayer(layers[1]);
    const auto list = processor_->layers();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2]->name(), "Copy of Sky");
    EXPECT_EQ(processor_->activeLayer(), list[2]);
    const auto posts = take(kVXImageProcessorLayersListDidChange);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(vxtest::indexes(posts[0].userInfo, kVXImageProcessorAddedLayersIndexes), (std::vector<int64_t>{2}));
    EXPECT_NE(list[2]->cppLayer(), layers[1]->cppLayer());
    expectLibraryFollowsTree();
}

TEST_F(ProcessorStackTest, DuplicateIsAFullCopyWithItsOwnFilters) {
    const auto layers = addLayers(2);
    const auto source = layers[1];
    auto filter = VXIPLayer::initWithDefaultSettings();
    filter->setName("Tone");
    filter->setIdentifier("Tone");
    source->addLayer(filter);
    source->setAmount(0.5);
    source->setEffectsAmount(0.75);
    processor_->duplicateLayer(source);
    const auto copy = processor_->layers()[2];
    ASSERT_EQ(copy->subLayers().size(), 1u);
    EXPECT_NE(copy->subLayers()[0], filter) << "filters of its own";
    EXPECT_EQ(copy->subLayers()[0]->name(), "Tone");
    EXPECT_DOUBLE_EQ(copy->amount(), 0.5);
    EXPECT_DOUBLE_EQ(copy->effectsAmount(), 0.75);
    EXPECT_EQ(copy->name(), "Copy of " + source->name());
    EXPECT_EQ(source->subLayers(), (VXIPLayer::Layers{filter})) << "the source keeps its own";
    expectLibraryFollowsTree();
}

TEST_F(ProcessorStackTest, MoveRegistersTheOneBasedPositionAndTheLibraryFollows) {
    const auto layers = addLayers(4);
    layers[0]->setName("Bottom");
    // Called for its pump: the steps of creating and renaming must be registered before the levels
    // are counted.
    steps();
    const auto before = manager_->levelsOfHistory();
    processor_->moveLayer(layers[0], 2);
    EXPECT_EQ(processor_->layers()[2], layers[0]);
    const auto s = steps();
    ASSERT_GT(manager_->levelsOfHistory(), before);
    // Destination 2 counts from zero, the history text from one, so the step reads 3.
    EXPECT_EQ(s.back(), (std::pair<std::string, std::string>{"Bottom: Moved To Position", "3"}));
    EXPECT_EQ(take(kVXImageProcessorLayersArrangementDidChange).size(), 1u);
    expectLibraryFollowsTree();
    processor_->moveLayer(layers[0], 9);
    EXPECT_EQ(processor_->layers()[2], layers[0]) << "a destination outside the stack moves nothing";
}

TEST_F(ProcessorStackTest, RemovingPicksTheLayerBelowAndTheLibraryFollows) {
    const auto layers = addLayers(5);
    processor_->setActiveLayer(layers[3]);
    // The active layer at index 3 goes and the one below, layers[2], takes over. Later the bottom
    // layer goes with nothing below it, so the one above becomes active. Removing layers[4], which
    // is not active, leaves the choice alone. That leaves layers[1] and layers[2], and taking out
    // the second ends at a single layer.
    processor_->removeLayer(layers[3]);
    EXPECT_EQ(processor_->activeLayer(), layers[2]);
    processor_->setActiveLayer(layers[0]);
    processor_->removeLayer(layers[0]);
    EXPECT_EQ(processor_->activeLayer(), layers[1]) << "the layer above slides down";
    processor_->removeLayer(layers[4]);
    EXPECT_EQ(processor_->activeLayer(), layers[1]);
    expectLibraryFollowsTree();
    processor_->removeLayer(layers[2]);
    EXPECT_FALSE(processor_->canRemoveLayer(layers[1])) << "the only layer stays";
}

TEST_F(ProcessorStackTest, LayerLimitRefusesTheSixth) {
    auto limits = std::make_shared<Limits>();
    processor_->setLayerSettings(limits);
    addLayers(4);
    EXPECT_TRUE(processor_->canAddNewLayers());
    addLayers(1);
    EXPECT_FALSE(processor_->canAddNewLayers());
    processor_->setActiveLayer(processor_->layers()[0]);
    EXPECT_TRUE(processor_->canAddNewFilters());
}

TEST_F(ProcessorStackTest, ValidationOfAHollowLayerLogsAndRetries) {
    addLayers(1);
    auto hollow = HollowLayer::create();
    // Capturing starts before the layer is added and ends after the queue has drained, so the
    // validation's log line falls inside it.
    testing::internal::CaptureStderr();
    processor_->addLayer(hollow);
    vxtest::drain(*processor_);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VEXA LAYERS VALIDATION FAILED"), std::string::npos);
    EXPECT_EQ(processor_->validationRetries(), 1u);
    // Tried again 0.2 s later; still hollow, so it fails and asks again.
    ASSERT_TRUE(waitFor([&] {
        processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        return processor_->validationRetries() >= 2;
    }));
    // While the hollow layer stays in the stack validation goes on failing and asking again, so it
    // is taken out before teardown.
    processor_->removeLayer(hollow);
}

TEST_F(ProcessorStackTest, MergeReplacesTheChosenLayersAndReenablesTheOthers) {
    const auto layers = addLayers(5);
    std::shared_ptr<VXIPLayer> merged;
    bool done = false;
    processor_->mergeLayersWithIndexes({1, 3}, 0, [&](std::shared_ptr<VXIPLayer> layer) {
        merged = layer;
        done = true;
    });
    EXPECT_FALSE(layers[2]->isEnabled()) << "switched off for the render";
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->name(), "Merged Layer Adjustment Layer 4");
    // layers[1] and layers[3] go, and the merged layer stands where the upper one stood: index 3
    // less the one removed below it is 2. Its name comes from that upper layer too, the fourth
    // created.
    EXPECT_EQ(processor_->layers(), (std::vector<std::shared_ptr<VXIPLayer>>{layers[0], layers[2], merged, layers[4]}));
    EXPECT_TRUE(layers[2]->isEnabled());
    EXPECT_EQ(processor_->activeLayer(), merged);
    expectLibraryFollowsTree();
}

TEST(ProcessorMerge, RenderWithoutImageKeepsEveryLayer) {
    // No picture: the render answers with the empty result.
    auto p = vxtest::StackProcessor::create();
    std::vector<std::shared_ptr<VXIPLayer>> layers;
    for (int i = 0; i < 4; ++i) layers.push_back(p->createLayer());
    bool done = false;
    std::shared_ptr<VXIPLayer> merged;
    testing::internal::CaptureStderr();
    p->mergeLayersWithIndexes({0, 2}, 0, [&](std::shared_ptr<VXIPLayer> layer) {
        merged = layer;
        done = true;
    });
    // The callback still comes when the render yields nothing, with a null layer, so a caller
    // waiting for it is not left hanging.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return done; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ALARM!!! !proccessedImage"), std::string::npos);
    EXPECT_FALSE(merged);
    EXPECT_EQ(p->layers(), layers);
    EXPECT_TRUE(layers[1]->isEnabled());
    vxtest::drain(*p);
}

}  // namespace
