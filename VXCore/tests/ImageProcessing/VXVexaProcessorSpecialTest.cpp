/*
 * Checks the layers the processor builds for special jobs: sharpening by level, numbered photo
 * layers, and the erase layer with its inpainting. An erase test makes and paints an erase layer,
 * runs applyEraseCompletion and turns the main loop until one of the two callbacks has come. A
 * successful erase puts a new image layer below the erase layer and makes it active;
 * clearEraseLayer then returns to the erase layer. Picture and canvas are 100 x 100, so a mask has
 * 10000 pixels, and the coverage limit is tested around half of that.
 */
#include <vexa/image/MaskImage/MaskImage.h>

#include <vexa/brush/BrushController.h>

#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXSharpenParameters.h"
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

namespace {

TEST(SharpenParameters, LevelsByRawness) {
    struct Case {
        uint64_t level;
        bool raw;
        double amount, radius, masking, dehalo;
    };
    // Rawness matters at level 3, where the amount is 70 for raw and 25 otherwise, but not at
    // level 5, where both rows are the same.
    const Case cases[] = {{1, false, 15, 25, 60, 20}, {2, true, 40, 34, 40, 35}, {3, true, 70, 45, 30, 45},
                          {3, false, 25, 30, 40, 35}, {5, false, 0, 50, 35, 50}, {5, true, 0, 50, 35, 50}};
    for (const Case& c : cases) {
        auto p = VXSharpenParameters::sharpenParametersForLevel(c.level, c.raw);
        ASSERT_TRUE(p) << c.level;
        EXPECT_EQ((std::vector<double>{p->amount, p->radius, p->masking, p->dehalo}),
                  (std::vector<double>{c.amount, c.radius, c.masking, c.dehalo}))
            << c.level << " raw " << c.raw;
    }
    // Level 0 gives no parameters at all rather than a set of zeros, so a caller has to check for
    // null.
    EXPECT_FALSE(VXSharpenParameters::sharpenParametersForLevel(0, true));
}

// Counts the inpainting's progress reports.
class ErasingProcessor : public vxtest::StackProcessor {
public:
    static std::shared_ptr<ErasingProcessor> create() {
        std::shared_ptr<ErasingProcessor> p(new ErasingProcessor);
        p->setUp();
        return p;
    }
    void updateProgress(double) override { ++progressReports; }
    int progressReports = 0;
};

class ProcessorSpecialTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor_ = ErasingProcessor::create();
        initial_ = VXIPImageLayer::initWithImageData(vxtest::picture(100, 100));
        initial_->setState(std::make_shared<vxtest::HashState>("h0"));
        processor_->setInitialLayer(initial_);
        processor_->performOnImageProcessingQueue([p = processor_] { p->cppProcessor()->setCanvasSize({100, 100}); }, true);
        below_ = processor_->createLayer();
        ns::RunLoop::main().runUntilIdle();
    }
    void TearDown() override { vxtest::drain(*processor_); }
    // The erase layer with `painted` of its 100 x 100 mask pixels selected, row by row.
    std::shared_ptr<VXIPLayer> eraseLayerPainting(int painted) {
        processor_->makeNewEraseLayer();
        auto erase = processor_->editedLayer();
        auto mask = std::make_shared<vexa::MaskImage>(vexa::Size{100, 100}, 0.f);
        // Up to 100 pixels form a block ten wide in the middle, with unpainted picture around it:
        // i = 37 lands on (52, 48). Larger counts fill the mask from its first pixel on, so 5000
        // covers exactly the first 50 rows.
        if (painted <= 100)
            for (int i = 0; i < painted; ++i) mask->at(45 + i % 10, 45 + i / 10) = 1.f;
        else
            for (int i = 0; i < painted; ++i) mask->data()[i] = 1.f;
        // The mask is put straight into the library layer, on the queue where renders read it,
        // without going through a brush.
        processor_->performOnImageProcessingQueue([erase, mask] { erase->cppLayer()->setMask(mask); }, true);
        return erase;
    }
    struct Outcome {
        bool done = false;
        std::shared_ptr<VXIPLayer> layer;
        std::string title;
    };
    // Three endings can be told apart: a layer, a title from the error callback, or neither after
    // a cancel. The callbacks write to a local by reference, so the function must not return
    // before one of them has run.
    Outcome erase() {
        Outcome o;
        processor_->applyEraseCompletion(
            [&](std::shared_ptr<VXIPLayer> layer) {
                o.layer = layer;
                o.done = true;
            },
            [&](const std::string& title, const std::string&) {
                o.title = title;
                o.done = true;
            });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return o.done; }));
        return o;
    }

    std::shared_ptr<ErasingProcessor> processor_;
    std::shared_ptr<VXIPLayer> initial_, below_;
};

TEST_F(ProcessorSpecialTest, SharpenLayerCarriesTheLevelsStrengths) {
    EXPECT_FALSE(processor_->createSharpenLayerWithLevel(0, 1));
    auto layer = processor_->createSharpenLayerWithLevel(2, 1);
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->effects() && layer->effects()->size() == 1);
    const auto& effect = layer->effects()->front();
    EXPECT_EQ(effect->identifier(), "VEXASharpenEffect");
    std::vector<double> values;
    // The four parameters come in the order amount, radius, masking, dehalo, as in the table of
    // levels above.
    for (size_t i = 0; i < 4; ++i) values.push_back((*effect->parameters())[i]->value());
    EXPECT_EQ(values, (std::vector<double>{25, 30, 40, 35}));

    VXExifInfo raw;
    raw.isRaw = true;
    std::static_pointer_cast<VXIPImageLayer>(initial_)->setExifInfo(raw);
    const auto rawLayer = processor_->createSharpenLayerWithLevel(2, 1);
    ASSERT_TRUE(rawLayer && rawLayer->effects() && !rawLayer->effects()->empty());
    const auto rawEffect = rawLayer->effects()->front();
    values.clear();
    for (size_t i = 0; i < 4; ++i) values.push_back((*rawEffect->parameters())[i]->value());
    EXPECT_EQ(values, (std::vector<double>{40, 34, 40, 35})) << "the picture's camera summary says raw";
}

TEST_F(ProcessorSpecialTest, PhotoLayersAreNumberedFromTwo) {
    // The base name is the same both times; the rising number alone keeps the layers apart.
    EXPECT_EQ(processor_->createOriginalImageLayerAtIndex(1, "Photo")->name(), "Photo 2");
    EXPECT_EQ(processor_->createOriginalImageLayerAtIndex(1, "Photo")->name(), "Photo 3");
}

TEST_F(ProcessorSpecialTest, CoverageLimitRefusesAtOnceWithoutRendering) {
    struct Case {
        int zeros;
        bool refused;
    };
    // A render runs the effect of the layer below the erase layer.
    auto probe = std::make_shared<vxtest::GateEffect>();
    below_->addEffect(VXIPEffect::initWithCppEffect(probe));
    // With 4999 unpainted pixels, 5001 are painted, just over half, and the erase is refused; the
    // fully painted mask is the extreme case. The 5000 tested after the loop is the first count
    // that passes.
    for (const Case c : {Case{4999, true}, Case{0, true}}) {
        eraseLayerPainting(10000 - c.zeros);
        const auto o = erase();
        EXPECT_EQ(o.title, "Erase can't be done") << c.zeros;
        EXPECT_FALSE(o.layer);
        EXPECT_FALSE(probe->entered.load()) << "no render for " << c.zeros;
        // Takes the erase layer off the top again, so that the next round starts from the same
        // stack.
        processor_->removeLayer(processor_->layers().back());
    }
    // Exactly half unpainted passes the check; the inpainting then applies its own limit.
    eraseLayerPainting(5000);
    erase();
    EXPECT_TRUE(probe->entered.load()) << "5000 zeros render";
    EXPECT_EQ(processor_->processingCounter(), 0u);
}

TEST_F(ProcessorSpecialTest, ErasedImageLayerGoesBelowTheEraseLayer) {
    auto eraseLayer = eraseLayerPainting(100);
    const auto o = erase();
    ASSERT_TRUE(o.layer) << o.title;
    const auto list = processor_->layers();
    // The list holds below_, the new image layer and the erase layer, from bottom to top; the
    // initial layer is not part of it.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], eraseLayer);
    EXPECT_EQ(list[1], o.layer);
    EXPECT_EQ(o.layer->name(), "Erased image layer");
    EXPECT_EQ(eraseLayer->name(), "Erase");
    EXPECT_EQ(processor_->activeLayer(), o.layer);
    processor_->clearEraseLayer();
    EXPECT_EQ(processor_->activeLayer(), eraseLayer);
    EXPECT_EQ(processor_->editedLayer(), eraseLayer);
}

TEST_F(ProcessorSpecialTest, CancelledInpaintingAddsNoLayer) {
    eraseLayerPainting(100);
    *processor_->cancelInpaintFlag() = 1;
    const auto o = erase();
    *processor_->cancelInpaintFlag() = 0;
    // A cancel is not reported as an error: there is no layer, but no title either.
    EXPECT_FALSE(o.layer);
    EXPECT_TRUE(o.title.empty());
    // Just below_ and the erase layer, as before the erase.
    EXPECT_EQ(processor_->layers().size(), 2u);
}

TEST_F(ProcessorSpecialTest, EraseLayerIsPaintedWithItsOwnBrushAndClearedForTheNextErase) {
    processor_->makeNewEraseLayer();
    const auto eraseLayer = processor_->editedLayer();
    ASSERT_TRUE(eraseLayer);
    const auto editor = std::dynamic_pointer_cast<VXLayerMask>(eraseLayer->mask());
    ASSERT_TRUE(editor && editor->brushController()) << "a brush ready to paint";
    EXPECT_TRUE(processor_->showMask());
    EXPECT_EQ(processor_->activeLayer(), eraseLayer);
    // Queued work comes first and the brush strokes second; only then is the mask complete enough
    // to count. A missing mask gives -1, which cannot be mistaken for a fully painted mask with 0
    // zeros.
    const auto zeros = [&] {
        processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        editor->waitForPaintedStrokes();
        const auto mask = eraseLayer->cppLayer()->mask();
        return mask ? mask->zeroPixelsCount() : -1;
    };
    EXPECT_EQ(zeros(), 10000) << "an empty mask of the canvas size";
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(eraseLayer->hasMask());

    // The strokes are read as soon as the erase runs, without waiting here for the brush.
    editor->beginStroke();
    editor->updateAtRelativePoint(0.5, 0.5, 0.05, 100, 0);
    editor->endStroke();
    const auto o = erase();
    ASSERT_TRUE(o.layer) << o.title;
    // A layer alone would not prove that anything was inpainted; the progress reports do.
    EXPECT_GT(processor_->progressReports, 0) << "the painted area was filled in";
    EXPECT_LT(zeros(), 10000);

    processor_->clearEraseLayer();
    // Clearing empties the mask but keeps the layer as the edited one, ready for the next erase.
    // Only finishDrawing takes the brush away.
    EXPECT_EQ(zeros(), 10000);
    EXPECT_EQ(processor_->editedLayer(), eraseLayer);
    processor_->finishDrawing();
    EXPECT_FALSE(editor->brushController()) << "drawing ended";
}

}  // namespace
