/*
 * Turns a rasterized copy of the document into the denoise mode's working processor. Once the
 * picture has loaded, the copy is requested, and installCopy puts it into the app state, gives it
 * the mode's history and adds the noise-reduction layer. The sheet and the transition are let go
 * at the end of installCopy, with or without a copy.
 */
#include "Classes/Application/UserStories/Toolbar/Configurators/VXDenoiseConfigurator.h"

#include <algorithm>

#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {
// The zoom of the denoise tool: 200 percent.
constexpr int64_t kZoomTwoHundredPercent = 4;
}  // namespace

void VXDenoiseConfigurator::configure() {
    beginPreparingSheet();
    runWhenLoaded();
}

void VXDenoiseConfigurator::obtainImageProcessor() {
    auto p = processor();
    if (!p) return;
    // The callback holds the configurator weakly, so one dropped before the answer installs
    // nothing.
    auto weak = weakAs<VXDenoiseConfigurator>();
    p->obtainProcessorWithRasterizedImage([weak](std::shared_ptr<VXImageProcessorProtocol> copy) {
        if (auto self = weak.lock()) self->installCopy(copy);
    });
}

void VXDenoiseConfigurator::installCopy(const std::shared_ptr<VXImageProcessorProtocol>& copy) {
    auto state = appState();
    if (!state) return;
    std::shared_ptr<VXHistoryManagerProtocol> manager;
    // Without a copy the document's processor must not stand in for it, or applying would add the
    // unchanged picture to the document as a denoised layer.
    state->setWorkingProcessor(copy);
    if (copy) {
        manager = installModeHistory(false, "Denoise mode entered");
        copy->setHistoryManager(manager);
        // Lives to the end of this branch and so spans both the layer set-up and the zoom. It is
        // made after the copy has received the manager that it pauses.
        const VXHistoryPause pause(manager);
        configureDenoiseLayer(copy);
        state->zoomWithType(kZoomTwoHundredPercent);
    } else {
        VXSLOG("the rendering for denoising could not be made; denoise mode has no picture");
    }
    // Reached from both branches: a missing copy must also take down the sheet and release the
    // transition, or the window would stay covered.
    endSheet();
    state->transitRelease(vxTransitLabel());
}

void VXDenoiseConfigurator::configureDenoiseLayer(const std::shared_ptr<VXImageProcessorProtocol>& working) {
    auto state = appState();
    if (!working || !state) return;
    const auto layers = working->layers();
    // The new layer goes one place after the active one, or to the end of the list when no active
    // layer is found there. With three layers and the active one at index 1, the index is 2; with
    // none active it is 3.
    std::size_t index = layers.size();
    if (auto active = working->activeLayer()) {
        auto it = std::find(layers.begin(), layers.end(), active);
        if (it != layers.end()) index = std::size_t(it - layers.begin()) + 1;
    }
    auto layer = working->createLayerAtIndex(index);
    std::shared_ptr<VXIPLayer> effectLayer;
    if (layer) {
        effectLayer = VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(kDenoiseLayerIdentifier);
        if (effectLayer)
            layer->addLayer(effectLayer);
        else
            VXSLOG("the catalogue makes no noise-reduction layer");
        working->setActiveLayer(layer);
    }
    // Both settings are written even when a layer could not be made, so pointers from an earlier
    // denoise session are replaced by null.
    auto& settings = state->denoiseSettings();
    settings.setDenoiseLayer(layer);
    settings.setDenoiseEffectLayer(effectLayer);
}
