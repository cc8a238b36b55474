#pragma once

#include <memory>

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

// The document's first layer: no picture of its own. Its library layer carries the tag "2". It
// borrows the develop layer and the camera record of the image processor's initial layer (none
// without a processor).
class VXIPLayerFirst : public VXIPLayer, public VXLayerWithLensProtocol {
public:
    static std::shared_ptr<VXIPLayerFirst> initWithDefaultSettings();
    static std::shared_ptr<VXIPLayerFirst> initWithCPPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                                            const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                            std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
        return makeWrapping<VXIPLayerFirst>(std::move(cppLayer), parent, std::move(cppProcessor));
    }
    std::shared_ptr<VXIPLayer> newLayerOfSameClass() const override { return initWithDefaultSettings(); }

    std::shared_ptr<VXIPLayer> developLayer() override;
    // A state of the older lens-correction layout is rewritten and applied by the migration.
    void setState(const std::shared_ptr<VXLayerStateModelProtocol>& state) override;
    bool needSaveLensToPreset() const { return true; }
    std::optional<VXExifInfo> exifInfo() const override;
    // The borrowed develop layer first, so that presets of this layer carry its values.
    Layers visibleLayers() override;
    void resetAdjustmentLayers() override;

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;
};
