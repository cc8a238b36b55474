/*
 * Checks which wrapper the factory builds around a library layer, chosen by kind and tag, type
 * number, class, picture or file, and how some of those wrappers then behave. The tests build bare
 * library layers, hand them to VXIPLayerFactory and compare the wrapper's type, tree, effects and
 * values with what went in. The fixture supplies processor_ and layer_, and work for the library
 * runs on the processor's queue. The test that switches a layer off and on therefore drains that
 * queue before it reads either side. The last tests use layer_ itself, replacing its picture in
 * place and toggling its read flag.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/io/imageio/ImageReaderMac.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessor.h>

#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingEffect.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingLayer.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingParameter.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

namespace fs = std::filesystem;

// One flat colour at the given size. Only the size counts for these tests; the colour is never
// read back.
std::shared_ptr<vexa::Image> picture(int w, int h) {
    auto data = std::make_shared<const vexa::ImageData>(vexa::Size{w, h}, vexa::PixelRGB<float>{0.5f, 0.25f, 0.125f},
                                                        vexa::ImageDataColorProfileType_sRGB);
    return std::make_shared<vexa::Image>(
        std::make_shared<const vexa::ImageSource>(data, std::make_shared<vexa::ImageMetadata>()));
}

// An empty tag list gives an untagged layer. The level is the nesting depth that the tree test
// relies on.
std::shared_ptr<vexa::AdjustmentLayer> tagged(std::vector<std::string> tags, std::size_t level = 0) {
    auto layer = std::make_shared<vexa::AdjustmentLayer>(level);
    for (const auto& t : tags) layer->setTag(t);
    return layer;
}

class LayerFactoryTest : public vxtest::LayerFixture {};

TEST_F(LayerFactoryTest, LibraryKindAndTagsChooseTheClass) {
    const auto image = std::make_shared<vexa::ImageLayer>(picture(8, 8));
    image->setTag("1");
    image->setTag("2");
    struct Case {
        std::shared_ptr<vexa::BaseLayer> library;
        uint64_t type;
    };
    // With both tags "2" wins over "1", and an unknown tag such as "4" counts as none. The image
    // layer carries "1" and "2" as well and still answers 3, so the library kind is decided before
    // the tags.
    const std::vector<Case> cases{{tagged({}), 0}, {tagged({"1"}), 1}, {tagged({"2"}), 2}, {tagged({"1", "2"}), 2},
                                  {tagged({"4"}), 0}, {image, 3}};
    for (const auto& c : cases) {
        // The same answer with the parent's queue and without one.
        for (const auto& parent : {std::shared_ptr<VXParentLayerProtocol>(processor_), std::shared_ptr<VXParentLayerProtocol>()}) {
            const auto layer = VXIPLayerFactory::layerWithCppLayer(c.library, parent, nullptr);
            ASSERT_TRUE(layer);
            EXPECT_EQ(VXIPLayerFactory::layerTypeForLayer(*layer), c.type);
            EXPECT_EQ(layer->cppLayer(), c.library);
            // layerType() is a different number from the factory's type: only type 1 answers 1,
            // while types 2 and 3 both answer 0.
            EXPECT_EQ(layer->layerType(), c.type == 1 ? 1u : 0u);
        }
    }
    EXPECT_TRUE(dynamic_cast<VXIPLayerFirst*>(VXIPLayerFactory::layerWithCppLayer(tagged({"1", "2"}), nullptr, nullptr).get()));
    // From work already on the parent's queue the detection runs in place instead of waiting on itself.
    std::shared_ptr<VXIPLayer> fromQueue;
    // The block captures fromQueue by reference, so it must have finished, through drain(), before
    // the variable is read or goes out of scope.
    processor_->queue->addOperation(ns::BlockOperation::create(
        [&] { fromQueue = VXIPLayerFactory::layerWithCppLayer(tagged({"1"}), processor_, nullptr); }));
    drain();
    ASSERT_TRUE(fromQueue);
    EXPECT_EQ(VXIPLayerFactory::layerTypeForLayer(*fromQueue), 1u);

    // By type: the initialisers tag their library layers.
    EXPECT_EQ(typeid(*VXIPLayerFactory::layerWithLayerType(7)), typeid(VXIPLayer));
    EXPECT_TRUE(VXIPLayerFactory::layerWithLayerType(1)->cppLayer()->isTagPresent("1"));
    EXPECT_TRUE(VXIPLayerFactory::layerWithLayerType(2)->cppLayer()->isTagPresent("2"));
    EXPECT_EQ(VXIPLayerFactory::layerTypeForLayer(*VXIPLayerFactory::imageLayer()), 3u);
    EXPECT_EQ(VXIPLayerFactory::layerTypeForLayer(*VXIPLayerFactory::layer()), 0u);
    const auto ignoring = VXIPLayerFactory::layerWithLayerType(1);
    ignoring->setName("Named");
    // Only the class is taken over: the new layer is a VXIgnoreDisablingLayer again, but its name
    // is empty rather than "Named".
    const auto same = VXIPLayerFactory::layerWithClassOfLayer(*ignoring);
    EXPECT_EQ(typeid(*same), typeid(VXIgnoreDisablingLayer));
    EXPECT_EQ(same->name(), "");
}

TEST_F(LayerFactoryTest, DisablingAnIgnoreDisablingLayerParksItsEffectsInstead) {
    const auto layer = VXIgnoreDisablingLayer::initWithDefaultSettings();
    layer->setName("Ignoring");
    layer->setParent(processor_);
    const auto effect = VXIPEffectsProvider::createEffectWithCppEffect(std::make_shared<vxtest::CountedEffect>("VEXAT", 2), 1);
    ASSERT_TRUE(std::dynamic_pointer_cast<VXIgnoreDisablingEffect>(effect));
    layer->addEffect(effect);
    auto parameter = std::dynamic_pointer_cast<VXIgnoreDisablingParameter>((*effect->parameters())[0]);
    ASSERT_TRUE(parameter);
    parameter->setValue(40);
    endPass();

    // The library layer has to stay enabled, or the effects meant to outlive the disabling would
    // stop with it. The switch is carried out on the effects instead, through ignoreDisabling().
    layer->setEnabled(false);
    drain();
    EXPECT_TRUE(layer->cppLayer()->isEnabled());
    EXPECT_TRUE(std::dynamic_pointer_cast<VXIgnoreDisablingEffect>(effect)->ignoreDisabling());
    // The working value drops to 0 while the visible one keeps the 40 set above, so a slider still
    // shows the user's setting.
    EXPECT_EQ(parameter->value(), 0.0);
    EXPECT_EQ(parameter->visibleValue(), 40.0);
    EXPECT_EQ(steps().back().first, "Ignoring: Disabled");

    // Nobody sets the parameter again here: enabling alone has to bring the working value from 0
    // back to 40.
    layer->setEnabled(true);
    drain();
    EXPECT_TRUE(layer->cppLayer()->isEnabled());
    EXPECT_FALSE(std::dynamic_pointer_cast<VXIgnoreDisablingEffect>(effect)->ignoreDisabling());
    EXPECT_EQ(parameter->value(), 40.0);

    // Without effects only the common path runs.
    const auto empty = VXIgnoreDisablingLayer::initWithDefaultSettings();
    empty->setEnabled(false);
    // The two sides differ on purpose: the wrapper reports itself disabled while its library layer
    // stays enabled, even with no effect to park.
    EXPECT_FALSE(empty->isEnabled());
    EXPECT_TRUE(empty->cppLayer()->isEnabled());
}

TEST_F(LayerFactoryTest, WrappingBuildsTheTreeFromTheFlatList) {
    auto library = std::make_shared<vexa::ImageProcessor>();
    std::vector<std::shared_ptr<vexa::AdjustmentLayer>> flat;
    // The library keeps layers in one flat list, and the levels alone encode the tree. A layer's
    // children are the deeper ones that follow it, up to the next layer at its own level or above.
    // Levels 0, 1, 2, 1, 0 therefore give flat[0] the children flat[1] and flat[3], put flat[2]
    // under flat[1], and leave flat[4] without any.
    for (std::size_t level : {0, 1, 2, 1, 0}) {
        flat.push_back(tagged({}, level));
        library->addLayer(flat.back(), library->getLayersCount());
    }
    flat[1]->insertEffectAtIndex(std::make_shared<vxtest::CountedEffect>("VEXAA", 1), 0);
    flat[1]->insertEffectAtIndex(std::make_shared<vxtest::CountedEffect>("VEXAB", 1), 1);
    // Opacity, the enabled flag and the effects are set before wrapping, so the wrapper can only
    // show them by reading them from the library layer.
    flat[1]->setOpacity(0.5f);
    flat[1]->setEnabled(false);

    const auto first = VXIPLayerFactory::layerWithCppLayer(flat[0], processor_, library);
    const auto second = VXIPLayerFactory::layerWithCppLayer(flat[4], processor_, library);
    ASSERT_EQ(first->subLayers().size(), 2u);
    EXPECT_EQ(first->subLayers()[0]->cppLayer(), flat[1]);
    EXPECT_EQ(first->subLayers()[1]->cppLayer(), flat[3]);
    ASSERT_EQ(first->subLayers()[0]->subLayers().size(), 1u);
    EXPECT_EQ(first->subLayers()[0]->subLayers()[0]->cppLayer(), flat[2]);
    EXPECT_TRUE(first->subLayers()[1]->subLayers().empty());
    EXPECT_TRUE(second->subLayers().empty());
    EXPECT_EQ(first->subLayers()[0]->parent(), first);
    EXPECT_EQ(first->processor(), library);

    const auto& wrapped = *first->subLayers()[0];
    EXPECT_DOUBLE_EQ(wrapped.amount(), 0.5);
    EXPECT_FALSE(wrapped.isEnabled());
    ASSERT_TRUE(wrapped.effects());
    ASSERT_EQ(wrapped.effects()->size(), 2u);
    EXPECT_EQ((*wrapped.effects())[1]->identifier(), "VEXAB");
    EXPECT_FALSE(first->effects());  // no effects: no list
    EXPECT_FALSE(first->layerUUID().empty());

    // A layer the processor does not hold scans from the start: the level-1 layers before the
    // first layer at level 0 or above are its children.
    const auto stranger = VXIPLayerFactory::layerWithCppLayer(tagged({}, 0), processor_, library);
    EXPECT_TRUE(stranger->subLayers().empty());  // position 0 is a level-0 layer
}

TEST_F(LayerFactoryTest, ImageLayersFromPicturesAndFiles) {
    const auto fromImage = VXIPLayerFactory::layerWithVexaImage(picture(60, 40));
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(typeid(*fromImage), typeid(VXIPImageLayer));
    EXPECT_FALSE(fromImage->isAdjustmentLayer());
    EXPECT_EQ(fromImage->width(), 60);
    EXPECT_EQ(fromImage->height(), 40);
    // A layer made from a picture starts without a UUID, unlike one wrapped around an existing
    // library layer, which has one at once.
    EXPECT_TRUE(fromImage->layerUUID().empty());
    EXPECT_FALSE(VXIPLayerFactory::layerWithVexaImage(nullptr));

    // A missing file: NO and nothing said; an unreadable one is logged.
    const fs::path missing = folders_.root() / "none.tif";
    // Capturing starts before the call, since only output written in between is collected. Both
    // failures return null, so the log is what tells them apart.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(VXIPLayerFactory::layerWithUrl(ns::URL::fileURLWithPath(missing.string())));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const fs::path broken = folders_.root() / "broken.tif";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the factory opens it.
    std::ofstream(broken) << "not a picture";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(VXIPLayerFactory::layerWithUrl(ns::URL::fileURLWithPath(broken.string())));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't read image at path: " + broken.string()),
              std::string::npos);

    const fs::path file = folders_.root() / "p.tif";
    ASSERT_TRUE(vexa::ImageReaderMac::writeToFile(
        std::make_shared<vexa::ImageData>(vexa::Size{64, 52}, vexa::PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                          vexa::ImageDataColorProfileType_sRGB),
        file.string()));
    const auto fromFile = VXIPLayerFactory::layerWithUrl(ns::URL::fileURLWithPath(file.string()));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->width(), 64);
    EXPECT_EQ(fromFile->textureURL(), ns::URL::fileURLWithPath(file.string()));

    // Replacing the picture of a layer the library processor holds keeps its position.
    auto library = std::make_shared<vexa::ImageProcessor>();
    const auto below = tagged({});
    library->addLayer(below, 0);
    layer_->setProcessor(library);
    // The library now holds below at 0 and this layer at 1. After the replacement the new library
    // layer must answer 1, and the old one -1, meaning not held.
    library->addLayer(layer_->cppLayer(), 1);
    // Holding the old layer keeps its address from being reused, so the inequality below proves
    // that a new object was made.
    const auto old = layer_->cppLayer();
    // Drops what the setup posted, so the count at the end covers the replacement alone.
    forget();
    ASSERT_TRUE(layer_->configureWithImage(picture(50, 50)));
    EXPECT_NE(layer_->cppLayer(), old);
    EXPECT_EQ(library->layerIndex(layer_->cppLayer()), 1);
    EXPECT_EQ(library->layerIndex(old), -1);
    endPass();
    EXPECT_EQ(take(kVXLayerDidConfigureWithImageNotification).size(), 1u);
}

TEST_F(LayerFactoryTest, CancellingAReadOnlyActsOnAChange) {
    layer_->setReadImageCanceled(false);  // unchanged: nothing
    layer_->setReadImageCanceled(true);
    EXPECT_TRUE(layer_->readImageCanceled());
    // Cancelling is a flag and not a counter: after two calls with true, a single false clears it.
    layer_->setReadImageCanceled(true);
    layer_->setReadImageCanceled(false);
    EXPECT_FALSE(layer_->readImageCanceled());
}

}  // namespace
