#pragma once

#include "Classes/Application/UserStories/Toolbar/Configurators/VXToolConfigurator.h"

// Prepares the denoise tool: the document's current rendering starts a working processor of its
// own, with a history of its own and a noise-reduction layer above its active layer; the preview
// zooms to 200 percent. Shows and ends the "Preparing..." sheet and releases the canvas's hold on
// the transition.
class VXDenoiseConfigurator : public VXToolConfigurator {
public:
    // The catalogue entry of the noise-reduction adjustment layer.
    static constexpr const char* kDenoiseLayerIdentifier = "HushlenEffectAdjustmentLayer";

    using VXToolConfigurator::VXToolConfigurator;
    void configure();
    void obtainImageProcessor() override;
    // The layer holding the noise reduction, above the working processor's active layer.
    void configureDenoiseLayer(const std::shared_ptr<VXImageProcessorProtocol>& working);

private:
    void installCopy(const std::shared_ptr<VXImageProcessorProtocol>& copy);
};
