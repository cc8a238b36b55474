#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <vexa/brush/BrushController.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/processor/ImageProcessor.h>

#include "Platform/Foundation/Clock.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace vxtest {

// Also records what children announce before a change.
struct RecordingProcessor : TestProcessor {
    std::vector<ns::Dictionary> willChange;
    void childWillChangeState(const void*, const ns::Dictionary& info) override { willChange.push_back(info); }
};

// The layer "Layer" in a library processor with a 100 × 80 canvas, its editor, and a clock the
// test advances.
class MaskFixture : public LayerFixture {
protected:
    void SetUp() override {
        processor_ = recording_;
        LayerFixture::SetUp();
        library_->setCanvasSize({100, 80});
        library_->addLayer(layer_->cppLayer(), 0);
        layer_->setProcessor(library_);
        editor_ = std::dynamic_pointer_cast<VXLayerMask>(layer_->mask());
        ASSERT_TRUE(editor_);
    }
    void TearDown() override {
        settle();
        editor_.reset();
    }

    // Until the queue and the main loop have nothing left.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            drain();
            endPass();
        }
    }
    // The change kinds the layer's editor reported with the layer as object.
    std::vector<std::string> changeTypes() {
        std::vector<std::string> out;
        for (const auto& n : take(kVXLayerMaskDidChangeNotification))
            if (n.object == layer_.get())
                if (const ns::Value* v = ns::find(n.userInfo, kVXLayerMaskChangeType)) out.push_back(v->stringValue());
        return out;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& e : editor_->brushStack())
            if (const auto* d = e.asDictionary()) out.push_back(ns::find(*d, "ID")->stringValue());
        return out;
    }
    float maskMaximum() {
        settle();
        // The engine paints on a worker of its own.
        editor_->waitForPaintedStrokes();
        const auto mask = layer_->cppLayer()->mask();
        if (!mask) return -1.0f;
        float best = 0.0f;
        for (int y = 0; y < mask->height(); ++y)
            for (int x = 0; x < mask->width(); ++x) best = std::max(best, mask->at(x, y));
        return best;
    }

    std::shared_ptr<RecordingProcessor> recording_ = std::make_shared<RecordingProcessor>();
    std::shared_ptr<vexa::ImageProcessor> library_ = std::make_shared<vexa::ImageProcessor>();
    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>(10.0);
    ns::ScopedClock scopedClock_{clock_};
    std::shared_ptr<VXLayerMask> editor_;
};

}  // namespace vxtest
