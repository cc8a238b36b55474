/*
 * Subscribes to the orientation notification of one processor at a time and passes it on to the
 * model's observers.
 */
#include "Classes/Service/Services/VXImageOrientationModel.h"

#include "Platform/VXClasses/VXObject.h"

void VXImageOrientationModel::setProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    // Both tests are needed: a new processor may reuse a dead one's address, and null equals an
    // expired pointer although the old observation still has to go.
    if (vxIdentity(processor.get()) == processorIdentity_ && processor_.lock() == processor) return;
    orientationObservation_.remove();
    processor_ = processor;
    processorIdentity_ = vxIdentity(processor.get());
    if (!processor) return;
    orientationObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorImageOrientationDidChange, processorIdentity_, [this](const ns::Notification&) {
            notifyObserversWithSelector(&VXImageOrientationObservingProtocol::imageOrientationDidChange);
        });
}

uint64_t VXImageOrientationModel::orientation() const {
    auto p = processor();
    return p ? p->orientation() : 1;
}
