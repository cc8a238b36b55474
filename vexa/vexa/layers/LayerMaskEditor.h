#pragma once

#include <memory>

#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/image/model/ImageTransformSettings.h>

namespace vexa {

// What a layer needs of the brush engine's operation queue: the mask as the queue will
// produce it once its pending operations have run, rendered for the given settings.
class LayerMaskQueue {
public:
    virtual ~LayerMaskQueue() = default;
    virtual MaskImagePtr getMaskPreview(const ImageTransformSettings& settings) = 0;
};

// What a layer needs of the brush controller that edits its mask. The controller attaches
// itself to the layer while it lives (BaseLayer::setBrushController) and detaches on
// destruction; the layer never owns it.
class LayerMaskEditor {
public:
    virtual ~LayerMaskEditor() = default;
    virtual std::shared_ptr<LayerMaskQueue> getQueue() const = 0;
    // Builds the working mask of the layer's mask unit from the painting context.
    virtual void shouldCreateWorkingMask() = 0;
    // Renders the layer's mask thumbnail into its mask unit when the unit has none.
    virtual void shouldCreateMaskThumbnail() = 0;
    virtual MaskImagePtr getMaskPreviewForTransformSettings(const ImageTransformSettings& settings) = 0;
};

}  // namespace vexa
