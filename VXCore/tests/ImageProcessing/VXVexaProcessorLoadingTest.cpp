/*
 * Loads generated pictures into a processor and checks what arrives: the answer, the notification,
 * the picture under the layers and the sizes and crops derived from it. loadImageFromURL works
 * asynchronously, so the tests start a load, run the main run loop until the answer has come, and
 * then look at the processor. Replacing the canvas picture builds on such a load and must leave
 * the layers above it in place. A processor without a picture is checked too, for the values it
 * hands back.
 */
#include <filesystem>

#include <vexa/colour_effects/WhiteBalanceEffect.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

namespace {

struct Loaded {
    int calls = 0;
    bool empty = true;
    vxtest::Answer answer;
};

class ProcessorLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts loads of whichever processor posts them, as no object is given.
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageProcessorImageDidLoad, nullptr, [this](const ns::Notification&) { ++didLoad_; });
    }
    void TearDown() override { vxtest::drain(*processor_); }
    std::string writePicture(const std::string& name, int w, int h) {
        return vxtest::writePictureFile(folders_.root(), name, w, h);
    }

    // Declared before the processor, so it is built before the processor and destroyed after it.
    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<VXVexaProcessor> processor_ = VXVexaProcessor::init();
    int didLoad_ = 0;
    ns::Observation observation_;
};

TEST_F(ProcessorLoadingTest, MissingFileAnswersOnceWithTheEmptyResult) {
    vxtest::Answer a;
    testing::internal::CaptureStderr();
    processor_->loadImageFromURL(ns::URL::fileURLWithPath((folders_.root() / "none.tif").string()), a.handler());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return a.calls > 0; }));
    // Draining after the first answer gives a second one the chance to arrive, so a count of 1
    // really means one answer.
    vxtest::drain(*processor_);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.preview || a.thumbnail || a.roi || a.hash);
    EXPECT_EQ(didLoad_, 0);
    EXPECT_FALSE(processor_->isLoaded());
    EXPECT_EQ(processor_->loadedImageState(), 0u);
    EXPECT_FALSE(processor_->exifInfo());
}

TEST_F(ProcessorLoadingTest, LoadInstallsThePictureAndAFirstLayer) {
    const auto path = writePicture("photo.tif", 400, 300);
    vxtest::Answer a;
    processor_->loadImageFromURL(ns::URL::fileURLWithPath(path), a.handler());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return a.calls > 0; }));
    EXPECT_EQ(didLoad_, 1);
    ASSERT_TRUE(a.preview && a.thumbnail);
    EXPECT_FALSE(a.roi);
    EXPECT_TRUE(processor_->isLoaded());
    EXPECT_GE(processor_->loadedImageState(), 1u);
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{400, 300}));
    // Three tenths of the canvas: 400 and 300 become 120 and 90.
    EXPECT_EQ(processor_->lowResSize(), (ns::Size{120, 90}));
    EXPECT_EQ(processor_->initialLayer()->name(), "Original Image");
    ASSERT_TRUE(processor_->exifInfo()) << "the picture's camera summary";
    EXPECT_FALSE(processor_->exifInfo()->isRaw);
    EXPECT_EQ(processor_->exifInfo()->extension,
              std::dynamic_pointer_cast<VXIPImageLayer>(processor_->initialLayer())->exifInfo()->extension);
    // The picture is not in layers() here; it sits apart as the initial layer, so the count is 1
    // and not 2.
    ASSERT_EQ(processor_->layers().size(), 1u) << "a first adjustment layer above the picture";
    EXPECT_EQ(processor_->activeLayer(), processor_->layers()[0]);
    EXPECT_FALSE(processor_->loadingLayer());

    // The tighter side decides: 100/400 = 0.25 is less than 100/300, which gives 100 by 75. A box
    // larger than the picture does not enlarge it, so 800 by 800 still gives a width of 400.
    auto fitted = processor_->imageFittingSize({100, 100});
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width(), 100);
    EXPECT_EQ(fitted->height(), 75);
    EXPECT_EQ(processor_->imageFittingSize({800, 800})->width(), 400);
    EXPECT_EQ(processor_->originalCroppedLowResImage(), processor_->originalLowResImage()) << "no crop";

    vxtest::Answer render;
    processor_->processImageRect({0, 0, 400, 300}, {200, 150}, true, true, render.handler());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return render.calls > 0; }));
    ASSERT_TRUE(render.preview);
    EXPECT_EQ(render.preview->width(), 200);
}

TEST_F(ProcessorLoadingTest, ProcessorOverAFileReadsItAtOnce) {
    const auto path = writePicture("photo.tif", 40, 30);
    auto p = VXVexaProcessor::initWithURL(ns::URL::fileURLWithPath(path));
    // No run loop is needed here: with initWithURL the picture is in place when the call returns.
    ASSERT_TRUE(p->isLoaded());
    EXPECT_EQ(p->initialLayer()->name(), "Original Image");
    EXPECT_EQ(p->canvasSize(), (ns::Size{40, 30}));
    // TearDown drains processor_ alone, so this local processor has to finish its queue here.
    p->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
}

TEST_F(ProcessorLoadingTest, NewCanvasPictureReplacesTheOriginalUnderTheLayers) {
    vxtest::Answer a;
    processor_->loadImageFromURL(ns::URL::fileURLWithPath(writePicture("small.tif", 40, 30)), a.handler());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return a.calls > 0; }));
    const auto old = processor_->initialLayer();
    const auto layers = processor_->layers();
    // A pure shift by 4, 3 on a 40 by 30 canvas; on 80 by 60 the shift doubles to 8, 6 while the
    // scale stays 1.
    old->setAffineTransform(ns::AffineTransform(ns::AffineTransformStruct{1, 0, 0, 1, 4, 3}));

    struct Case {
        const char* what;
        std::string path;
        bool installed;
    };
    // The failing case has to come first: it expects the initial layer to be still the old one,
    // which the second case replaces.
    const Case cases[] = {{"missing file", (folders_.root() / "none.tif").string(), false},
                          {"twice the size", writePicture("large.tif", 80, 60), true}};
    for (const Case& c : cases) {
        std::vector<bool> answers;
        testing::internal::CaptureStderr();
        processor_->applyNewCanvasImageFromURL(ns::URL::fileURLWithPath(c.path), [&](bool ok) { answers.push_back(ok); });
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !answers.empty(); })) << c.what;
        vxtest::drain(*processor_);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(answers, std::vector<bool>{c.installed}) << c.what;
        EXPECT_FALSE(processor_->loadingLayer()) << c.what;
        EXPECT_EQ(processor_->layers(), layers) << c.what << ": the layers stay";
        EXPECT_EQ(processor_->initialLayer() != old, c.installed) << c.what;
    }
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{80, 60}));
    const auto initial = processor_->initialLayer();
    ASSERT_TRUE(initial->affineTransform());
    EXPECT_EQ(initial->affineTransform()->transformStruct(), (ns::AffineTransformStruct{1, 0, 0, 1, 8, 6}))
        << "the placement scales with the canvas, the picture's own scale stays";
    std::vector<std::shared_ptr<vexa::BaseLayer>> library, expected{initial->cppLayer()};
    for (const auto& l : layers) expected.push_back(l->cppLayer());
    // The library's stack is read on the processing queue, and the final true makes the call wait,
    // so the list is filled before the comparison. Order counts: the picture at the bottom, then
    // the layers.
    processor_->performOnImageProcessingQueue(
        [&] {
            for (const auto& l : processor_->cppProcessor()->layers()) library.push_back(l);
        },
        true);
    EXPECT_EQ(library, expected);
}

TEST_F(ProcessorLoadingTest, CroppedOriginalIsCutToTheScaledCrop) {
    vxtest::Answer a;
    processor_->loadImageFromURL(ns::URL::fileURLWithPath(writePicture("photo.tif", 400, 300)), a.handler());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return a.calls > 0; }));
    processor_->setCropDescriptionValue(std::make_shared<VXTCropDescription>(ns::Rect{100, 50, 200, 100}, 0.0, ns::Size{400, 300}));
    const auto cropped = processor_->originalCroppedLowResImage();
    ASSERT_TRUE(cropped);
    // The crop shrinks by the same 0.3 as the picture: 200 by 100 gives 60 by 30.
    EXPECT_EQ(cropped->width(), 60);
    EXPECT_EQ(cropped->height(), 30);
    EXPECT_EQ(processor_->originalCroppedLowResImage(), cropped) << "kept until the next load";
    EXPECT_EQ(processor_->originalCroppedImageForCompare(), cropped);
}

TEST(ProcessorLowRes, CropRectangleScalesDown) {
    auto p = VXVexaProcessor::init();
    p->setCropDescriptionValue(std::make_shared<VXTCropDescription>(ns::Rect{101, 51, 1001, 501}, 0.0, ns::Size{2000, 1000}));
    // With a factor of 0.3 the products are 30.3, 15.3, 300.3 and 150.3, which end up as whole
    // numbers. No picture is loaded; the crop description is enough.
    EXPECT_EQ(p->lowResRect(), (ns::Rect{30, 15, 300, 150}));
    float temperature = 1, tint = 2;
    p->getTemperature(&temperature, &tint, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(temperature, 1);
    EXPECT_EQ(tint, 2) << "nothing loaded: nothing written";
    EXPECT_EQ(p->whiteBalancePositionForTemperature(3200), std::nullopt);
}

TEST_F(ProcessorLoadingTest, APickedTemperatureBecomesTheWhiteBalanceEffectsSliderAboutThePicturesWhite) {
    vxtest::Answer a;
    processor_->loadImageFromURL(ns::URL::fileURLWithPath(writePicture("photo.tif", 40, 30)), a.handler());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return a.calls > 0; }));
    // A picture without a recorded white counts as 6500 K, as the effect reads it.
    for (double kelvin : {3200.0, 9000.0}) {
        const auto position = processor_->whiteBalancePositionForTemperature(kelvin);
        ASSERT_TRUE(position);
        // Sends the position back through the effect's own formula, which must return the picked
        // temperature within 0.1 percent: 3.2 K at 3200 and 9 K at 9000. The two values lie on
        // either side of 6500.
        EXPECT_NEAR(vexa::WhiteBalanceEffect::targetTemperature(float(*position), 6500), kelvin, kelvin * 0.001);
    }
}

}  // namespace
