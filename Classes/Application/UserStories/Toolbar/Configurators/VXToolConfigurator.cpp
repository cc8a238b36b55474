/*
 * Supplies the steps that the tool configurators combine: wait for the picture, show and end the
 * sheet, install a history, switch the overlays. runWhenLoaded leads to the subclass's
 * obtainImageProcessor, either directly or through one load notice. The document, its processor
 * and its window are looked up at each use, so each step copes with their having gone.
 */
#include "Classes/Application/UserStories/Toolbar/Configurators/VXToolConfigurator.h"

#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

std::shared_ptr<VXAppStateService> VXToolConfigurator::appState() const { return editor_.appState(); }

std::shared_ptr<VXImageProcessorProtocol> VXToolConfigurator::processor() const { return editor_.imageProcessor(); }

QWidget* VXToolConfigurator::window() const {
    auto state = appState();
    return state ? state->currentWindow() : nullptr;
}

void VXToolConfigurator::beginPreparingSheet() {
    VXProgress::beginProgressForWindow(window(), VXSLocalization::localizedStringForKey("Preparing..."));
}

void VXToolConfigurator::endSheet() { VXProgress::endProgressForWindow(window()); }

void VXToolConfigurator::runWhenLoaded() {
    auto p = processor();
    if (!p) return;
    if (p->isLoaded()) {
        obtainImageProcessor();
        return;
    }
    // Weak, since this object owns the observation: a strong pointer in the handler would keep the
    // configurator alive as long as it listens.
    std::weak_ptr<VXToolConfigurator> weak = shared_from_this();
    loadObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorImageDidLoad, vxIdentity(p.get()), [weak](const ns::Notification& n) {
            if (auto self = weak.lock()) self->imageProcessorDidLoad(n);
        });
}

void VXToolConfigurator::imageProcessorDidLoad(const ns::Notification&) {
    // Heard once: a second load notice must not prepare the tool again.
    if (!loadObservation_.isActive()) return;
    loadObservation_.remove();
    obtainImageProcessor();
}

std::shared_ptr<VXHistoryManagerProtocol> VXToolConfigurator::installModeHistory(bool showProgress,
                                                                               const std::string& firstStep) {
    if (!editor_) return nullptr;
    auto manager = editor_.newHistoryManager();
    if (manager) {
        manager->setShowProgressByDefault(showProgress);
        manager->setFirstHistoryStepName(VXSLocalization::localizedStringForKey(firstStep));
    }
    // Done for a null manager too, so callers must expect null both here and as the result.
    editor_.setAlternateHistoryManager(manager);
    return manager;
}

// Remembers which overlays were on before touching them. With cold pixels shown and hot pixels
// not, only the cold overlay is switched off and later on again. Each call needs its restore
// before the next one, since a second call would record the overlays as already off.
void VXToolConfigurator::hideClippingOverlays() {
    auto p = processor();
    if (!p) return;
    coldPixelsWereShown_ = p->showColdPixels();
    hotPixelsWereShown_ = p->showHotPixels();
    if (coldPixelsWereShown_) p->setShowColdPixels(false);
    if (hotPixelsWereShown_) p->setShowHotPixels(false);
}

void VXToolConfigurator::restoreClippingOverlays() {
    auto p = processor();
    if (!p) return;
    if (coldPixelsWereShown_) p->setShowColdPixels(true);
    if (hotPixelsWereShown_) p->setShowHotPixels(true);
    // Cleared so that a second restore does not switch on overlays the user has since turned off.
    coldPixelsWereShown_ = hotPixelsWereShown_ = false;
}
