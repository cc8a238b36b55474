#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

namespace vexa {
class ImageLayer;
}

class VXIPParameter;

// A layer over a library image layer: the document's picture or an opened image. Its first
// sublayer is always the develop layer (raw development, camera profile, lens values), made
// hidden when missing and kept first by the list operations.
class VXIPImageLayer : public VXIPLayer, public VXLayerWithLensProtocol {
public:
    static std::shared_ptr<VXIPImageLayer> initWithDefaultSettings();
    static std::shared_ptr<VXIPImageLayer> initWithCPPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                                            const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                            std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
        return makeWrapping<VXIPImageLayer>(std::move(cppLayer), parent, std::move(cppProcessor));
    }
    static std::shared_ptr<VXIPImageLayer> initWithImage(const std::shared_ptr<vexa::Image>& image) {
        return makeWithImage<VXIPImageLayer>(image);
    }
    static std::shared_ptr<VXIPImageLayer> initWithImageData(
        const std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>& imageData) {
        return makeWithImage<VXIPImageLayer>(imageOverData(imageData));
    }
    static std::shared_ptr<VXIPImageLayer> initWithURL(const ns::URL& url) { return makeWithURL<VXIPImageLayer>(url); }
    std::shared_ptr<VXIPLayer> newLayerOfSameClass() const override { return initWithDefaultSettings(); }

    // The library layer as an image layer; empty when it is of another kind.
    std::shared_ptr<vexa::ImageLayer> imageLayer() const;
    // The library image layer's load state; 0 without one.
    int64_t loadState() const;

    // The develop layer, made hidden at position 0 (without a history step) when missing.
    std::shared_ptr<VXIPLayer> developLayer() override;
    // A state of the older lens-correction layout is rewritten and applied by the migration.
    void setState(const std::shared_ptr<VXLayerStateModelProtocol>& state) override;
    bool isAdjustmentLayer() const override { return false; }
    bool needSaveLensToPreset() const { return true; }
    // The camera record of the picture, read on first request and kept until `update`; a layer
    // over the original picture answers the processor's picture's.
    std::optional<VXExifInfo> exifInfo() const override;
    void setExifInfo(std::optional<VXExifInfo> info) { exifInfo_ = std::move(info); }
    bool isRaw() const override;
    // True while the develop layer names no camera profile file: the built-in default is used.
    bool hasVelmoraDefaultDCP();
    // A new develop layer for this layer from the catalogue; not inserted.
    std::shared_ptr<VXIPLayer> makeDevelopLayerCandidate();
    // The "Texture" parameter of the raw develop effect on the develop layer, else on its first
    // sublayer that has one.
    static std::shared_ptr<VXIPParameter> dcpParamFromDevelopLayer(const std::shared_ptr<VXIPLayer>& develop);
    // Fills in the camera's default profile where none is named.
    void applyDefaultDcpToDevelopLayer(const std::shared_ptr<VXIPLayer>& develop);
    // Refreshes the develop layer for a new picture.
    void update();

    // List operations that keep the develop layer first.
    void setLayers(const Layers& layers) override;
    void addLayers(const Layers& layers) override;
    // The develop layer of a raw picture is reset and hidden rather than removed.
    void removeLayer(const std::shared_ptr<VXIPLayer>& layer) override;

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;

private:
    mutable std::optional<VXExifInfo> exifInfo_;
};
