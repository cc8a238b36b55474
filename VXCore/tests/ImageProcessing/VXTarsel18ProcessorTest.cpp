/*
 * Tests the layer rules of a processor whose first layer is the photo. The photo stays at the
 * bottom of the stack: other layers are created above it, it cannot be removed, and its mask is
 * not edited. The tests change the stack through the processor and then compare its layer list, or
 * the library's own layers, with what these rules allow. The last test renders first and then
 * checks the region handed out for the photo against the library's working image.
 */
#include <memory>

#include <gtest/gtest.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>

#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXVel18Processor.h"
#include "VXCore/tests/ImageProcessing/Tarsel18Fixture.h"

using namespace vxtest;

namespace {

class Tarsel18ProcessorTest : public Tarsel18Fixture {};

}  // namespace

TEST_F(Tarsel18ProcessorTest, PhotoIsFirstAndNoLayerIsCreatedBelowOrInPlaceOfIt) {
    ASSERT_TRUE(photo_);
    ASSERT_EQ(processor_->layers().size(), 1u);
    EXPECT_EQ(processor_->layers().front(), photo_);

    // The refusal is also reported on stderr, so capturing has to begin before the call.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(processor_->createLayerAtIndex(0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Can't create layer at first position, for this position used initial"),
              std::string::npos);
    EXPECT_EQ(processor_->layers().size(), 1u);

    auto above = processor_->createLayerAtIndex(1);
    ASSERT_TRUE(above);
    EXPECT_TRUE(above->isAdjustmentLayer());
    auto image = processor_->createImageLayerAtIndex(2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXIPImageLayer>(image));
    EXPECT_EQ(processor_->layers(), (VXVexaProcessor::Layers{photo_, above, image}));
    settle(processor_);
    // The library keeps the photo once, at the bottom.
    std::shared_ptr<vexa::BaseLayer> bottom;
    // The block writes to a local variable that is read on the next line, so it has to finish
    // before this call returns.
    processor_->performOnImageProcessingQueue([&] { bottom = processor_->cppProcessor()->layerAtIndex(0); }, true);
    EXPECT_EQ(bottom, photo_->cppLayer());
}

TEST_F(Tarsel18ProcessorTest, PhotoCannotBeRemovedWhateverTheStack) {
    auto a = processor_->createLayer();
    EXPECT_TRUE(processor_->canRemoveLayer(a)) << "the top of a two-layer stack";
    for (int i = 0; i < 3; ++i) processor_->createLayer();
    EXPECT_FALSE(processor_->canRemoveLayer(photo_));
    // Asking for the removal anyway must be harmless: the count stays at five, the photo plus four
    // created layers.
    processor_->removeLayer(photo_);
    EXPECT_EQ(processor_->layers().front(), photo_);
    EXPECT_EQ(processor_->layers().size(), 5u);
    // Emptying from the top stops at the photo.
    for (int i = 0; i < 10; ++i) processor_->removeLastLayer();
    EXPECT_EQ(processor_->layers(), VXVexaProcessor::Layers{photo_});
}

// Whether a layer can be edited follows from its identifier, which is why the layers are created
// plain and renamed afterwards. The photo is refused for its place in the stack.
TEST_F(Tarsel18ProcessorTest, PhotoDevelopAndDodgeBurnLayersAreNotEdited) {
    auto plain = processor_->createLayer();
    auto dodge = processor_->createLayer();
    dodge->setIdentifier(kVXDodgeBurnAdjustmentLayerIdentifier);
    auto develop = processor_->createLayer();
    develop->setIdentifier(kVXDevelopAdjustmentLayerIdentifier);
    EXPECT_TRUE(processor_->canEditLayer(plain));
    EXPECT_FALSE(processor_->canEditLayer(photo_));
    EXPECT_FALSE(processor_->canEditLayer(dodge));
    EXPECT_FALSE(processor_->canEditLayer(develop));

    processor_->setActiveLayer(plain);
    // Plain is active at this point, so the empty result comes from refusing the photo and not
    // from a missing active layer.
    processor_->setEditedLayer(photo_);
    EXPECT_FALSE(processor_->editedLayer()) << "the photo's mask is never edited";
    processor_->setEditedLayer(plain);
    EXPECT_EQ(processor_->editedLayer(), plain);
    processor_->setActiveLayer(photo_);
    EXPECT_FALSE(processor_->editedLayer()) << "activating the photo ends the edit";
}

TEST_F(Tarsel18ProcessorTest, NewPhotoGetsItsDevelopLayer) {
    // The develop layer is checked only when the fixture has a catalogue; without one the test is
    // skipped, not failed.
    if (!catalogue_) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
    auto subs = photo_->subLayers();
    ASSERT_FALSE(subs.empty());
    EXPECT_TRUE(VXIPLayerAdditional::isDevelopLayer(*subs.front()));
}

// The two processors share the rule about the first layer but differ in the photo's default name.
// A new processor made from either must be of the matching class, which the casts check at run
// time.
TEST_F(Tarsel18ProcessorTest, Vel18LeavesThePhotoUnnamed) {
    auto vel = make<VXVel18Processor>();
    EXPECT_EQ(vel->initialLayerDefaultName(), "");
    EXPECT_EQ(vel->initialLayer()->name(), "");
    EXPECT_EQ(processor_->initialLayerDefaultName(), "Original Image");
    EXPECT_TRUE(vel->useInitialLayerAsFirst());
    EXPECT_FALSE(vel->createLayerAtIndex(0));
    EXPECT_TRUE(std::dynamic_pointer_cast<VXVel18Processor>(vel->newProcessorOfSameClass()));
    EXPECT_TRUE(std::dynamic_pointer_cast<VXTarsel18Processor>(processor_->newProcessorOfSameClass()));
    settle(vel);
}

TEST_F(Tarsel18ProcessorTest, UneditedRegionIsTheWorkingImageWithRawDevelopment) {
    auto adjustment = std::make_shared<vexa::AdjustmentLayer>();
    // Just an image layer has an original region. An adjustment layer or a null layer gives null,
    // whichever flags are passed.
    EXPECT_FALSE(processor_->obtainOriginalRoiFromLayer(adjustment, false, false));
    EXPECT_FALSE(processor_->obtainOriginalRoiFromLayer(nullptr, true, true));

    auto library = std::dynamic_pointer_cast<vexa::ImageLayer>(photo_->cppLayer());
    ASSERT_TRUE(library);
    // A render gives the layer its working geometry.
    Answer rendered;
    processor_->processFullSizeImageWithColorspace(0, {64, 48}, 16, rendered.handler());
    // The render answers later through its handler, so the test waits for it; reading the working
    // image before that would find no geometry set up.
    ASSERT_TRUE(waitFor([&] { return rendered.calls > 0; }));
    vexa::ImageDataPtr expected;
    // The expected image is read on the processing queue, where the library's layers are worked
    // on.
    processor_->performOnImageProcessingQueue([&] { expected = library->getWorkingImageWithRawDevelop(); }, true);
    ASSERT_TRUE(expected);
    // Without a lens correction the quick flag changes nothing either.
    for (bool quick : {false, true}) {
        auto image = std::dynamic_pointer_cast<VXIPImage>(processor_->obtainOriginalRoiFromLayer(library, quick, false));
        ASSERT_TRUE(image);
        const auto data = image->imageData();
        ASSERT_TRUE(data);
        // Equal sizes are required before the pixel reads, as both images are read at the same
        // coordinates.
        ASSERT_EQ(data->size(), expected->size());
        EXPECT_EQ(data->at(5, 7).r, expected->at(5, 7).r);
        EXPECT_EQ(data->at(60, 40).g, expected->at(60, 40).g);
        EXPECT_EQ(image->colorspace(), VXImageColorSpaceNone);
        EXPECT_EQ(image->depth(), 16u);
    }
}
