#include "Classes/Application/UserStories/Toolbar/Configurators/VXCloneConfigurator.h"

#include "Classes/Application/Document/VXDocument.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"

void VXCloneConfigurator::configure(Completion completion) {
    beginPreparingSheet();
    completionHandler_ = std::move(completion);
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
        if (!self) return;
        if (!clone) VXSLOG("the clone-and-stamp processor could not be made");
        self->endSheet();
        self->restoreClippingOverlays();
        // Called once: the handler is let go before it runs.
        if (auto completion = std::move(self->completionHandler_)) {
            self->completionHandler_ = nullptr;
            completion(clone);
        }
    });
}
