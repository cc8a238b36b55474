/*
 * Supplies the layer tests with small pictures, images, a plain transform and two simple effects,
 * and captures what the library logs. The pictures are sRGB float data, either one flat colour or
 * a ramp that gives away its coordinates. FakeLensEffect builds on AddEffect: it runs the same
 * brightening and then leaves a process mask to be fetched. The log capture starts and shuts down
 * the library's log itself, so it must not be used around code that needs that log afterwards.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Capture.h"
#include "support/TestData.h"

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/utils/Log/Log.h>

namespace layertest {

using namespace vexa;

inline PixelRGB<float> grey(float v) { return {v, v, v}; }

inline ImageDataPtr filled(Size size, PixelRGB<float> value) {
    return std::make_shared<ImageData>(size, value, ImageDataColorProfileType_sRGB);
}

// Distinct values per pixel, so that misplaced pixels show.
inline ImageDataPtr ramp(Size size, float offset = 0.0f) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    // Red follows the column and green the row, so the two together name a pixel; blue repeats
    // along the diagonals. With offset 0.2, pixel (5, 3) is {0.45, 0.29, 0.28}.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            img->at(x, y) = {offset + 0.05f * x, offset + 0.03f * y, offset + 0.01f * (x + y)};
    return img;
}

// The picture goes in with Exif data that is default but for the raw flag.
inline std::shared_ptr<Image> imageOf(ImageDataPtr data, bool raw = false) {
    QuarnelExifData exif;
    exif.isRaw = raw;
    auto metadata = std::make_shared<ImageMetadata>(exif, nullptr);
    return std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(data), std::move(metadata)));
}

// The whole image at its own size.
inline ImageTransformSettings wholeView(Size image) {
    // For a 6 by 4 image the roi is {0, 0, 6, 4} and both sizes are 6 by 4, so the view neither
    // shifts nor scales.
    ImageTransformSettings s;
    s.size = image;
    s.roi = {0, 0, float(image.width), float(image.height)};
    s.finalSize = image;
    return s;
}

using vxtest::stderrOf;

// Runs `f` with the library log writing every message type to standard output, and returns
// what it wrote there.
template <typename F>
std::string libraryLogOf(F&& f) {
    // Declared first, so the directory outlives the log that was opened in it.
    vxtest::TempDir dir;
    Profiler::Initialize(dir.path().string() + "/");
    Profiler::LogInstance()->SetVerbosity(0);
    // Capturing begins after the log is set up, so its start-up output stays out of the result.
    testing::internal::CaptureStdout();
    f();
    // Messages still buffered must reach standard output before the capture ends, or they would be
    // missing from the text.
    Profiler::LogInstance()->Flush();
    std::string out = testing::internal::GetCapturedStdout();
    Profiler::ShutDown();
    return out;
}

inline bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Adds its "Amount" to every channel; copies itself without the factory.
class AddEffect : public Effect {
public:
    // Fills the parameters in this constructor's body, where a virtual call already reaches the
    // override below; processImage relies on there being a first one.
    explicit AddEffect(std::string id = "VEXAAddTestEffect") : Effect(std::move(id)) { setParametersDefault(); }
    std::vector<Parameter> getDefaultParameters() const override { return {Parameter("Amount", -100, 100, 0, false)}; }
    bool processImage(EffectCallContext& ctx) override {
        ++runs;
        // The amount is in hundredths: 50 adds 0.5 to each channel. Nothing is clamped, so results
        // may leave the range 0 to 1.
        const float add = parameters.front().value / 100.0f;
        // The output's area sets the count, so the input must have at least as many pixels.
        for (int64_t i = 0; i < ctx.output->area(); ++i) {
            const auto& p = ctx.input->data()[i];
            ctx.output->data()[i] = {p.r + add, p.g + add, p.b + add};
        }
        return true;
    }
    std::shared_ptr<Effect> clone() const override {
        // The copy takes the identifier and the parameter values; its run count starts at 0.
        auto e = std::make_shared<AddEffect>(identifier);
        e->setParameters(getCurrentParameters());
        return e;
    }
    int runs = 0;
};

// Stands in for the lens correction: brightens the picture and reports a process mask that
// covers its left half.
class FakeLensEffect : public AddEffect, public ProcessMaskEffect {
public:
    FakeLensEffect() : AddEffect(kLensCorrectionEffectId) {}
    bool isNeedProcessing() const override { return needed; }
    bool processImage(EffectCallContext& ctx) override {
        AddEffect::processImage(ctx);
        // A new mask on each run, as large as the output, so one fetched earlier is not changed by
        // a later run.
        mask = std::make_shared<MaskImage>(ctx.output->size(), 0.0f);
        // The half is rounded down: width 6 sets columns 0 to 2, width 5 only 0 and 1.
        for (int y = 0; y < mask->height(); ++y)
            for (int x = 0; x < mask->width() / 2; ++x) mask->at(x, y) = 1.0f;
        return true;
    }
    // Null until processImage has run once.
    MaskImagePtr getLastProcessMask() const override { return mask; }
    // Public, so that a test can make the effect report that it has nothing to do.
    bool needed = true;
    MaskImagePtr mask;
};

}  // namespace layertest
