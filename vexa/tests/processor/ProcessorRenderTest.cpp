/*
 * Renders small synthetic layer stacks through Processor and checks what startProcessing leaves
 * behind: pixels and size of lastResult, messages on stderr, change flags on the layers, counters
 * in the fakes and the pooling state of the memory manager. A test typically builds layers with
 * imageLayer and gainLayer, adds them to a fresh Processor, starts it with an
 * ImageProcessorSettings and reads the result. Rejected requests share one table; the other tests
 * cover geometry, value range, export, stopping, caching, masks and overlays. Model's counters,
 * the settings object and the memory manager outlive a single test, so tests compare differences
 * or put back what they change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/utils/Settings/Settings.h>

#include "FakeLayers.h"

using namespace vxfake;
using vexa::Rect;
using vexa::Size;

namespace {

// Both texts are matched literally against captured stderr, including the blank after the closing
// bracket of kPrepare, so changing either signature or the wording fails the whole table.
const char* const kPrepare = "bool vexa::ImageProcessor::prepareProcessing(vexa::ImageProcessorSettings &) ";
const char* const kStart = "void vexa::ImageProcessor::startProcessing(vexa::ImageProcessorSettings) Start condition aren't correct!";

// The expected rectangles below are worked out from the default 16 by 12 picture; another default
// would change which regions count as out of bounds.
std::shared_ptr<ImageLayer> imageLayer(int w = 16, int h = 12, float base = 0.1f) {
    return std::make_shared<ImageLayer>(makePicture(w, h, base));
}

// An amount of 100 doubles a pixel, as the expectations below show. A layer with level 1 belongs
// to the group of the level 0 layer beneath it.
std::shared_ptr<AdjustmentLayer> gainLayer(float amount, size_t level = 0) {
    auto l = std::make_shared<AdjustmentLayer>(level);
    auto e = std::make_shared<GainEffect>();
    e->set(amount);
    l->effects.push_back(e);
    return l;
}

// Whether buffers given back now stay pooled.
bool poolingOn() {
    // Emptying the pool first means that the reported amount can only come from the one block
    // allocated and freed here. If that block is retained, the text after the first bar does not
    // begin with 0bytes; a text without a bar counts as pooling off. The call also drops whatever
    // was pooled before.
    auto* mm = vexa::MemoryManager::instance();
    mm->clean();
    mm->free(mm->allocate(1 << 16, false));
    const std::string text = mm->occupiedMemory();
    const auto bar = text.find("| ");
    return bar != std::string::npos && text.compare(bar + 2, 6, "0bytes") != 0;
}

// One row of the table: setUp fills a fresh processor, and message must directly follow kPrepare
// in the output. The test overwrites settings.exportMode, so a row cannot choose it.
struct BadRequest {
    const char* name;
    std::function<void(Processor&)> setUp;
    vexa::ImageProcessorSettings settings;
    const char* message;
};

vexa::ImageProcessorSettings roi(float x, float y, float w, float h) {
    vexa::ImageProcessorSettings s;
    s.processingROI = {x, y, w, h};
    return s;
}
vexa::ImageProcessorSettings sized(int w, int h) {
    vexa::ImageProcessorSettings s;
    s.processingSize = {w, h};
    return s;
}

// With a 16 by 12 picture, a region 17 wide misses by one pixel and one starting at y = -1 begins
// above the top. The NaN row matters because comparisons such as w < 0 or w > 16 are false for
// NaN, so range checks written that way would let it through. AdjustmentFirst writes to pool
// directly to get an adjustment layer at the bottom.
const BadRequest kBadRequests[] = {
    {"NoLayers", [](Processor&) {}, {}, "There aren't any layers!"},
    {"AdjustmentFirst", [](Processor& p) { p.pool.push_back(gainLayer(10)); }, {}, "orig image is broken!"},
    {"RegionOnePixelTooWide", [](Processor& p) { p.addLayer(imageLayer(), 0); }, roi(0, 0, 17, 12),
     "Incorrect processingROI rect!"},
    {"RegionAboveTop", [](Processor& p) { p.addLayer(imageLayer(), 0); }, roi(0, -1, 4, 4),
     "Incorrect processingROI rect!"},
    {"RegionNotANumber", [](Processor& p) { p.addLayer(imageLayer(), 0); },
     roi(0, 0, std::numeric_limits<float>::quiet_NaN(), 4), "Incorrect processingROI rect!"},
    {"NegativeSize", [](Processor& p) { p.addLayer(imageLayer(), 0); }, sized(-4, 3), "Incorrect processingSize!"},
    {"OnlyLayerDisabled",
     [](Processor& p) {
         p.addLayer(imageLayer(), 0);
         p.pool.front()->enabled = false;
     },
     {}, "Can't produce any result! There are no enabled imageLayers!"},
    {"ImageLayerDisabledUnderAdjustment",
     [](Processor& p) {
         p.addLayer(imageLayer(), 0);
         p.pool.front()->enabled = false;
         // size_t(-1) is the largest index and serves in these tests as the position on top of the
         // stack; DisabledLayerLeavesOutItsGroup finds the layer added last this way at the back.
         p.addLayer(gainLayer(10), size_t(-1));
     },
     {}, "Can't produce any result! There are no enabled imageLayers!"},
};

class BadRequestTable : public ::testing::TestWithParam<BadRequest> {};

// A new Processor has no result yet, so a rejected request must leave lastResult empty. Both modes
// run because an export turns pooling off, and leaving early from a failed preparation must not
// keep it off for later renders.
TEST_P(BadRequestTable, ReportsAndKeepsThePreviousResult) {
    const BadRequest& c = GetParam();
    for (const bool exportMode : {false, true}) {
        Processor p;
        c.setUp(p);
        vexa::ImageProcessorSettings s = c.settings;
        s.exportMode = exportMode;
        testing::internal::CaptureStderr();
        p.startProcessing(s);
        const std::string err = testing::internal::GetCapturedStderr();
        // Prefix and message are searched as one string, which ties the message to
        // prepareProcessing. The line from startProcessing is looked up separately, so the two
        // need not be adjacent.
        EXPECT_NE(err.find(std::string(kPrepare) + c.message), std::string::npos) << err;
        EXPECT_NE(err.find(kStart), std::string::npos) << err;
        EXPECT_FALSE(p.lastResult);
        EXPECT_TRUE(poolingOn()) << "export render failing in preparation";
    }
}

// The row name becomes part of the test name, so gtest needs it to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Requests, BadRequestTable, ::testing::ValuesIn(kBadRequests),
                         [](const auto& i) { return std::string(i.param.name); });

// A default request has an empty region and size. Besides rendering the full picture, the
// processor has to hand the filled-in values to the image layer's transform instead of the zeros.
TEST(Render, ZeroRegionAndSizeRenderTheWholeImage) {
    Processor p;
    auto img = imageLayer();
    p.addLayer(img, 0);
    p.addLayer(gainLayer(100), size_t(-1));
    p.startProcessing({});
    const auto last = p.getLastResult();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), (Size{16, 12}));
    // The gain of 100 doubles the source pixel, and the cap at 1 applies because this is not a
    // preview.
    EXPECT_FLOAT_EQ(last->at(3, 2).r, std::min(1.0f, 2 * img->working->at(3, 2).r));
    EXPECT_EQ(img->ts.finalSize, (Size{16, 12}));
    EXPECT_EQ(img->ts.roi, (vexa::RectF{0, 0, 16, 12}));
}

TEST(Render, FinalRectangleIsClipped) {
    struct Case {
        Rect finalRect, expected;
    };
    // In a 16 by 12 picture, {4, 4, 20, 20} keeps 16 - 4 = 12 columns and 12 - 4 = 8 rows. {-2, 0,
    // 4, 3} spans columns -2 to 1, of which 0 and 1 remain. {20, 20, 4, 4} lies outside:
    // clipFinalRect returns an empty rectangle, and the render then treats it as no restriction
    // and delivers the full picture.
    for (const Case c : {Case{{4, 4, 20, 20}, {4, 4, 12, 8}}, Case{{20, 20, 4, 4}, {0, 0, 16, 12}},
                         Case{{-2, 0, 4, 3}, {0, 0, 2, 3}}}) {
        EXPECT_EQ(vexa::clipFinalRect(c.finalRect, {16, 12}), c.finalRect.x == 20 ? Rect() : c.expected);
        Processor p;
        p.addLayer(imageLayer(), 0);
        vexa::ImageProcessorSettings s;
        s.finalRect = c.finalRect;
        p.startProcessing(s);
        ASSERT_TRUE(p.lastResult);
        EXPECT_EQ(p.lastResult->size(), c.expected.size());
    }
}

// Blue at (0, 0) starts at 0.8 and the gain doubles it to 1.6. A preview keeps that value, any
// other render limits it to 1, and the thumbnail must follow the same rule as the image.
TEST(Render, PreviewQualityKeepsValuesAboveOne) {
    for (const bool preview : {false, true}) {
        Processor p;
        p.addLayer(imageLayer(16, 12, 0.8f), 0);
        p.addLayer(gainLayer(100), size_t(-1));
        vexa::ImageProcessorSettings s;
        s.previewQuality = preview;
        p.startProcessing(s);
        ASSERT_TRUE(p.lastResult);
        EXPECT_EQ(p.lastResult->at(0, 0).b > 1.0f, preview);
        EXPECT_EQ(p.lastResultThumbnail->at(0, 0).b > 1.0f, preview);
    }
}

TEST(Render, ExportSwitchesPoolingOffWhileItRunsAndBackOn) {
    struct PoolProbe : GainEffect {
        bool sawPooling = true;
        // Pooling is sampled from inside an effect because the state during the render is gone
        // once startProcessing returns. sawPooling is overwritten by each pass and starts as true,
        // so a probe that never ran cannot pass for pooling being off.
        bool processImage(vexa::EffectCallContext& ctx) override {
            sawPooling = poolingOn();
            return GainEffect::processImage(ctx);
        }
    };
    for (const bool stop : {false, true}) {
        Processor p;
        p.addLayer(imageLayer(), 0);
        auto adj = std::make_shared<AdjustmentLayer>(0);
        auto probe = std::make_shared<PoolProbe>();
        probe->set(10);
        adj->effects.push_back(probe);
        p.addLayer(adj, size_t(-1));
        vexa::ImageProcessorSettings s;
        s.exportMode = true;
        // With the flag already set at the start, no effect runs. Otherwise the probe runs twice,
        // once for the image and once for the thumbnail, and pooling must be back on in both
        // cases.
        s.stopProcessing = std::make_shared<std::atomic<bool>>(stop);
        p.startProcessing(s);
        EXPECT_EQ(probe->runs, stop ? 0 : 2);
        if (!stop) {
            EXPECT_FALSE(probe->sawPooling);
        }
        EXPECT_TRUE(poolingOn()) << (stop ? "stopped" : "completed");
    }
}

// Layers that changed since the last run ask for a blend; an export, which restores nothing,
// blends only those whose blend changes the picture, and its pixels are the preview's.
TEST(Render, AnExportBlendsOnlyLayersThatChangeWhatLiesBelow) {
    std::shared_ptr<vexa::ImageData> rendered[2];
    for (const bool exportMode : {false, true}) {
        Processor p;
        auto img = imageLayer();
        img->needReblend = true;
        p.addLayer(img, 0);
        auto full = gainLayer(50);
        full->needReblend = true;
        p.addLayer(full, size_t(-1));
        auto half = gainLayer(30);
        half->setOpacity(0.5f);
        p.addLayer(half, size_t(-1));
        vexa::ImageProcessorSettings s;
        s.exportMode = exportMode;
        // The blend counter is shared by all processors, hence the difference. The preview blends
        // the three flagged layers. In the export the image layer and the gain of 50 are fully
        // opaque, so only the layer at opacity 0.5 is blended, yet the flags of all three must be
        // cleared.
        const int before = Model::blends();
        p.startProcessing(s);
        EXPECT_EQ(Model::blends() - before, exportMode ? 1 : 3);
        EXPECT_FALSE(img->needReblend || full->needReblend || half->needReblend);
        ASSERT_TRUE(p.lastResult);
        // Slot 0 holds the preview and slot 1 the export. An own copy is kept for the comparison
        // after the loop.
        rendered[exportMode] = p.lastResult->copy(Rect());
    }
    for (int i = 0; i < rendered[0]->area(); ++i) {
        EXPECT_FLOAT_EQ(rendered[1]->data()[i].r, rendered[0]->data()[i].r) << i;
        EXPECT_FLOAT_EQ(rendered[1]->data()[i].b, rendered[0]->data()[i].b) << i;
    }
}

// A stopped render must not publish anything, and it must not leave half-valid state either: the
// image layer is reset and flagged, and the unit's cache is emptied, so the next render starts
// from the source again.
TEST(Render, StopKeepsThePreviousResultAndMarksImageLayers) {
    Processor p;
    auto img = imageLayer();
    p.addLayer(img, 0);
    auto adj = gainLayer(50);
    p.addLayer(adj, size_t(-1));
    vexa::ImageProcessorSettings s;
    s.useCache = true;
    p.startProcessing(s);
    const auto previous = p.getLastResult();
    ASSERT_TRUE(previous);
    EXPECT_FALSE(img->needProcessing);

    auto flag = std::make_shared<std::atomic<bool>>(true);
    s.stopProcessing = flag;
    // Changing the amount gives the stopped render real work to do, so that an unchanged result
    // pointer is due to the stop.
    static_cast<GainEffect&>(*adj->effects[0]).set(20);
    p.startProcessing(s);
    EXPECT_EQ(p.getLastResult(), previous);
    EXPECT_TRUE(img->needProcessing);
    EXPECT_EQ(img->resets, 1);
    EXPECT_TRUE(p.computeUnit->cache.empty());

    // startProcessing takes its settings by value, so s still holds the raised flag here; without
    // the reset the next render would stop as well.
    s.stopProcessing.reset();
    const int loads = img->loads;
    p.startProcessing(s);
    EXPECT_EQ(img->loads, loads + 1) << "the image layer is computed again";
    EXPECT_NE(p.getLastResult(), previous);
}

TEST(Render, UpdateNotificationStartsFromEmptyCaches) {
    Processor p;
    auto img = imageLayer();
    p.addLayer(img, 0);
    vexa::ImageProcessorSettings s;
    s.useCache = true;
    p.startProcessing(s);
    // With the flag cleared the layer itself asks for nothing, so an unchanged load count shows
    // that the cache was used.
    img->needProcessing = false;
    const int loads = img->loads;
    p.startProcessing(s);
    EXPECT_EQ(img->loads, loads) << "replayed";
    // Raising updated must override the cache that the previous run has just proved usable, and it
    // must reach the layer through its clear call too.
    p.updated = true;
    p.startProcessing(s);
    EXPECT_EQ(img->loads, loads + 1);
    EXPECT_GE(img->clears, 1);
}

TEST(Render, DisabledLayerLeavesOutItsGroup) {
    Processor p;
    p.addLayer(imageLayer(), 0);
    // The levels are 0, 1 and 0, so sub hangs under off while next starts a group of its own.
    // Disabling off therefore leaves two layers: the image and next.
    auto off = gainLayer(10), sub = gainLayer(10, 1), next = gainLayer(10);
    for (auto& l : {off, sub, next}) p.addLayer(l, size_t(-1));
    off->enabled = false;
    // Cleared by hand so that the last expectation proves that preparation sets it again for the
    // layer following a left-out group.
    next->needProcessing = false;
    vexa::RectF region{0, 0, 16, 12};
    Size size{16, 12};
    const auto enabled = p.prepareEnabledLayersPool(region, size, true);
    EXPECT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled.back(), next);
    EXPECT_TRUE(next->needProcessing);
}

// The fake mask covers x = 0 and is empty at x = 15, so the fill colour must appear at the right
// edge and not at the left. The layer's own opacity of 0.7 has to survive the display.
TEST(Render, MaskDisplayShowsRedWhereTheMaskIsEmpty) {
    Processor p;
    p.addLayer(imageLayer(), 0);
    auto masked = gainLayer(10);
    masked->mask = true;
    masked->opacity_ = 0.7f;
    p.addLayer(masked, size_t(-1));
    p.setShowMaskLayer(masked);

    p.startProcessing({});  // no fill effect in the build: the display is left out
    ASSERT_TRUE(p.lastResult);
    EXPECT_LT(p.lastResult->at(15, 0).r, 0.9f);

    struct Red : GainEffect {
        bool processImage(vexa::EffectCallContext& ctx) override {
            ctx.output->fillRect({1, 0, 0});
            return true;
        }
    };
    // The fill effect is a shared static, so it is taken out again right after the render and
    // before the checks; otherwise later tests would see it.
    Model::maskFill() = std::make_shared<Red>();
    p.startProcessing({});
    Model::maskFill().reset();
    EXPECT_FLOAT_EQ(p.lastResult->at(15, 0).r, 1.0f);
    EXPECT_FLOAT_EQ(p.lastResult->at(15, 0).g, 0.0f);
    EXPECT_LT(p.lastResult->at(0, 0).r, 0.9f);
    EXPECT_FLOAT_EQ(masked->opacity(), 0.7f) << "opacity restored";
}

TEST(Render, OverlayChoice) {
    struct Case {
        vexa::OverlayPixelsType type;
        bool hot, cold;
        int asked;
    };
    // The overlay type takes precedence over the flags: black still asks for 1 with both hot and
    // cold set. The flags count when the type is none, and with neither set no overlay is asked
    // for.
    for (const Case c : {Case{vexa::OverlayPixelsWhite, false, false, 2}, Case{vexa::OverlayPixelsBlack, true, true, 1},
                         Case{vexa::OverlayPixelsNone, true, false, 12}, Case{vexa::OverlayPixelsNone, false, false, 0}}) {
        Processor p;
        p.addLayer(imageLayer(), 0);
        p.setOverlayPixelsType(c.type);
        p.setShowHotPixels(c.hot);
        p.setShowColdPixels(c.cold);
        Model::overlayAsked() = 0;
        p.startProcessing({});
        EXPECT_EQ(Model::overlayAsked(), c.asked);
        EXPECT_TRUE(p.lastResult) << "a missing overlay effect leaves the picture as it is";
    }
}

TEST(Render, DebugOverlayDrawsResolution) {
    auto* settings = vexa::vexasettings();
    settings->get<bool>("DebugDrawer.enable", false);
    Processor p;
    p.addLayer(imageLayer(200, 120, 0.0f), 0);
    p.startProcessing({});
    // The picture is built from base 0 so that drawn text stands out. This pixel of the render
    // without overlay is the reference for the brightness check at the end.
    const float plain = p.lastResult->at(10, 20).r;
    // The settings object keeps stored values; flip the two keys for this render only.
    settings->set("DebugDrawer.enable", "true", true);
    settings->set("DebugDrawer.resolution", "true", true);
    p.startProcessing({});
    settings->set("DebugDrawer.enable", "false", true);
    settings->set("DebugDrawer.resolution", "false", true);
    float brightest = 0;
    // The search covers the top left 120 by 40 pixels instead of one fixed point, so the test does
    // not depend on the exact shape of the glyphs.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) brightest = std::max(brightest, p.lastResult->at(x, y).r);
    EXPECT_GT(brightest, plain + 0.5f);
}

}  // namespace

namespace {

// Grow adds one pixel on each side, so {4, 4, 2, 2} changed in the image layer becomes {3, 3, 4,
// 4} in the result. An empty rectangle must stay empty and not grow to 2 by 2, and a disabled
// layer returns the rectangle unchanged.
TEST(Render, UpdateRectangleWidensThroughLaterEffects) {
    Processor p;
    auto img = imageLayer();
    p.addLayer(img, 0);
    auto sub = gainLayer(10, 1), above = gainLayer(10, 0);
    auto* e = static_cast<GainEffect*>(above->effects[0].get());
    struct Grow : GainEffect {
        Rect getOutRectForInRect(Rect r) const override { return {r.x - 1, r.y - 1, r.width + 2, r.height + 2}; }
    };
    auto grow = std::make_shared<Grow>();
    grow->set(5);
    above->effects[0] = grow;
    (void)e;
    p.addLayer(sub, size_t(-1));
    p.addLayer(above, size_t(-1));
    EXPECT_EQ(p.getResultImageUpdateRectForUpdateRectInLayer(img, {4, 4, 2, 2}, {0, 0, 16, 12}, {16, 12}),
              (Rect{3, 3, 4, 4}));
    EXPECT_EQ(p.getResultImageUpdateRectForUpdateRectInLayer(img, {}, {0, 0, 16, 12}, {16, 12}), Rect());
    above->enabled = false;
    EXPECT_EQ(p.getResultImageUpdateRectForUpdateRectInLayer(above, {4, 4, 2, 2}, {0, 0, 16, 12}, {16, 12}),
              (Rect{4, 4, 2, 2}));
}

TEST(Render, SettingsDumpLabels) {
    vexa::ImageProcessorSettings s;
    s.processingROI = {0.5f, 0, 16, 12};
    s.finalRect = {1, 2, 3, 4};
    s.processingSize = {16, 12};
    const std::string text = s.dump();
    // rfind with position 0 can match only at the start, which makes this a prefix test. It ends
    // before the value of stopProcessing, so that value is left open.
    EXPECT_EQ(text.rfind("=ImageProcessorSettings=\nProcessingROI (x:0.5 y:0 w:16 h:12)\nFinalRect (x:1 y:2 w:3 h:4)\n"
                         "processingSize (w:16 h:12)\napplyCrop true\npreviewQuality false\nuseCache false\n"
                         "exportMode false\nlensCorrectionPreview false\nstopProcessing ",
                         0),
              0u);
}

// A render reads the pixels the layer shares with its source in place of its working picture
// (a view's render as an export's: no second full frame of the source), and an export makes no
// scratch frame for a step that never comes.
TEST(Render, ARenderReadsTheSharedSourceAndAnExportMakesScratchFramesOnlyForStepsThatWrite) {
    for (const bool exportMode : {false, true}) {
        for (const bool withEffect : {false, true}) {
            SCOPED_TRACE(testing::Message() << "export " << exportMode << ", effect " << withEffect);
            Processor p;
            auto img = imageLayer();
            // The shared picture uses base 0.3 while the working picture keeps 0.1, so a render
            // that read the wrong one would miss the expected value. The load count of 0 confirms
            // that the working picture was not fetched.
            img->shared = makePicture(16, 12, 0.3f);
            p.addLayer(img, 0);
            if (withEffect) p.addLayer(gainLayer(100), size_t(-1));
            vexa::ImageProcessorSettings s;
            s.exportMode = exportMode;
            p.startProcessing(s);
            ASSERT_TRUE(p.lastResult);
            const float base = img->shared->at(3, 2).r;
            EXPECT_FLOAT_EQ(p.lastResult->at(3, 2).r, std::min(1.0f, (withEffect ? 2.0f : 1.0f) * base));
            EXPECT_EQ(img->loads, 0);
        }
    }
    // The buffers' own rule: a scratch picture of another size is dropped in an export (the
    // first step that writes makes it from the current picture) and refilled otherwise.
    for (const bool exportMode : {false, true}) {
        // Here the unit is used without a processor: the current picture is 4 by 4 and the scratch
        // one 2 by 2. Pixel (3, 3) lies outside the old scratch picture, so a match there shows
        // that it was made anew at the full size.
        Unit unit;
        unit.request.exportMode = exportMode;
        unit.imageBuffer.in = makePicture(4, 4, 0.5f);
        unit.imageBuffer.out = makePicture(2, 2, 0.1f);
        unit.thumbnailBuffer.in = makePicture(2, 2, 0.5f);
        unit.syncInternalBufferSizes();
        if (exportMode) {
            EXPECT_FALSE(unit.imageBuffer.out);
        } else {
            ASSERT_TRUE(unit.imageBuffer.matched());
            EXPECT_FLOAT_EQ(unit.imageBuffer.out->at(3, 3).g, unit.imageBuffer.in->at(3, 3).g);
        }
    }
}

}  // namespace
