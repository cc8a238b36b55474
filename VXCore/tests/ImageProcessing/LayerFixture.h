#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/tests/ImageProcessing/LayerTreeSupport.h"

namespace vxtest {

// A layer node over another library layer, for the roads that depend on its kind.
class LayerOver : public VXIPLayer {
public:
    static std::shared_ptr<VXIPLayer> create(std::shared_ptr<vexa::BaseLayer> cppLayer) {
        return make<LayerOver>(std::move(cppLayer));
    }

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;
};

// A top-level layer "Layer" under a test processor, with its history and the notifications it
// and its relatives post.
class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        processor_->manager->setDelegate(delegate_);
        layer_->setName("Layer");
        layer_->setParent(processor_);
        processor_->topLayers.push_back(layer_);
        ns::RunLoop::main().runUntilIdle();
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            {}, nullptr, [this](const ns::Notification& n) { posts_.push_back(n); });
    }

    static std::shared_ptr<VXIPLayer> named(const std::string& name, const std::string& identifier = {}) {
        auto layer = VXIPLayer::initWithDefaultSettings();
        layer->setName(name);
        layer->setIdentifier(identifier);
        return layer;
    }
    static std::shared_ptr<VXIPEffect> effect(int parameters, const std::string& id = "VEXATestEffect") {
        return VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>(id, parameters));
    }

    // Every registered step as (action name, additional info); the registrations of one
    // run-loop pass fold into one step, so a test ends a pass after each action.
    std::vector<std::pair<std::string, std::string>> steps() {
        ns::RunLoop::main().runUntilIdle();
        std::vector<std::pair<std::string, std::string>> out;
        for (uint64_t level = 1; level < processor_->manager->levelsOfHistory(); ++level) {
            const auto info = processor_->manager->additionalInfoOfLevel(level);
            out.emplace_back(processor_->manager->unlocalizedActionNameOfLevel(level).value_or(""),
                             info ? info->stringValue() : "");
        }
        return out;
    }
    void endPass() { ns::RunLoop::main().runUntilIdle(); }
    void drain() { processor_->queue->waitUntilAllOperationsAreFinished(); }

    // Notifications of the name posted since the last call, oldest first; the others are kept.
    std::vector<ns::Notification> take(const std::string& name) {
        std::vector<ns::Notification> out, rest;
        for (auto& n : posts_) (n.name == name ? out : rest).push_back(std::move(n));
        posts_ = std::move(rest);
        return out;
    }
    void forget() { posts_.clear(); }

    ScopedUserFolders folders_;
    std::shared_ptr<TestProcessor> processor_ = std::make_shared<TestProcessor>();
    std::shared_ptr<NoSnapshots> delegate_ = std::make_shared<NoSnapshots>();
    std::shared_ptr<VXIPLayer> layer_ = VXIPLayer::initWithDefaultSettings();
    std::vector<ns::Notification> posts_;
    ns::Observation observation_;
};

inline std::vector<int64_t> indexes(const ns::Dictionary& info, const std::string& key) {
    std::vector<int64_t> out;
    if (const ns::Value* v = ns::find(info, key))
        if (const ns::Array* a = v->asArray())
            for (const auto& i : *a) out.push_back(i.integerValue());
    return out;
}

}  // namespace vxtest
