/*
 * Makes a flattened copy of the document the erase mode's working processor and then closes the
 * set-up in a separate step. The clipping overlays are off from before the copy is requested until
 * finish puts them back.
 */
#include "Classes/Application/UserStories/Toolbar/Configurators/VXEraseConfigurator.h"

#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

void VXEraseConfigurator::obtainImageProcessor() {
    auto p = processor();
    if (!p) return;
    hideClippingOverlays();
    auto weak = weakAs<VXEraseConfigurator>();
    p->obtainProcessorWithRasterizedImage([weak](std::shared_ptr<VXImageProcessorProtocol> copy) {
        auto self = weak.lock();
        if (!self) return;
        self->installCopy(copy);
        // Queued even when the copy is missing, so the sheet still ends. The weak pointer is
        // locked again inside, because the configurator may go before the queue reaches this
        // block.
        ns::MainQueue::async([weak] {
            if (auto s = weak.lock()) s->finish();
        });
    });
}

void VXEraseConfigurator::installCopy(const std::shared_ptr<VXImageProcessorProtocol>& copy) {
    auto state = appState();
    if (!state) return;
    // Without a copy the mode has nothing to work on; the document's processor must not stand in
    // for it, or erasing would write into the document unasked.
    state->setWorkingProcessor(copy);
    if (!copy) {
        VXSLOG("the flattened copy for erasing could not be made; erase mode has no picture");
        return;
    }
    auto manager = installModeHistory(false, "Erase mode entered");
    // Made before the copy gets the mode's manager, so this preparation does not go to the mode's
    // history.
    copy->makeNewEraseLayer();
    copy->setHistoryManager(manager);
}

void VXEraseConfigurator::finish() {
    endSheet();
    if (auto state = appState()) state->transitRelease(vxTransitLabel());
    restoreClippingOverlays();
}
