/*
 * Follows a layer change through a processor: to the state notifications it posts, to the
 * library's own list of layers, and to a second processor that mirrors the first. The fixture
 * records the posted notifications so that tests can count them. Rendering work and notifications
 * are handled on queues, so a test lets them run with pump, waitFor or drain before it checks a
 * delayed effect.
 */
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"

namespace {

class ProcessorChangesTest : public vxtest::ProcessorFixture {
protected:
    // The base set-up has to come first, because it provides the processor whose address limits
    // the observer to this sender.
    void SetUp() override {
        ProcessorFixture::SetUp();
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageProcessorStateDidChange, processor_.get(), [this](const ns::Notification& n) { posts_.push_back(n); });
    }
    // The continuous key is left out entirely for a final change, so the tests cover a missing key
    // and not one holding false.
    static ns::Dictionary change(const char* type, bool continuous) {
        ns::Dictionary info = VXChangeInfo(type);
        if (continuous) info[kVXParameterContinuousChangeName] = ns::Value(true);
        return info;
    }
    std::vector<ns::Notification> posts_;
    // Declared after posts_, so it is destroyed before the list that its callback writes to.
    ns::Observation observation_;
};

TEST_F(ProcessorChangesTest, ContinuousStepsPostAtOnceAndTheFinalChangeIsDeferredAndCoalesced) {
    const void* child = initial_.get();
    for (int step = 0; step < 3; ++step) {
        // The check follows directly with no pump between, so a continuous step that was merely
        // queued would fail it.
        processor_->childDidChangeState(child, change(VXLayerDidChangeStateNotification, true));
        EXPECT_EQ(posts_.size(), size_t(step + 1)) << "step " << step << " reaches the preview at once";
    }
    posts_.clear();
    processor_->childDidChangeState(child, change(VXLayerDidChangeStateNotification, false));
    processor_->childDidChangeState(child, change(VXLayerDidChangeStateNotification, false));
    EXPECT_TRUE(posts_.empty()) << "deferred";
    ASSERT_TRUE(waitFor([&] { return !posts_.empty(); }));
    // The wait ends at the first post. Pumping once more gives a second one the chance to arrive,
    // without which the count of 1 could be read too early.
    pump();
    EXPECT_EQ(posts_.size(), 1u) << "equal requests are posted once";
    EXPECT_EQ(processor_->notificationQueue()->deferInterval(), 0.03);
}

TEST_F(ProcessorChangesTest, WithNotifyOffAChildChangeStillValidatesButAsksForNoRender) {
    processor_->setNotify(false);
    auto layer = VXIPLayer::initWithDefaultSettings();
    processor_->push(layer);
    auto sub = VXIPLayer::initWithDefaultSettings();
    layer->addLayer(sub);
    processor_->childDidChangeState(layer.get(), change(VXLayerDidChangeSublayersNotification, false));
    // A continuous change posts at once in the test above; with notifying off even this kind must
    // stay silent.
    processor_->childDidChangeState(layer.get(), change(VXLayerDidChangeStateNotification, true));
    vxtest::drain(*processor_);
    std::vector<std::shared_ptr<vexa::BaseLayer>> library;
    // The library's layers are read on the processing queue, and the last argument makes the call
    // wait, so the local vector is filled before it is compared.
    processor_->performOnImageProcessingQueue(
        [&] {
            for (const auto& l : processor_->cppProcessor()->layers()) library.push_back(l);
        },
        true);
    // The library holds one flat list, in which a sublayer comes directly after its parent.
    EXPECT_EQ(library, (std::vector<std::shared_ptr<vexa::BaseLayer>>{initial_->cppLayer(), layer->cppLayer(), sub->cppLayer()}));
    EXPECT_TRUE(posts_.empty());
    EXPECT_TRUE(processor_->notificationQueue()->infoQueueArray().empty()) << "nothing waits to be posted either";
}

TEST_F(ProcessorChangesTest, SyncCopyTurnsInvalidOnAnImageLayerOrAMove) {
    struct Case {
        const char* what;
        std::function<void(vxtest::StackProcessor&)> change;
    };
    // Three changes that a following copy cannot repeat on its own layers. The last is a list
    // notification that does not say which indexes changed.
    const Case cases[] = {
        {"image layer", [](vxtest::StackProcessor& s) { s.addLayer(VXIPImageLayer::initWithImageData(vxtest::picture(4, 4))); }},
        {"move", [](vxtest::StackProcessor& s) { s.moveLayer(s.layers()[0], 1); }},
        {"list change without indexes",
         [](vxtest::StackProcessor& s) { ns::MainQueue::postNotification(kVXImageProcessorLayersListDidChange, &s); }},
    };
    for (const Case& c : cases) {
        auto copy = vxtest::StackProcessor::create();
        processor_->createLayer();
        processor_->createLayer();
        copy->setSyncProcessor(processor_);
        copy->observeNotificationsFromImageProcessor(processor_);
        c.change(*processor_);
        pump();
        EXPECT_TRUE(copy->isInvalid()) << c.what;
        // Following stops before the clean-up, so the removals below do not reach this copy. They
        // leave one layer, and each case starts from a stack of the same height.
        copy->stopObservingNotificationsFromImageProcessor(processor_);
        while (processor_->layers().size() > 1) processor_->removeLastLayer();
        vxtest::drain(*processor_);
    }
}

TEST_F(ProcessorChangesTest, SyncCopyFollowsRemovalsAndTheActiveLayer) {
    for (int i = 0; i < 3; ++i) processor_->createLayer();
    auto copy = vxtest::StackProcessor::create();
    // The copy gets its layers before it starts to follow, since changes are matched by position
    // from then on.
    for (int i = 0; i < 3; ++i) copy->push(VXIPLayer::initWithDefaultSettings());
    copy->setSyncProcessor(processor_);
    copy->observeNotificationsFromImageProcessor(processor_);
    const auto mine = copy->layers();
    processor_->setActiveLayer(processor_->layers()[1]);
    pump();
    // Selecting index 1 in the source selects the copy's own layer at index 1, and removing index
    // 2 drops the copy's third layer. Neither change makes the copy invalid.
    EXPECT_EQ(copy->activeLayer(), mine[1]);
    processor_->removeLayer(processor_->layers()[2]);
    pump();
    EXPECT_EQ(copy->layers(), (std::vector<std::shared_ptr<VXIPLayer>>{mine[0], mine[1]}));
    EXPECT_FALSE(copy->isInvalid());
    copy->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
}

TEST_F(ProcessorChangesTest, SyncCopyMirrorsAnAddedAdjustmentLayer) {
    auto copy = vxtest::StackProcessor::create();
    copy->setSyncProcessor(processor_);
    copy->observeNotificationsFromImageProcessor(processor_);
    const auto added = processor_->createLayer();
    pump();
    ASSERT_EQ(copy->layers().size(), 1u);
    const auto mirror = copy->layers()[0];
    EXPECT_NE(mirror, added);
    // The mirror is a separate layer object that is tied to its original through syncLayer, which
    // is how the later amount of 0.25 reaches it.
    EXPECT_EQ(mirror->syncLayer(), added);
    EXPECT_FALSE(copy->isInvalid());
    added->setAmount(0.25);
    pump();
    EXPECT_DOUBLE_EQ(mirror->amount(), 0.25) << "the mirror follows its layer from then on";

    // A layer whose filters a fresh layer cannot pair with ends the following.
    auto filtered = VXIPLayer::initWithDefaultSettings();
    filtered->addLayer(VXIPLayer::initWithDefaultSettings());
    processor_->addLayer(filtered);
    pump();
    EXPECT_TRUE(copy->isInvalid());
    copy->stopObservingNotificationsFromImageProcessor(processor_);
    // Queued work of the copy is finished before the test lets go of it.
    copy->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
}

}  // namespace
