/*
 * Stores the caller's completion, waits for the document's picture, then asks the document's
 * processor for the tool's own one. The stored handler doubles as the sign that an answer is still
 * awaited.
 */
#include "Classes/Application/UserStories/Toolbar/Configurators/VXCloneConfigurator.h"

#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"

void VXCloneConfigurator::configure(Completion completion) {
    beginPreparingSheet();
    completionHandler_ = std::move(completion);
    // Comes after the handler is stored, because a loaded picture makes this run
    // obtainImageProcessor at once.
    runWhenLoaded();
}

void VXCloneConfigurator::obtainImageProcessor() {
    auto p = processor();
    if (!p) return;
    hideClippingOverlays();
    installModeHistory(true, "Clone and Stamp mode entered");
    auto weak = weakAs<VXCloneConfigurator>();
    p->obtainCloneAndStampProcessor([weak](std::shared_ptr<VXCloneAndStampProcessorProtocol> clone) {
        auto self = weak.lock();
        // Answered once: a second answer finds the sheet ended and the handler gone.
        if (!self || !self->completionHandler_) return;
        if (!clone) VXSLOG("the clone-and-stamp processor could not be made");
        self->endSheet();
        self->restoreClippingOverlays();
        // Moved out and cleared before the call, so a completion that calls configure again keeps
        // its new handler.
        auto completion = std::move(self->completionHandler_);
        self->completionHandler_ = nullptr;
        completion(clone);
    });
}
