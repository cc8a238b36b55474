/*
 * Tests the rewriting of saved layer states from an older layout, a lens group beside a filter
 * group, into one where a develop layer takes over from the lens group. A state built by
 * `oldLayout` is handed to migrateForLayer directly or arrives through a layer's setState. A
 * successful migration edits the state in place, so a state can be migrated once, and a fresh one
 * is needed wherever the old layout is wanted again.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Categories/VXLayerState+CorMigration.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

namespace fs = std::filesystem;
using namespace VXLayerStateCorMigration;

namespace {

// Repeated filters share one identifier, as it is made from the layer name alone.
std::shared_ptr<VXLayerState> stateNamed(const std::string& layerIdentifier) {
    auto s = std::make_shared<VXLayerState>();
    s->setIdentifier(layerIdentifier + "-state");
    s->setLayerIdentifier(layerIdentifier);
    s->setEnabled(true);
    s->setAmount(1);
    s->setEffectsAmount(1);
    return s;
}

// The older layout: a lens group whose first layer is `lensIdentifier`, and `filters` filter layers.
std::shared_ptr<VXLayerState> oldLayout(std::size_t filters, const std::string& lensIdentifier = "LensCorrectionAdjustmentLayer") {
    auto root = stateNamed("");
    root->setIdentifier("old-root");
    auto lensGroup = stateNamed("LensGroup");
    lensGroup->subLayersStates().push_back(stateNamed(lensIdentifier));
    auto filterGroup = stateNamed("FilterGroup");
    for (std::size_t i = 0; i < filters; ++i) filterGroup->subLayersStates().push_back(stateNamed("ExposureAdjustmentLayer"));
    root->subLayersStates() = {lensGroup, filterGroup};
    return root;
}

class LensMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("VX_SOURCE_DIR");
        // Skipping in SetUp also keeps the test body from running, so no body starts without the
        // plist in the resources folder.
        if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
        fs::copy_file(fs::path(source) / "Resources" / "EffectsInfo.plist", folders_.resources() / "EffectsInfo.plist");
    }
    // An image layer as the processor's picture.
    template <class P>
    std::shared_ptr<VXIPLayer> pictureOf(const std::shared_ptr<P>& processor) {
        auto layer = VXIPImageLayer::initWithImageData(vxtest::picture(32, 24));
        processor->setInitialLayer(layer);
        // Work queued on the main loop by setting the layer is run here, before the caller uses
        // the picture.
        ns::RunLoop::main().runUntilIdle();
        return layer;
    }
    // Runs before the members are destroyed, so leftover main-loop work is finished while the
    // scoped folders still exist.
    void TearDown() override { ns::RunLoop::main().runUntilIdle(); }

    vxtest::ScopedUserFolders folders_;
};

}  // namespace

TEST_F(LensMigrationTest, OnlyTheExactOlderLayoutIsRecognised) {
    struct Case { std::size_t filters; const char* lens; bool recognised; };
    // Only the first row has both the 14 filters and the right lens layer; the others differ from
    // it in a single point.
    const Case cases[] = {{14, "LensCorrectionAdjustmentLayer", true}, {13, "LensCorrectionAdjustmentLayer", false},
                          {15, "LensCorrectionAdjustmentLayer", false}, {14, "ExposureAdjustmentLayer", false}};
    for (const Case& c : cases) {
        const auto state = oldLayout(c.filters, c.lens);
        EXPECT_EQ(filtersSubState(*state) && lensCorrectionSubState(*state), c.recognised) << c.filters << " " << c.lens;
    }
    auto three = oldLayout(14);
    three->subLayersStates().push_back(stateNamed("Extra"));
    EXPECT_FALSE(filtersSubState(*three)) << "exactly two sub-states";
}

TEST_F(LensMigrationTest, NeverOutsideTheHDRProcessorNorForOtherLayers) {
    auto editor = VXTarsel18Processor::init();
    const auto picture = pictureOf(editor);
    // Layout and layer would both do here; only the processor is of the wrong kind.
    EXPECT_FALSE(migrateForLayer(oldLayout(14), picture));

    auto hdr = VXHDRProcessor::init();
    pictureOf(hdr);
    auto adjustment = hdr->createLayerAtIndex(1, VXIPLayerFactory::Adjustment);
    ASSERT_TRUE(adjustment);
    EXPECT_FALSE(migrateForLayer(oldLayout(14), adjustment));
    // The layer is the right one this time, and the refusal comes from the filter count, 13
    // instead of 14.
    EXPECT_FALSE(migrateForLayer(oldLayout(13), hdr->initialLayer()));
}

TEST_F(LensMigrationTest, AnImageLayerGetsTheDevelopLayerFirstThenTheFilters) {
    auto hdr = VXHDRProcessor::init();
    const auto picture = pictureOf(hdr);
    const auto state = oldLayout(14);
    ASSERT_TRUE(migrateForLayer(state, picture));
    // One develop state and the 14 filters replace the two groups, and the picture's own
    // sub-layers match that count.
    ASSERT_EQ(state->subLayersStates().size(), 15u);
    EXPECT_EQ(state->subLayersStates().front()->layerIdentifier(), std::optional<std::string>("DevelopAdjustmentLayer"));
    const auto subs = picture->subLayers();
    ASSERT_EQ(subs.size(), 15u);
    EXPECT_TRUE(VXIPLayerAdditional::isDevelopLayer(*subs.front()));
    // Offered again through the layer's own road, the rewritten state is applied as it stands.
    EXPECT_FALSE(migrateForLayer(state, picture));
}

TEST_F(LensMigrationTest, TheFirstLayerKeepsTheFiltersAndLendsTheLensValuesToTheDevelopLayer) {
    auto hdr = VXHDRProcessor::init();
    pictureOf(hdr);
    auto first = hdr->createLayerAtIndex(0, VXIPLayerFactory::First);
    ASSERT_TRUE(std::dynamic_pointer_cast<VXIPLayerFirst>(first));
    first->setState(oldLayout(14));  // through the layer's own road
    // The count is 14, not 15: here the develop layer is reached through developLayer and does not
    // stand among the sub-layers.
    EXPECT_EQ(first->subLayers().size(), 14u);
    EXPECT_TRUE(first->developLayer());
}
