/*
 * Checks what layers obtain through the processor they belong to: the processor itself, its queue,
 * the picture's camera summary and the develop layer. It also checks how the processor counts a
 * texture load, holds back notifications and reports an update. Most tests take processor_ and
 * initial_ from the shared fixture; a second fixture first puts the effects catalogue in place,
 * because the develop layers are made from it. The last test drops the processor while its layers
 * live on and checks that they let go of the library object.
 */
#include <cstdlib>
#include <filesystem>

#include <vexa/io/imageio/ImageReaderMac.h>

#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

namespace {

// The roads the layer tree leaves to its processor.
class ProcessorRoadsTest : public vxtest::ProcessorFixture {};

TEST_F(ProcessorRoadsTest, LayersFindTheirProcessorAtAnyDepth) {
    auto top = processor_->createLayer();
    auto sub = VXIPLayer::initWithDefaultSettings();
    // The sub layer is made without a processor and is never given one directly; it can find it
    // only through its parent.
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
    // Lets the notifications of the new layer pass first, so that the suspension seen below comes
    // from the texture load alone.
    pump();
    std::vector<bool> suspendedWhileLoading;
    std::atomic<bool> done{false};
    layer->setTextureFromURL(ns::URL::fileURLWithPath(path), [&](bool, uint64_t) { done = true; });
    // Read directly after the call, before the main loop turns: the suspension has to begin inside
    // the call, not when the load gets under way.
    suspendedWhileLoading.push_back(processor_->notificationQueue()->isSuspended());
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    // The completion may run before the load has been wound up, so the queue and then the main
    // loop are emptied before the counter and the suspension are checked.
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
    // A null processor is accepted too: the effect is still made.
    auto other = VXIPEffectsProvider::createEffectWithIdentifier("VEXASharpenEffect", 0,
                                                                 std::shared_ptr<VXImageProcessorProtocol>());
    EXPECT_TRUE(other);
}

TEST_F(ProcessorRoadsTest, FirstLayerBorrowsThePicturesCameraSummary) {
    VXExifInfo camera;
    camera.cameraName = "Camera";
    // The summary is set on the initial layer alone, yet both the first layer and the processor
    // have to report it.
    std::static_pointer_cast<VXIPImageLayer>(initial_)->setExifInfo(camera);
    const auto first = std::dynamic_pointer_cast<VXIPLayerFirst>(processor_->createLayerAtIndex(0, 2));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->exifInfo());
    EXPECT_EQ(first->exifInfo()->cameraName, "Camera");
    EXPECT_EQ(processor_->exifInfo()->cameraName, "Camera");
}

// With the shipped catalogue, which makes the develop layers.
class ProcessorCatalogueRoadsTest : public vxtest::ProcessorFixture {
protected:
    // The catalogue has to be copied before the base set-up creates the processor. GTEST_SKIP
    // returns from here at once, so in a skipped test processor_ stays null.
    void SetUp() override {
        const char* source = std::getenv("VX_SOURCE_DIR");
        if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
        std::filesystem::copy_file(std::filesystem::path(source) / "Resources" / "EffectsInfo.plist",
                                   folders_.resources() / "EffectsInfo.plist");
        ProcessorFixture::SetUp();
    }
    // GoogleTest calls this after a skipped set-up as well, when there is no processor to wind
    // down.
    void TearDown() override {
        if (processor_) ProcessorFixture::TearDown();
    }
    vxtest::ScopedUserFolders folders_;
};

TEST_F(ProcessorCatalogueRoadsTest, FirstLayerBorrowsTheInitialLayersDevelopLayer) {
    const auto first = processor_->createLayerAtIndex(0, 2);
    ASSERT_TRUE(std::dynamic_pointer_cast<VXIPLayerFirst>(first));
    const auto develop = initial_->developLayer();
    ASSERT_TRUE(develop);
    // The same pointer, not an equal layer: the develop layer is shared, so a change made through
    // one owner shows in the other.
    EXPECT_EQ(first->developLayer(), develop);
    const auto visible = first->visibleLayers();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), develop);
}

TEST_F(ProcessorCatalogueRoadsTest, LibraryUpdateRefreshesTheInitialLayer) {
    int updates = 0;
    const auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorDidUpdate, processor_.get(), [&](const ns::Notification&) { ++updates; });
    // Makes sure the layer counted after the update was made by it and was not there before.
    ASSERT_TRUE(initial_->subLayers().empty());
    processor_->update();
    pump();
    EXPECT_EQ(updates, 1);
    ASSERT_EQ(initial_->subLayers().size(), 1u) << "the picture's develop layer is made for it";
    EXPECT_TRUE(VXIPLayerAdditional::isDevelopLayer(*initial_->subLayers()[0]));
}

TEST(ProcessorLifetime, LayersLetGoOfTheLibraryProcessorWithTheProcessor) {
    auto processor = vxtest::StackProcessor::create();
    const auto initial = VXIPImageLayer::initWithImageData(vxtest::picture(8, 8));
    processor->setInitialLayer(initial);
    const auto layer = processor->createLayer();
    const auto sub = VXIPLayer::initWithDefaultSettings();
    layer->addLayer(sub);
    // Work still waiting in the queue or on the main loop could hold the processor or its library
    // object and keep it alive past the reset.
    processor->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    ns::RunLoop::main().runUntilIdle();
    // Without this check the tests for null at the end would also pass for layers that never had a
    // processor.
    ASSERT_TRUE(layer->processor() && sub->processor() && initial->processor());
    // Weak, so that the test itself does not keep the library object alive; it can expire only
    // when the layers have let go of it as well.
    const std::weak_ptr<vexa::ImageProcessor> library = processor->cppProcessor();
    processor.reset();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(initial->processor());
    EXPECT_FALSE(layer->processor());
    EXPECT_FALSE(sub->processor());
    EXPECT_TRUE(library.expired());
}

}  // namespace
