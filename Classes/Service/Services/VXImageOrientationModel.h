/*
 * Declares a model that follows an image processor without owning it, and the interface through
 * which observers hear of orientation changes. Observers receive the model and can read the new
 * value from it.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

class VXImageOrientationModel;

class VXImageOrientationObservingProtocol : public virtual VXModelObserver {
public:
    virtual void imageOrientationDidChange(VXImageOrientationModel&) {}
};

// Tells its observers when the orientation of the document's image changes.
class VXImageOrientationModel : public VXAbstractModel {
public:
    // Null once the processor's owners have released it.
    std::shared_ptr<VXImageProcessorProtocol> processor() const { return processor_.lock(); }
    void setProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // 1 without a processor.
    uint64_t orientation() const;

private:
    std::weak_ptr<VXImageProcessorProtocol> processor_;
    // Kept for comparison and as the notification sender; it may outlast the processor, so it must
    // not be dereferenced.
    const void* processorIdentity_ = nullptr;
    ns::Observation orientationObservation_;
};
