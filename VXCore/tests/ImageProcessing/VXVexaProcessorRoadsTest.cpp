#include <vexa/image/io/osx/ImageReaderMac.h>

#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

namespace {

// The roads the layer tree leaves to its processor.
class ProcessorRoadsTest : public vxtest::ProcessorFixture {};

TEST_F(ProcessorRoadsTest, LayersFindTheirProcessorAtAnyDepth) {
    auto top = processor_->createLayer();
    auto sub = VXIPLayer::initWithDefaultSettings();
    top->addLayer(sub);
    EXPECT_EQ(VXIPLayerAdditional::currentProcessor(*top).get(), static_cast<VXImageProcessorProtocol*>(processor_.get()));
    EXPECT_EQ(VXIPLayerAdditional::currentProcessor(*sub).get(), static_cast<VXImageProcessorProtocol*>(processor_.get()));
    EXPECT_EQ(top->parentProcessingQueue(), processor_->imageProcessingQueue());
}

TEST_F(ProcessorRoadsTest, TextureLoadCountsAndHoldsStateNotificationsUntilItEnds) {
    vxtest::ScopedUserFolders folders;
    const auto path = (folders.root() / "texture.tif").string();
    ASSERT_TRUE(vexa::ImageReaderMac::writeToFile(vxtest::picture(20, 10), path));
    auto layer = processor_->createLayer();
    pump();
    std::vector<bool> suspendedWhileLoading;
    std::atomic<bool> done{false};
    layer->setTextureFromURL(ns::URL::fileURLWithPath(path), [&](bool, uint64_t) { done = true; });
    suspendedWhileLoading.push_back(processor_->notificationQueue()->isSuspended());
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    pump();
    EXPECT_EQ(suspendedWhileLoading, std::vector<bool>{true});
    EXPECT_FALSE(processor_->notificationQueue()->isSuspended());
    EXPECT_EQ(processor_->processingCounter(), 0u);
    EXPECT_FALSE(processor_->isProcessing());
}

TEST_F(ProcessorRoadsTest, EffectsMadeForAProcessorBorrowItsOriginal) {
    auto effect = VXIPEffectsProvider::createEffectWithIdentifier(
        "VEXASharpenEffect", 0, std::static_pointer_cast<VXImageProcessorProtocol>(processor_));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->identifier(), "VEXASharpenEffect");
    auto other = VXIPEffectsProvider::createEffectWithIdentifier("VEXASharpenEffect", 0,
                                                                 std::shared_ptr<VXImageProcessorProtocol>());
    EXPECT_TRUE(other);
}

}  // namespace
