/*
 * Builds an image processor over a small generated picture and gives tests the means to stop a
 * render midway and to wait for queued work. Work travels from the processing queue to the main
 * run loop, so the helpers finish the queue first and pump the loop second. A gate effect shares
 * two atomic flags with the test: one tells that a render has arrived, the other lets it go on.
 * Teardown opens the gate before it waits for the queue.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/effects/Effect.h>
#include <vexa/io/imageio/ImageReaderMac.h>
#include <vexa/processor/ImageProcessor.h>

#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerStateModelProtocol.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/tests/support/HashState.h"

namespace vxtest {

// Holds every render that reaches it until released (or a generous deadline passes).
class GateEffect : public vexa::Effect {
public:
    GateEffect() : vexa::Effect("VEXATestGateEffect") { setParametersDefault(); }
    bool processImage(vexa::EffectCallContext&) override {
        // Set before the wait starts, so a test that sees it true knows a render is inside the
        // effect. It is not cleared here, so it tells of the first arrival only.
        entered.store(true);
        // The limit keeps a gate that nobody opens from hanging the run: after 60 seconds the
        // render passes as if released.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!open.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    std::vector<vexa::Parameter> getDefaultParameters() const override { return {}; }
    bool isNeedProcessing() const override { return true; }
    // Atomic because the test may touch them while a render polls on another thread. The gate
    // starts open, so it holds nothing until a test closes it.
    std::atomic<bool> entered{false}, open{true};
};

// The processor with its stack reachable, and the initial layer first when asked.
class StackProcessor : public VXVexaProcessor {
public:
    static std::shared_ptr<StackProcessor> create(bool initialFirst = false) {
        std::shared_ptr<StackProcessor> p(new StackProcessor);
        p->initialFirst_ = initialFirst;
        // Runs after the shared pointer exists, so shared_from_this() works inside it, and after
        // initialFirst_ is stored, so useInitialLayerAsFirst() already gives the final answer.
        p->setUp();
        return p;
    }
    bool useInitialLayerAsFirst() const override { return initialFirst_; }
    // Adds the layer at the end of the stack. Its processor and parent are set before it is
    // activated, and validation comes last so that it sees the complete stack.
    void push(const std::shared_ptr<VXIPLayer>& layer) {
        layer->setProcessor(cppProcessor_);
        layer->setParent(std::static_pointer_cast<VXParentLayerProtocol>(shared_from_this()));
        layers_.push_back(layer);
        layer->setActive(true, true);
        doVexaLayersValidation();
    }

private:
    bool initialFirst_ = false;
};

// Red grows with x and green with y, so a shifted or flipped result differs from the source. Pixel
// (2, 3) is {0.12, 0.13, 0.3}; at 64 x 48 the largest red is 0.73, while widths above 91 would
// pass 1.
inline vexa::ImageDataPtr picture(int w, int h) {
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {0.1f + 0.01f * x, 0.1f + 0.01f * y, 0.3f};
    return img;
}

// picture(w, h) written into the folder under name (its ending picks the format); the path.
inline std::string writePictureFile(const std::filesystem::path& folder, const std::string& name, int w, int h) {
    const auto path = (folder / name).string();
    // A failed write is recorded but does not stop the helper, so the caller still gets the path.
    EXPECT_TRUE(vexa::ImageReaderMac::writeToFile(picture(w, h), path));
    return path;
}

// Lets the processor's queued work finish, then what that work posted to the main queue.
inline void drain(VXVexaProcessor& processor) {
    // The queue must finish first, since its work posts to the main loop. It is one round only:
    // work the loop puts back on the queue is not waited for.
    processor.imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    ns::RunLoop::main().runUntilIdle();
}

// Collects what a completion delivers. The handler captures this object's address, so the object
// must stay in place until the last call; a repeated call overwrites the values and shows in the
// count.
struct Answer {
    int calls = 0;
    std::shared_ptr<VXImageProtocol> preview, thumbnail, roi;
    std::optional<std::string> hash;
    ns::Size size;
    ns::Rect rect;
    VXImageProcessCompletion handler() {
        return [this](auto p, auto t, auto r, auto h, ns::Size s, ns::Rect rc) {
            ++calls;
            preview = p, thumbnail = t, roi = r, hash = h, size = s, rect = rc;
        };
    }
};

// A processor over a 64 x 48 picture whose initial layer's state hashes as "h0".
class ProcessorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        processor_ = StackProcessor::create();
        initial_ = VXIPImageLayer::initWithImageData(picture(64, 48));
        initial_->setState(std::make_shared<HashState>("h0"));
        processor_->setInitialLayer(initial_);
        processor_->performOnImageProcessingQueue([p = processor_] { p->cppProcessor()->setCanvasSize({64, 48}); }, true);
        pump();
    }
    void TearDown() override {
        // A render still held at the gate would otherwise keep the drain below waiting until the
        // gate's deadline.
        if (gate_) gate_->open.store(true);
        drain(*processor_);
    }
    static void pump() { ns::RunLoop::main().runUntilIdle(); }
    static bool waitFor(const std::function<bool()>& done) { return ns::RunLoop::main().runUntil(done); }

    // An adjustment layer whose effect holds renders at the gate, closed.
    void addGate() {
        gate_ = std::make_shared<GateEffect>();
        // Closed before the effect joins the layer, so no render can slip through in between.
        gate_->open.store(false);
        auto layer = VXIPLayer::initWithDefaultSettings();
        layer->setState(std::make_shared<HashState>("gate"));
        processor_->push(layer);
        layer->addEffect(VXIPEffect::initWithCppEffect(gate_));
        processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    }

    std::shared_ptr<StackProcessor> processor_;
    std::shared_ptr<VXIPLayer> initial_;
    std::shared_ptr<GateEffect> gate_;
};

}  // namespace vxtest
