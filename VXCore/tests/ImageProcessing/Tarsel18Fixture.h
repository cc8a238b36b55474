/*
 * Sets up a layered-editor processor whose initial layer is a generated photo, and offers the same
 * construction to tests that need another processor type or picture size. The catalogue is copied
 * into the temporary resources folder before the processor is made, so it is in place for anything
 * that reads it. Teardown finishes the queue and then the main loop.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXTarsel18Processor.h"
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

namespace vxtest {

// A layered-editor processor over a 64 x 48 photo, with the shipped effect catalogue when the
// source tree is known (the develop layer comes from it).
class Tarsel18Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the variable the fixture still works but catalogue_ stays false; tests that need
        // the catalogue have to check it.
        if (const char* source = std::getenv("VX_SOURCE_DIR")) {
            std::filesystem::copy_file(std::filesystem::path(source) / "Resources" / "EffectsInfo.plist",
                                       folders_.resources() / "EffectsInfo.plist");
            catalogue_ = true;
        }
        processor_ = make<VXTarsel18Processor>();
        photo_ = processor_->initialLayer();
    }
    void TearDown() override {
        // A test may have released the processor itself, hence the check.
        if (processor_) processor_->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        pump();
    }

    // The order matters: the photo is named and installed, the canvas gets the photo's size on the
    // processing queue, and only then does the photo become the active layer. The lambda holds its
    // own reference to the processor.
    template <class P>
    static std::shared_ptr<P> make(int w = 64, int h = 48) {
        auto p = P::init();
        auto photo = VXIPImageLayer::initWithImageData(picture(w, h));
        photo->setName(p->initialLayerDefaultName());
        p->setInitialLayer(photo);
        p->performOnImageProcessingQueue([p, w, h] { p->cppProcessor()->setCanvasSize({w, h}); }, true);
        p->setActiveLayer(photo, true);
        pump();
        return p;
    }
    static void pump() { ns::RunLoop::main().runUntilIdle(); }
    static bool waitFor(const std::function<bool()>& done) { return ns::RunLoop::main().runUntil(done); }
    static void settle(const std::shared_ptr<VXVexaProcessor>& p) {
        drain(*p);
    }

    ScopedUserFolders folders_;
    bool catalogue_ = false;
    std::shared_ptr<VXTarsel18Processor> processor_;
    std::shared_ptr<VXIPLayer> photo_;
};

}  // namespace vxtest
