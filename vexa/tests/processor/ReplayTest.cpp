/*
 * Drives Unit directly and checks which steps of a render are replayed from its cache and which
 * run again. Replay tests render one unit repeatedly, change a layer or the request in between,
 * and read run, load and blend counters. Several compare the replayed picture with fresh, which
 * renders the same layers in a new unit without recording. Other tests look at single steps:
 * effect rules, the reference picture, an empty blend stack and buffer filling. Layers and effects
 * carry change flags from one render to the next, so the order of changes and renders matters.
 */
#include <gtest/gtest.h>

#include "FakeLayers.h"

using namespace vxfake;
using vexa::OperationType;
using vexa::Rect;

namespace {

// Region and size match the 8 by 8 pictures used below, so cached pictures can be compared with
// the sources pixel by pixel.
vexa::ImageProcessorSettings cached() {
    vexa::ImageProcessorSettings s;
    s.useCache = true;
    s.processingROI = {0, 0, 8, 8};
    s.processingSize = {8, 8};
    return s;
}

// The four calls depend on this order: settings decide whether the old cache survives, the
// operation list is then built against it, and the buffers must exist before the operations run.
// The returned picture is the unit's own current buffer, which a later render may write to, and it
// is null after a stopped render.
ImageDataPtr render(Unit& unit, const std::vector<LayerPtr>& layers, vexa::ImageProcessorSettings s, Rect rect = {}) {
    unit.setSettings(s);
    unit.generateOperation({layers.begin(), layers.end()});
    unit.initializeBuffers({2, 2}, vexa::ImageDataColorProfileType_sRGB, rect);
    unit.computeOperations(rect);
    return unit.imageBuffer.in;
}

// The same stack rendered from nothing, for comparison with a replayed render.
ImageDataPtr fresh(const std::vector<LayerPtr>& layers) {
    // This runs the effects of the same layer objects again and so raises their counters; check
    // run and blend counts before calling it.
    Unit unit;
    auto s = cached();
    s.useCache = false;
    return render(unit, layers, s);
}

// An opaque image with two gain layers on top. Members are initialised in declaration order, so
// layers must stay below img, a and b, or it would copy pointers that are not set yet.
struct Stack {
    std::shared_ptr<ImageLayer> img = std::make_shared<ImageLayer>(makePicture(8, 8, 0.1f));
    std::shared_ptr<AdjustmentLayer> a = std::make_shared<AdjustmentLayer>(0);
    std::shared_ptr<AdjustmentLayer> b = std::make_shared<AdjustmentLayer>(0);
    std::shared_ptr<GainEffect> ea = std::make_shared<GainEffect>();
    std::shared_ptr<GainEffect> eb = std::make_shared<GainEffect>();
    std::vector<LayerPtr> layers{img, a, b};

    Stack() {
        ea->set(50);
        eb->set(20);
        a->effects.push_back(ea);
        b->effects.push_back(eb);
    }
};

TEST(Replay, OpacityChangeRerunsFromItsBlend) {
    Stack st;
    st.a->setOpacity(0.5f);
    Unit unit;
    // In this notation the digit is the layer index, C computes a layer, PB and PA push the
    // current picture ahead of an opacity or amount blend, and B and BA are those blends. Pushes
    // leave no cache entry, so these five operations give four: C0, C1, B1 and C2.
    render(unit, st.layers, cached());  // C0 PB1 C1 B1 C2
    EXPECT_EQ(unit.cache.size(), 4u);
    EXPECT_EQ(st.ea->runs, 2);  // image and thumbnail pass
    const int blends = Model::blends();
    const int loads = st.img->loads;

    // Only the blend depends on the opacity, so C0 and C1 replay and work resumes at B1. The push
    // has to be repeated too, since the blend needs the picture from below; the empty stack
    // afterwards shows that both were paired.
    st.a->setOpacity(0.6f);
    const ImageDataPtr out = render(unit, st.layers, cached());
    EXPECT_EQ(st.ea->runs, 2) << "the blended layer itself is replayed";
    EXPECT_EQ(st.img->loads, loads) << "the image layer is replayed";
    EXPECT_EQ(st.eb->runs, 4) << "what follows the blend runs again";
    EXPECT_EQ(Model::blends(), blends + 1);
    EXPECT_FALSE(st.a->needReblend);
    EXPECT_TRUE(unit.blendStack.empty());
    EXPECT_TRUE(unit.operations.empty());
    EXPECT_LT(maxAbsDiff(*out, *fresh(st.layers)), 1e-6f);
}

TEST(Replay, AmountChangeRerunsFromItsAmountBlend) {
    Stack st;
    st.a->setEffectAmount(0.5f);
    Unit unit;
    render(unit, st.layers, cached());  // C0 PA1 C1 BA1 C2
    EXPECT_EQ(unit.cache.size(), 4u);
    // The amount blend comes after the layer's own effects, so their result is still valid: ea
    // stays at two runs while eb, which reads the blended picture, goes from two to four.
    st.a->setEffectAmount(0.7f);
    const int blends = Model::blends();
    const ImageDataPtr out = render(unit, st.layers, cached());
    EXPECT_EQ(st.ea->runs, 2);
    EXPECT_EQ(st.eb->runs, 4);
    EXPECT_EQ(Model::blends(), blends + 1);
    EXPECT_FALSE(st.a->needProcessAmount);
    EXPECT_LT(maxAbsDiff(*out, *fresh(st.layers)), 1e-6f);
}

TEST(Replay, ParameterChangeOfTopLayerRecomputesOnlyIt) {
    Stack st;
    Unit unit;
    render(unit, st.layers, cached());  // C0 C1 C2
    // No layer needs a blend here, so the list has no pushes. C0 and C1 replay and just C2 runs,
    // for image and thumbnail.
    st.eb->set(-30);
    const ImageDataPtr out = render(unit, st.layers, cached());
    EXPECT_EQ(st.ea->runs, 2);
    EXPECT_EQ(st.eb->runs, 4);
    EXPECT_LT(maxAbsDiff(*out, *fresh(st.layers)), 1e-6f);
}

// Cached pictures are valid for one region and one processing size. Changing the size must drop
// them and the current picture already in setSettings, before anything is rendered.
TEST(Replay, GeometryDecidesWhetherTheCacheIsKept) {
    Stack st;
    Unit unit;
    render(unit, st.layers, cached());
    ASSERT_EQ(unit.cache.size(), 3u);

    auto s = cached();
    s.finalRect = {1, 1, 3, 3};
    unit.setSettings(s);
    EXPECT_EQ(unit.cache.size(), 3u) << "the final rectangle takes no part";
    s.processingROI.width = 8.0f * (1 + 1e-9f);
    unit.setSettings(s);
    EXPECT_EQ(unit.cache.size(), 3u) << "within the float tolerance";
    s.processingSize = {4, 4};
    unit.setSettings(s);
    EXPECT_TRUE(unit.cache.empty());
    EXPECT_FALSE(unit.imageBuffer.in);
}

TEST(Replay, RequestFlagsSwitchRecording) {
    struct Case {
        bool useCache, exportMode, recording;
    };
    // Export wins over useCache. The unit is filled by a recording render first, so the check also
    // shows that setSettings alone empties an existing cache when recording goes off.
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        Stack st;
        Unit unit;
        render(unit, st.layers, cached());
        auto s = cached();
        s.useCache = c.useCache;
        s.exportMode = c.exportMode;
        unit.setSettings(s);
        EXPECT_EQ(unit.isUseCache(), c.recording);
        EXPECT_EQ(unit.cache.empty(), !c.recording);
    }
    Unit unit;
    Stack st;
    render(unit, st.layers, cached());
    unit.setUseCache(false);
    EXPECT_TRUE(unit.cache.empty());
}

// A blend is computed just for the requested rectangle, and its entry remembers that rectangle.
// {1, 1, 2, 2} lies inside {0, 0, 4, 4} and replays fully; {0, 0, 8, 8} does not, so B1 and C2 run
// again while C1 is still taken from the cache.
TEST(Replay, BlendEntryCoversOnlyItsRequest) {
    Stack st;
    st.a->setOpacity(0.5f);
    Unit unit;
    render(unit, st.layers, cached(), {0, 0, 4, 4});
    ASSERT_EQ(unit.cache.size(), 4u);
    // The entries are C0, C1, B1 and C2, so the blend is two steps from the beginning.
    auto blend = std::next(unit.cache.begin(), 2);
    EXPECT_EQ(blend->type, OperationType::Blend);
    EXPECT_EQ(blend->rect, (Rect{0, 0, 4, 4}));

    const int blends = Model::blends();
    render(unit, st.layers, cached(), {1, 1, 2, 2});  // inside: everything replays
    EXPECT_EQ(Model::blends(), blends);
    EXPECT_EQ(st.eb->runs, 2);
    render(unit, st.layers, cached(), {0, 0, 8, 8});  // outside: the blend and what follows run again
    EXPECT_EQ(Model::blends(), blends + 1);
    EXPECT_EQ(st.eb->runs, 4);
    EXPECT_EQ(st.ea->runs, 2);
}

// Nothing follows B1 that could start from it, so just C0 and C1 are recorded. The blue value is
// 0.5 * 0.1 + 0.5 * 0.6 = 0.35.
TEST(Replay, LastBlendWritesNoEntry) {
    auto img = std::make_shared<ImageLayer>(makePicture(8, 8, 0.1f));
    auto top = std::make_shared<ImageLayer>(makePicture(8, 8, 0.6f));
    top->setOpacity(0.5f);
    Unit unit;
    render(unit, {img, top}, cached());  // C0 PB1 C1 B1
    EXPECT_EQ(unit.cache.size(), 2u);
    // After a blend without entry the buffers hold the blend in `in` and the layer's own result in `out`.
    EXPECT_FLOAT_EQ(unit.imageBuffer.out->at(0, 0).b, 0.6f);
    EXPECT_FLOAT_EQ(unit.imageBuffer.in->at(0, 0).b, 0.35f);
}

TEST(Replay, SameEffectTwiceRecordsNothingTheSecondTime) {
    Stack st;
    Unit unit;
    render(unit, st.layers, cached());
    // The first change of eb records C2 again, giving three entries. The second change in a row
    // leaves C0 and C1. Changing ea ends the series, so C1 and C2 are both recorded once more.
    st.eb->set(10);
    render(unit, st.layers, cached());
    EXPECT_EQ(unit.cache.size(), 3u);
    st.eb->set(5);
    render(unit, st.layers, cached());
    EXPECT_EQ(unit.cache.size(), 2u) << "the top step is not recorded while one effect is dragged";
    st.ea->set(5);
    render(unit, st.layers, cached());
    EXPECT_EQ(unit.cache.size(), 3u) << "another effect records again";
}

TEST(Replay, FirstLayerNeedingProcessingReplaysNothing) {
    Stack st;
    Unit unit;
    render(unit, st.layers, cached());
    // A flagged bottom layer invalidates what is above it. The count of three afterwards shows
    // that the old entries were replaced and not added to.
    st.img->needProcessing = true;
    render(unit, st.layers, cached());
    EXPECT_EQ(st.img->loads, 2);
    EXPECT_EQ(st.ea->runs, 4);
    EXPECT_EQ(unit.cache.size(), 3u);
}

TEST(Replay, SkippedEffectsRecordNoPicturesAndReplayKeepsThePreviousOnes) {
    Stack st;
    st.eb->set(0);  // back at its default: nothing to do
    Unit unit;
    render(unit, st.layers, cached());
    ASSERT_EQ(unit.cache.size(), 3u);
    EXPECT_EQ(st.eb->runs, 0);
    // A layer whose effects do nothing still gets an entry, so that entries and operations keep
    // matching, but the entry holds no pictures.
    const auto& last = unit.cache.back();
    EXPECT_FALSE(last.image);
    EXPECT_FALSE(last.thumbnail);
    const auto second = std::next(unit.cache.begin());
    render(unit, st.layers, cached());  // everything replays
    // Replaying the empty third entry must leave the picture of the second one in force. The
    // pointers are equal for cachedImage, while the current buffer is compared by pixels.
    EXPECT_EQ(unit.cachedImage, second->image);
    EXPECT_LT(maxAbsDiff(*unit.imageBuffer.in, *second->image), 1e-9f);
    EXPECT_TRUE(unit.imageBuffer.matched());
}

TEST(Replay, StopFlagLeavesTheUnitAsAfterClearCache) {
    Stack st;
    Unit unit;
    render(unit, st.layers, cached());
    auto stop = std::make_shared<std::atomic<bool>>(false);
    struct Stopper : GainEffect {
        std::shared_ptr<std::atomic<bool>> flag;
        // The flag goes up in the middle of the render, and the effect then finishes normally, so
        // the unit has to notice the stop from the flag itself.
        bool processImage(vexa::EffectCallContext& ctx) override {
            flag->store(true);
            return GainEffect::processImage(ctx);
        }
    };
    auto stopper = std::make_shared<Stopper>();
    stopper->flag = stop;
    stopper->set(40);
    // The stopper goes in front of ea, so the stop falls between two effects of one layer. Both
    // must be marked for recomputing, since nothing of this render is kept. The two runs of eb
    // come from the first render.
    st.a->effects.insert(st.a->effects.begin(), stopper);
    st.a->setOpacity(0.5f);  // a pending push when the stop comes
    auto s = cached();
    s.stopProcessing = stop;
    render(unit, st.layers, s);
    EXPECT_TRUE(unit.cache.empty());
    EXPECT_TRUE(unit.blendStack.empty());
    EXPECT_TRUE(unit.operations.empty());
    EXPECT_FALSE(unit.imageBuffer.in);
    EXPECT_FALSE(unit.thumbnailBuffer.in);
    EXPECT_FALSE(unit.request.stopProcessing);
    EXPECT_TRUE(stopper->isNeedRecompute()) << "visited during a stopped render";
    EXPECT_TRUE(st.ea->isNeedRecompute());
    EXPECT_EQ(st.eb->runs, 2) << "nothing after the stop runs";
}

// The unit treats effects by their identifier: the lens correction is skipped in an adjustment
// layer, while the raw develop and the plain one run. lastRoi holds the region of the thumbnail
// pass, which comes after the image pass.
TEST(ComputeSteps, EffectRules) {
    auto img = std::make_shared<ImageLayer>(makePicture(8, 8, 0.1f));
    auto adj = std::make_shared<AdjustmentLayer>(0);
    auto raw = std::make_shared<GainEffect>("VEXARawDevelopCommonEffectID");
    auto lens = std::make_shared<GainEffect>("VEXALensCorrectionEffect");
    auto plain = std::make_shared<GainEffect>();
    for (auto& e : {raw, lens, plain}) {
        e->set(30);
        adj->effects.push_back(e);
    }
    adj->ts.crop.rect = {0, 0, 5, 3};
    Unit unit;
    render(unit, {img, adj}, cached());
    EXPECT_EQ(lens->runs, 0) << "the lens correction arrives through the image layer";
    EXPECT_EQ(raw->runs, 2);
    EXPECT_EQ(plain->lastRoi, (Rect{0, 0, 5, 3})) << "thumbnail pass covers the crop";

    // Calls computeEffect directly. A switched-off raw develop reports false but still has to
    // learn about the stop, or it would count as done later.
    unit.rawDevelopEnabled = false;
    auto stop = std::make_shared<std::atomic<bool>>(true);
    unit.request.stopProcessing = stop;
    EXPECT_FALSE(unit.computeEffect(raw, adj, stop));
    EXPECT_TRUE(raw->isNeedRecompute()) << "still given the stop value";
    EXPECT_FALSE(unit.computeEffect(lens, adj, nullptr));
}

// The gain of 100 turns 0.1 into 0.2. As no other effect follows, the reference must equal the
// final picture.
TEST(ComputeSteps, RawDevelopCommonResultBecomesTheReference) {
    auto img = std::make_shared<ImageLayer>(makePicture(8, 8, 0.1f));
    auto adj = std::make_shared<AdjustmentLayer>(0);
    auto raw = std::make_shared<GainEffect>("VEXARawDevelopCommonEffectID");
    raw->set(100);
    adj->effects.push_back(raw);
    Unit unit;
    render(unit, {img, adj}, cached());
    ASSERT_TRUE(unit.referenceImage);
    EXPECT_LT(maxAbsDiff(*unit.referenceImage, *unit.imageBuffer.in), 1e-9f);
    EXPECT_FLOAT_EQ(unit.referenceImage->at(0, 0).b, 0.2f);
}

TEST(ComputeSteps, RecordsShareNoLiveBufferAndTheDevelopedOneSharesTheReference) {
    // A record sharing the current or the scratch picture would change under the next step.
    auto liveBufferShared = [](const Unit& unit) {
        for (const auto& entry : unit.cache)
            if (entry.image && (entry.image == unit.imageBuffer.in || entry.image == unit.imageBuffer.out)) return true;
        return false;
    };
    Stack st;
    st.a->setEffectAmount(0.5f);
    Unit unit;
    render(unit, st.layers, cached());  // C0 PA1 C1 BA1 C2
    EXPECT_FALSE(liveBufferShared(unit));
    ASSERT_TRUE(unit.cache.back().image);
    EXPECT_LT(maxAbsDiff(*unit.cache.back().image, *unit.imageBuffer.in), 1e-9f);
    st.eb->set(-30);
    const ImageDataPtr out = render(unit, st.layers, cached());
    EXPECT_FALSE(liveBufferShared(unit));
    EXPECT_LT(maxAbsDiff(*out, *fresh(st.layers)), 1e-6f);

    auto img = std::make_shared<ImageLayer>(makePicture(8, 8, 0.1f));
    auto adj = std::make_shared<AdjustmentLayer>(0);
    auto raw = std::make_shared<GainEffect>("VEXARawDevelopCommonEffectID");
    raw->set(100);
    adj->effects.push_back(raw);
    Unit developing;
    render(developing, {img, adj}, cached());
    EXPECT_FALSE(liveBufferShared(developing));
    ASSERT_TRUE(developing.referenceImage);
    // Sharing is fine here because neither holder is a live buffer that a following step writes
    // to.
    EXPECT_EQ(developing.cache.back().image, developing.referenceImage) << "one copy of the developed picture";
}

TEST(ComputeSteps, DevelopWithoutRawDeveloperLoadsTheWorkingPicture) {
    for (const bool rawSource : {false, true}) {
        auto layer = std::make_shared<ImageLayer>(makePicture(8, 8, 0.3f), rawSource);
        // The amount is written to the field directly, so the flag has to be set by hand. The
        // layer has no effects, so the amount blend mixes the picture with itself, 0.5 * x + 0.5 *
        // x = x, and the working picture must come out unchanged.
        layer->amount_ = 0.5f;
        layer->needProcessAmount = true;
        Unit unit;
        render(unit, {layer}, cached());  // D0 PA0 [C0] BA0
        ASSERT_FALSE(unit.cache.empty());
        EXPECT_EQ(unit.cache.front().type, OperationType::Develop);
        EXPECT_TRUE(unit.cache.front().image);
        EXPECT_LT(maxAbsDiff(*unit.imageBuffer.in, *layer->working), 1e-6f) << rawSource;
    }
}

TEST(BlendSteps, EmptyStackIsReportedNotPopped) {
    auto adj = std::make_shared<AdjustmentLayer>(0);
    Unit unit;
    unit.generateOperation({adj});
    unit.initializeBuffers({2, 2}, vexa::ImageDataColorProfileType_sRGB, {});
    // These operations are appended by hand without their pushes. The unknown type comes last, so
    // its message also proves that processing went on after the blends found an empty stack.
    unit.operations.push_back({OperationType::Blend, adj});
    unit.operations.push_back({OperationType::BlendEffectAmount, adj});
    unit.operations.push_back({static_cast<OperationType>(42), adj});
    testing::internal::CaptureStderr();
    // processOperations takes the iterator by reference, so it needs a named variable.
    auto it = unit.operations.begin();
    unit.processOperations(it, {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Blend stack is empty!"), std::string::npos);
    EXPECT_NE(err.find("void vexa::ImageProcessorComputeUnit::processOperations(TOperationsList::iterator &, const "
                       "vexa::Rect &) Unknown type of operation!"),
              std::string::npos);
}

TEST(Buffers, InitializeRepaintsOnlyTheRectangle) {
    vexa::InOutImageBuffer buffer;
    buffer.initialize({4, 3}, vexa::ImageDataColorProfileType_sRGB, {});
    ASSERT_TRUE(buffer.in);
    EXPECT_FLOAT_EQ(buffer.in->at(3, 2).g, 0.2f);
    buffer.in->fillRect({1, 1, 1});
    // The size 9 by 9 is ignored because a picture exists. The rectangle covers (1, 1) and (2, 1),
    // which return to the background value 0.2 while the rest stays white.
    buffer.initialize({9, 9}, vexa::ImageDataColorProfileType_sRGB, {1, 1, 2, 1});
    EXPECT_EQ(buffer.in->size(), (vexa::Size{4, 3})) << "an existing picture keeps its size";
    EXPECT_FLOAT_EQ(buffer.in->at(1, 1).r, 0.2f);
    EXPECT_FLOAT_EQ(buffer.in->at(0, 0).r, 1.0f);
    testing::internal::CaptureStderr();
    // From x = 3 a width of 5 runs past the 4 columns. The fill is refused with a message instead
    // of being clipped, so even the valid pixel (3, 0) keeps its white.
    buffer.initialize({4, 3}, vexa::ImageDataColorProfileType_sRGB, {3, 0, 5, 1});
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FLOAT_EQ(buffer.in->at(3, 0).r, 1.0f) << "nothing filled outside";
    buffer.copyToOut();
    EXPECT_TRUE(buffer.matched());
    EXPECT_NE(buffer.in, buffer.out);
}

}  // namespace

namespace {

TEST(Replay, RequestGrowsByWhatTheRemainingEffectsNeed) {
    struct Case {
        Rect request;
        vexa::Point copied, notCopied;
    };
    // The top effect reads two pixels around what it writes; at the edge the grown rectangle
    // is clipped to the picture.
    for (const Case c : {Case{{2, 2, 4, 4}, {7, 7}, {-1, -1}}, Case{{0, 0, 4, 4}, {5, 5}, {6, 6}}}) {
        Stack st;
        auto pv = st.eb->getCurrentParameters();
        pv[1].setValue(2);
        st.eb->setParameters(pv);
        Unit unit;
        render(unit, st.layers, cached(), c.request);
        st.eb->set(40);
        // Mark the cached picture so the rows the replay copies back are visible.
        std::next(unit.cache.begin())->image->fillRect({9, 9, 9});
        // The current buffer is cleared to 0 and the cached one holds 9, so a 9 in the top
        // effect's input can only have been copied from the cache.
        unit.imageBuffer.in->fillRect({0, 0, 0});
        render(unit, st.layers, cached(), c.request);
        ASSERT_TRUE(st.eb->lastInput);
        const auto& read = *st.eb->lastInput;
        EXPECT_FLOAT_EQ(read.at(0, 0).r, 9.0f);
        EXPECT_FLOAT_EQ(read.at(c.copied.x, c.copied.y).r, 9.0f);
        if (c.notCopied.x >= 0) {
            EXPECT_NE(read.at(c.notCopied.x, c.notCopied.y).r, 9.0f);
        }
    }
}

}  // namespace
