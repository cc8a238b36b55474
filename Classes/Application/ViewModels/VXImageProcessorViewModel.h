#pragma once

#include <memory>

#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

// The panels' view of a document's processor; one per processor (the panels fill it in).
class VXImageProcessorViewModel {
public:
    explicit VXImageProcessorViewModel(std::shared_ptr<VXImageProcessorProtocol> processor)
        : processor_(std::move(processor)) {}
    const std::shared_ptr<VXImageProcessorProtocol>& processor() const { return processor_; }

private:
    std::shared_ptr<VXImageProcessorProtocol> processor_;
};
