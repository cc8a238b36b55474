#include <gtest/gtest.h>

#include <vexa/processor/LayerRenderModel.h>

#include "FakeLayers.h"

using namespace vxfake;

namespace {

// The library's own fill paints a shown mask opaque red, sRGB red in the working space.
TEST(Render, ShownMaskIsFilledWithRedByTheLibraryFill) {
    const auto fill = vexa::LayerRenderModel::makeMaskFillEffect();
    ASSERT_TRUE(fill);
    const auto values = fill->getDefaultParameters();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3].defaultValue, 1.0f);

    Processor p;
    p.addLayer(std::make_shared<ImageLayer>(makePicture(16, 12, 0.1f)), 0);
    auto masked = std::make_shared<AdjustmentLayer>(0);
    auto gain = std::make_shared<GainEffect>();
    gain->set(10);
    masked->effects.push_back(gain);
    masked->mask = true;
    p.addLayer(masked, size_t(-1));
    p.setShowMaskLayer(masked);
    Model::maskFill() = fill;
    p.startProcessing({});
    // Emptied before the assertion on the result, because a failed ASSERT_TRUE leaves the function
    // and the static hook would stay set for later tests.
    Model::maskFill().reset();
    ASSERT_TRUE(p.lastResult);
    EXPECT_FLOAT_EQ(p.lastResult->at(15, 0).r, values[0].defaultValue);
    EXPECT_FLOAT_EQ(p.lastResult->at(15, 0).g, values[1].defaultValue);
    EXPECT_FLOAT_EQ(p.lastResult->at(15, 0).b, values[2].defaultValue);
    EXPECT_GT(values[0].defaultValue, values[1].defaultValue + 0.2f);
    EXPECT_GT(values[0].defaultValue, values[2].defaultValue + 0.2f);
}

}  // namespace
