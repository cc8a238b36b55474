/*
 * Walks through each identifier the library's factory supports and compares two views of it: the
 * slider rows of its description and the parameter nodes of the VXIPEffect made from the same
 * identifier. Both sides are looked up at run time, so a newly described effect is checked without
 * a change here.
 */
#include <string>

#include <gtest/gtest.h>

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectFactory.h>

#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

// The framework's parameter nodes of every described library effect carry its rows: one node per
// row, in order, with the row's name, range, default and visibility.
TEST(VXIPEffectCatalogue, ParameterNodesCarryTheDescriptionsRows) {
    const vexa::EffectFactory& factory = vexa::EffectFactory::instance();
    int checked = 0;
    for (const std::string& id : factory.supportedEffects()) {
        const vexa::EffectDescription* d = factory.description(id);
        // An effect without a description has no rows to compare, so it is passed over and not
        // counted.
        if (!d) continue;
        SCOPED_TRACE(id);
        const auto effect = VXIPEffect::initWithIdentifier(id);
        ASSERT_TRUE(effect);
        ASSERT_TRUE(effect->parameters());
        const auto& nodes = *effect->parameters();
        ASSERT_EQ(nodes.size(), d->sliders.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const vexa::SliderRow& row = d->sliders[i];
            EXPECT_EQ(nodes[i]->identifier(), std::optional<std::string>(row.name));
            EXPECT_EQ(nodes[i]->name(), std::optional<std::string>(row.name));
            EXPECT_EQ(nodes[i]->minValue(), double(row.minValue)) << row.name;
            EXPECT_EQ(nodes[i]->maxValue(), double(row.maxValue)) << row.name;
            EXPECT_EQ(nodes[i]->defaultValue(), double(row.defaultIn(vexa::currentApplicationContext()))) << row.name;
            EXPECT_EQ(nodes[i]->hidden(), row.hidden) << row.name;
        }
        ++checked;
    }
    // Without this lower bound the test would pass even if the loop had compared nothing.
    EXPECT_GE(checked, 6);
}

}  // namespace
