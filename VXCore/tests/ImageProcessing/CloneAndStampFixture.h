/*
 * Sets up a clone and stamp processor for tests and records what it delivers. SetUp links the
 * processor with a history manager, installs callbacks that append to vectors, and listens to the
 * processor's notifications. Work runs on the processor's queue and on the main loop, so helpers
 * wait for one or both before reading results. Tests paint through the processor and then compare
 * recorded deliveries, history steps or whole images.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/brush/CloneAndStampController.h>
#include <vexa/image/ImageData/ImageData.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessor.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPImage.h"

namespace vxtest {

// A clone processor over a 60 × 100 ramp with its own history, callbacks that record what they
// get, and a clock the test advances.
class CloneAndStampFixture : public ::testing::Test {
protected:
    // The sides differ so that mixed-up axes show in the results.
    static constexpr int kWidth = 60, kHeight = 100;

    void SetUp() override {
        processor_ = VXCloneAndStampProcessor::initWithImageData(ramp(), nullptr);
        ASSERT_TRUE(processor_);
        manager_->setDelegate(processor_);
        processor_->setHistoryManager(manager_);
        processor_->setRoi({0, 0, kWidth, kHeight});
        processor_->setSize({kWidth, kHeight});
        processor_->setResultCallback([this](const std::shared_ptr<VXImageProtocol>& image, ns::Rect, ns::Size, ns::Rect rect) {
            // A delivery of another image type is stored as null, so it still counts as a
            // delivery.
            results_.push_back({std::dynamic_pointer_cast<VXIPImage>(image), rect});
        });
        processor_->setOriginalCallback(
            [this](const std::shared_ptr<VXImageProtocol>& image, ns::Rect, ns::Size) {
                originals_.push_back(std::dynamic_pointer_cast<VXIPImage>(image));
            });
        processor_->setPreviewCallback([this](const std::shared_ptr<VXImageProtocol>& image, ns::Rect rect) {
            previews_.push_back({std::dynamic_pointer_cast<VXIPImage>(image), rect});
        });
        // An empty name with a given sender records each notification this processor posts,
        // whatever it is called.
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            {}, processor_.get(), [this](const ns::Notification& n) { posts_.push_back(n.name); });
        // Lets the deliveries caused by the setup itself arrive now, before the test body starts.
        endPass();
    }
    // The callbacks write into the vectors, which are destroyed before the processor is, so
    // nothing may still be pending when the members go.
    void TearDown() override { settle(); }

    // Red grows with x and green with y, so a colour tells where a pixel came from. At (10, 50)
    // red is about 0.17 and at (40, 50) about 0.67, which makes a cloned pixel easy to tell from
    // the original.
    static std::shared_ptr<vexa::ImageData> ramp() {
        auto image = std::make_shared<vexa::ImageData>(vexa::Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_sRGB);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image->at(x, y) = {float(x) / kWidth, float(y) / kHeight, float((x * 7 + y * 3) % 11) / 10.0f};
        return image;
    }

    void endPass() { ns::RunLoop::main().runUntilIdle(); }
    // Until the queue and the main loop have nothing left.
    void settle() {
        // Finished operations may leave work for the main loop, and that work may queue new
        // operations, so the two are emptied in turn. The fixed count ends the wait even if they
        // keep feeding each other.
        for (int i = 0; i < 10; ++i) {
            processor_->queue()->waitUntilAllOperationsAreFinished();
            endPass();
        }
    }
    // Keeps the order of the stack and passes over entries that are not dictionaries; each
    // dictionary must have an "ID".
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& e : processor_->historyBrushStack())
            if (const auto* d = e.asDictionary()) out.push_back(ns::find(*d, "ID")->stringValue());
        return out;
    }
    std::vector<std::string> steps() {
        endPass();
        std::vector<std::string> out;
        // Level 0 is left out: with three levels the names of 1 and 2 are returned. A level
        // without a name gives an empty string, so positions still match levels.
        for (uint64_t level = 1; level < manager_->levelsOfHistory(); ++level)
            out.push_back(manager_->unlocalizedActionNameOfLevel(level).value_or(""));
        return out;
    }
    // The engine's whole result, once its own worker is done.
    std::shared_ptr<vexa::ImageData> fullResult() {
        settle();
        std::shared_ptr<vexa::ImageData> out;
        // The controller is asked on the processor's queue, in turn with its other work. Capturing
        // the local by reference is fine because the next line waits for the block.
        processor_->queue()->addOperationWithBlock([&] { out = processor_->controller()->getFullResult(false); });
        processor_->queue()->waitUntilAllOperationsAreFinished();
        return out;
    }
    // Sizes are compared first, so both images can be read at the same coordinates. Each colour
    // channel may differ by up to 1e-6.
    static bool same(const vexa::ImageData& a, const vexa::ImageData& b) {
        if (a.size() != b.size()) return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const auto &p = a.at(x, y), &q = b.at(x, y);
                if (std::fabs(p.r - q.r) > 1e-6f || std::fabs(p.g - q.g) > 1e-6f || std::fabs(p.b - q.b) > 1e-6f) return false;
            }
        return true;
    }
    // Clone from the left third onto the right, with one stroke of three points.
    void paintOneStroke() {
        processor_->setClonePoint({10, 50});
        // Lets the clone point take effect before the stamp point is set.
        endPass();
        processor_->setStampPoint({40, 50});
        endPass();
        processor_->beginStroke();
        // On a width of 60 the three points fall at x 36, 39 and 42, around the stamp point at 40,
        // and 0.5 of the height is its row, 50.
        for (double x : {0.6, 0.65, 0.7}) processor_->updateAtRelativePoint(x, 0.5, 0.1, 100, 0);
        processor_->endStroke();
        endPass();
    }

    struct Delivered {
        std::shared_ptr<VXIPImage> image;
        ns::Rect rect;
    };

    ScopedUserFolders folders_;
    // The clock is installed before the manager and the processor are built and removed after they
    // are gone, so neither sees real time. It moves only when a test advances it.
    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>(10.0);
    ns::ScopedClock scopedClock_{clock_};
    std::shared_ptr<VXHistoryManager> manager_ = VXHistoryManager::create();
    std::shared_ptr<VXCloneAndStampProcessor> processor_;
    std::vector<Delivered> results_, previews_;
    std::vector<std::shared_ptr<VXIPImage>> originals_;
    std::vector<std::string> posts_;
    ns::Observation observation_;
};

}  // namespace vxtest
