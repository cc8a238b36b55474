/*
 * Supplies test doubles for what surrounds a layer or an effect: an effect with a chosen number of
 * parameters, a history delegate that answers at once, and a parent for either level of the tree.
 * Both parents own their operation queue and history manager and hand them to children through the
 * parent protocol. State changes that children report are appended to a list the test reads
 * afterwards.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/effects/Parameter.h>

#include "Platform/Foundation/OperationQueue.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXParentProtocol.h"

// Pieces the layer-tree tests share.
namespace vxtest {

// A library effect of our own: n parameters named P0, P1, ... over [-100, 100], default 0.
class CountedEffect : public vexa::Effect {
public:
    // The call sits in the body, after count_ is set, because getDefaultParameters() reads count_
    // and a virtual call made from the base constructor would not reach this override.
    CountedEffect(std::string id, int count) : vexa::Effect(std::move(id)), count_(count) { setParametersDefault(); }
    bool processImage(vexa::EffectCallContext&) override { return true; }
    std::vector<vexa::Parameter> getDefaultParameters() const override {
        std::vector<vexa::Parameter> list;
        // Only P1 gets true as its last argument: a count of 3 gives false, true, false, and a
        // count of 0 or 1 gives no parameter with it set.
        for (int i = 0; i < count_; ++i) list.emplace_back("P" + std::to_string(i), -100.f, 100.f, 0.f, i == 1);
        return list;
    }

private:
    int count_;
};

struct NoSnapshots : VXHistoryManagerDelegate {
    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager&, const std::string&, const SaveHandler& h) override {
        // Answers before returning, with an empty but present dictionary, so a save counts as
        // answered while nothing is stored; an empty handler is tolerated.
        if (h) h(ns::Dictionary{});
    }
    void historyManagerRestoreStateForUUID(VXHistoryManager&, const std::string&, const RestoreHandler& h) override {
        // Reports success without restoring anything, so state that is meant to come from a
        // snapshot stays as it was.
        h(true);
    }
    void historyManagerRemoveStateForUUID(VXHistoryManager&, const std::string&) override {}
};

// The layer above the effect: a real serial queue and history.
struct TestLayer : VXParentProtocol {
    std::shared_ptr<ns::OperationQueue> queue = std::make_shared<ns::OperationQueue>("processing");
    std::shared_ptr<VXHistoryManager> manager = VXHistoryManager::create();
    // The child pointer is kept for comparing identity only; it owns nothing and may outlive the
    // child.
    std::vector<std::pair<const void*, ns::Dictionary>> calls;

    void childDidChangeState(const void* child, const ns::Dictionary& info) override { calls.emplace_back(child, info); }
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return manager; }
    std::string fullName() const override { return "Layer"; }
    std::shared_ptr<ns::OperationQueue> parentProcessingQueue() const override { return queue; }
};

// The image processor above top-level layers: a real serial queue and history, and a record of
// what its layers report.
struct TestProcessor : VXImageProcessorProtocol {
    std::shared_ptr<ns::OperationQueue> queue = std::make_shared<ns::OperationQueue>("ipq_test");
    std::shared_ptr<VXHistoryManager> manager = VXHistoryManager::create();
    // Tests fill this directly, and layers() hands out a copy, so changing the returned vector
    // leaves the stack as it is.
    std::vector<std::shared_ptr<VXIPLayer>> topLayers;
    std::vector<std::pair<const void*, ns::Dictionary>> calls;

    void childDidChangeState(const void* child, const ns::Dictionary& info) override { calls.emplace_back(child, info); }
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return manager; }
    std::string fullName() const override { return {}; }
    std::shared_ptr<ns::OperationQueue> parentProcessingQueue() const override { return queue; }
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return topLayers; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return nullptr; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
    // What a texture load holds and must give back.
    int suspensions = 0, processing = 0;
    // Counts up on suspend and down on resume, so balanced calls end at 0; a result of 1 means one
    // suspend was left without its resume.
    void setPostStateNotificationsSuspended(bool suspended) override { suspensions += suspended ? 1 : -1; }
    void increaseProcessingCounter() override { ++processing; }
    void decreaseProcessingCounter() override { --processing; }
};

}  // namespace vxtest
