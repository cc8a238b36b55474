#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"

// One queued render. Its stop flag is shared with the library render: set, the render stops
// early and the request gets the empty result. With cancelCompletion the render still runs and
// fills the caches, but calls no completion.
class VXIPProcessOperation : public ns::Operation {
public:
    static std::shared_ptr<VXIPProcessOperation> create() { return std::shared_ptr<VXIPProcessOperation>(new VXIPProcessOperation); }

    void addExecutionBlock(std::function<void()> block) { blocks_.push_back(std::move(block)); }
    bool cancelCompletion() const { return cancelCompletion_.load(); }
    void setCancelCompletion(bool cancel) { cancelCompletion_.store(cancel); }
    std::shared_ptr<std::atomic<bool>> processingInterrupted() const { return processingInterrupted_; }
    bool isInterrupted() const { return processingInterrupted_->load(); }
    void setQualityOfService(int qos) { qualityOfService_ = qos; }
    int qualityOfService() const { return qualityOfService_; }

protected:
    VXIPProcessOperation() = default;
    void main() override {
        for (auto& block : blocks_) block();
    }

private:
    std::vector<std::function<void()>> blocks_;
    std::atomic<bool> cancelCompletion_{false};
    std::shared_ptr<std::atomic<bool>> processingInterrupted_ = std::make_shared<std::atomic<bool>>(false);
    int qualityOfService_ = -1;
};
