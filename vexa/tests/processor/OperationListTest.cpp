/*
 * Checks the plan the compute unit makes for a stack of layers, without rendering any pixels. Each
 * table row builds a stack, generateOperation turns it into a list of steps, and describe writes
 * that list as short text to compare. The last two tests look at what else the same call does: the
 * layer states it records, the flags it changes, and the settings and context it hands to effects.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "FakeLayers.h"

using namespace vxfake;
using vexa::OperationType;

namespace {

// "C0 PB1 C1 B1": operation initials and the index of the layer in the given list.
std::string describe(const Unit& unit, const std::vector<LayerPtr>& layers) {
    static const std::map<OperationType, const char*> names = {
        {OperationType::Blend, "B"},   {OperationType::BlendEffectAmount, "BA"}, {OperationType::Compute, "C"},
        {OperationType::Develop, "D"}, {OperationType::PushBlend, "PB"},         {OperationType::PushBlendEffectAmount, "PA"}};
    std::ostringstream s;
    for (const auto& op : unit.operations) {
        // Layers are matched by pointer, so equal-looking layers stay apart. A layer missing from
        // the list gets the list's size as its index.
        size_t index = 0;
        while (index < layers.size() && layers[index] != op.layer) ++index;
        // names.at throws for an operation type the map lacks, so a new type has to be added
        // there.
        s << (s.tellp() ? " " : "") << names.at(op.type) << index;
    }
    return s.str();
}

struct ListCase {
    const char* name;
    // A function rather than finished layers, because generateOperation can change layer flags and
    // each run needs a fresh stack.
    std::function<std::vector<LayerPtr>()> stack;
    bool cache;
    bool lensPreview;
    const char* expected;
};

std::shared_ptr<ImageLayer> image(float opacity = 1.0f) {
    auto l = std::make_shared<ImageLayer>(makePicture(8, 8, 0.1f));
    // Written to the field directly: setOpacity would also raise needReblend, and the case should
    // rest on the opacity alone.
    l->opacity_ = opacity;
    return l;
}
std::shared_ptr<AdjustmentLayer> adjustment(size_t level, float opacity, float amount, bool processAmount) {
    auto l = std::make_shared<AdjustmentLayer>(level);
    l->opacity_ = opacity;
    l->amount_ = amount;
    // Chosen separately from the amount, so a row can ask for amount steps at full amount, which
    // setEffectAmount(1) would not do on a new layer.
    l->needProcessAmount = processAmount;
    return l;
}

// A level 1 layer belongs to the level 0 layer below it, so in C0 PB1 C1 C2 B1 the blend of layer
// 1 waits for layer 2, whose amount adds no steps. At level 0 the same layer comes after B1 and
// gets PA2 C2 BA2. At full amount, the amount steps appear only with the cache on.
const ListCase kListCases[] = {
    {"Empty", [] { return std::vector<LayerPtr>{}; }, false, false, ""},
    {"SingleImageLayer", [] { return std::vector<LayerPtr>{image()}; }, false, false, "C0"},
    {"BlendedImageLayerAtHalfOpacity", [] { return std::vector<LayerPtr>{image(), image(0.5f)}; }, false, false,
     "C0 PB1 C1 B1"},
    {"NestedLevels",
     [] { return std::vector<LayerPtr>{image(), adjustment(0, 0.5f, 1.0f, false), adjustment(1, 1.0f, 0.3f, true)}; },
     false, false, "C0 PB1 C1 C2 B1"},
    {"NestedLayerAtLevelZeroMixesItsAmount",
     [] { return std::vector<LayerPtr>{image(), adjustment(0, 0.5f, 1.0f, false), adjustment(0, 1.0f, 0.3f, true)}; },
     false, false, "C0 PB1 C1 B1 PA2 C2 BA2"},
    {"AmountRoadWithCacheEvenAtFullAmount",
     [] { return std::vector<LayerPtr>{image(), adjustment(0, 1.0f, 1.0f, true)}; }, true, false, "C0 PA1 C1 BA1"},
    {"NoAmountRoadWithoutCacheAtFullAmount",
     [] { return std::vector<LayerPtr>{image(), adjustment(0, 1.0f, 1.0f, true)}; }, false, false, "C0 C1"},
    {"LensPreviewHasNoAmountSteps",
     [] { return std::vector<LayerPtr>{image(), adjustment(0, 1.0f, 0.4f, true)}; }, true, true, "C0 C1"},
    {"ConsecutiveBlendsFlushInTurn",
     [] { return std::vector<LayerPtr>{image(), adjustment(0, 0.5f, 1, false), adjustment(0, 0.5f, 1, false)}; },
     false, false, "C0 PB1 C1 B1 PB2 C2 B2"},
    {"NestedBlendsFlushInReverse",
     [] { return std::vector<LayerPtr>{image(), adjustment(0, 0.5f, 1, false), adjustment(1, 0.5f, 1, false)}; },
     false, false, "C0 PB1 C1 PB2 C2 B2 B1"},
    {"ImageLayerAmountRoadDevelops",
     [] {
         // A developed picture has nothing left to compute between its push and its blend, so D1
         // leads straight to PA1 BA1.
         auto top = image();
         top->amount_ = 0.5f;
         top->needProcessAmount = true;
         return std::vector<LayerPtr>{image(), top};
     },
     false, false, "C0 D1 PA1 BA1"},
    {"RawImageLayerAmountRoadComputesAfterDevelop",
     [] {
         // For a raw picture the developed state is pushed first and C0 follows, so the amount
         // mixes the computed picture with the developed one.
         auto raw = std::make_shared<ImageLayer>(makePicture(8, 8, 0.1f), true);
         raw->amount_ = 0.5f;
         raw->needProcessAmount = true;
         return std::vector<LayerPtr>{raw};
     },
     false, false, "D0 PA0 C0 BA0"},
};

class OperationListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(OperationListTable, GeneratesExpectedSequence) {
    const ListCase& c = GetParam();
    const std::vector<LayerPtr> layers = c.stack();
    Unit unit;
    vexa::ImageProcessorSettings s;
    s.useCache = c.cache;
    s.lensCorrectionPreview = c.lensPreview;
    unit.setSettings(s);
    unit.generateOperation({layers.begin(), layers.end()});
    EXPECT_EQ(describe(unit, layers), c.expected);
    EXPECT_EQ(unit.layerStates.size(), layers.size());
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Stacks, OperationListTable, ::testing::ValuesIn(kListCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(OperationList, SnapshotAndLensCorrectionMarking) {
    auto base = image();
    // Lowered so that only the lens layer's pending recompute can raise it again.
    base->needProcessing = false;
    auto lens = std::make_shared<AdjustmentLayer>(0);
    lens->effects.push_back(std::make_shared<GainEffect>("VEXALensCorrectionEffect"));
    // Linked by hand, since there is no Processor here to run validateLayers.
    lens->base = base;
    ASSERT_TRUE(lens->effects[0]->isNeedRecompute());
    Unit unit;
    unit.generateOperation({base, lens});
    // The snapshot is taken after the lens layer marked its image layer.
    EXPECT_TRUE(unit.ltsi(base).needProcessing);
    EXPECT_TRUE(base->needReblend);
    EXPECT_EQ(base->resets, 1);
    EXPECT_FALSE(lens->effects[0]->isNeedRecompute());
    EXPECT_THROW(unit.ltsi(image()), std::out_of_range);
    EXPECT_TRUE(unit.isAllowed("VEXALensCorrectionEffect"));
}

TEST(OperationList, EffectsGetContextAndTransformOfNearestLevelZeroLayer) {
    auto img = image();
    img->ts.size = {8, 8};
    auto top = std::make_shared<AdjustmentLayer>(0);
    top->ts.size = {40, 30};
    auto nested = std::make_shared<AdjustmentLayer>(1);
    // A size unlike top's, so the check below fails if the nested layer's own transform is used.
    nested->ts.size = {1, 1};
    // Makes the settings and context held inside the effect readable for the test.
    struct Probe : GainEffect {
        std::shared_ptr<const vexa::EffectAdditionalSettings> seen() const { return additionalSettings; }
        std::shared_ptr<vexa::EffectContext> context() const { return effectContext; }
    };
    auto a = std::make_shared<Probe>(), b = std::make_shared<Probe>();
    top->effects.push_back(a);
    nested->effects.push_back(b);
    Unit unit;
    unit.generateOperation({img, top, nested});
    ASSERT_TRUE(a->seen() && b->seen());
    // The same settings object, not merely equal values, serves both layers of the group.
    EXPECT_EQ(a->seen(), b->seen());
    EXPECT_EQ(b->seen()->transformSettings->size, (vexa::Size{40, 30}));
    EXPECT_FALSE(b->seen()->fromImageLayer);
    EXPECT_EQ(a->context(), unit.effectContext);
}

}  // namespace
