#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <vexa/brush/BaseBrushController.h>
#include <vexa/brush/BrushContext.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/layers/LayerMaskEditor.h>

namespace vexa {

// Paints the mask of one layer. The main context writes the layer's own mask in place on the
// worker; the working context holds the mask at the layer's view and is what the layer's
// working mask shows. While it lives the controller is the layer's brush controller, which
// asks it for the working mask, the thumbnail and mask previews. Feather and density show in
// the working mask between strokes and reach the full mask once, when the controller ends.
class BrushController : public BaseBrushController, public LayerMaskEditor {
public:
    // A null layer or a zero size is refused: the controller then touches no layer.
    BrushController(std::shared_ptr<BaseLayer> layer, Size canvasSize, bool cropRelative);
    ~BrushController() override;

    bool startStroke() override;
    bool finishStroke() override;
    bool cancelStroke() override;
    bool stroke(const std::vector<PointF>& points, BrushSetting setting) override;
    bool stroke(PointF point, BrushSetting setting) override;
    void updatedInRect(Rect rect) override;
    void wmUpdatedInRect(Rect rect) override;

    // Every change of the mask goes through this first.
    bool beginChangeMask();
    void prepareStroke();
    // Refused during a stroke.
    void setFill();
    void invert();
    void clear();

    // `blend` is the band's half-width as a fraction of the canvas height; with
    // `applyToPreview` only the working mask changes. Drawn between startStroke and
    // finishStroke or cancelStroke.
    void appendGradient(float blend, PointF point, float rotation, bool applyToPreview, bool subtract);
    void appendRadialGradient(PointF point, float rotation, float innerRadius, float outerRadius, float aspectRatio,
                              bool invert, bool applyToPreview);
    void setMaskSetting(MaskSetting setting);
    void forceDensityFeatherApplying();

    // Rebuilds the working context for the layer's current view; true when it did.
    bool createWorkingMask();
    void shouldCreateWorkingMask() override;
    void shouldCreateMaskThumbnail() override;
    MaskImagePtr getMaskPreviewForTransformSettings(const ImageTransformSettings& settings) override;

    // The main queue as the layer's copies see it. The non-const form, the controller's own
    // queue, is BaseBrushController::getQueue.
    using BaseBrushController::getQueue;
    std::shared_ptr<LayerMaskQueue> getQueue() const override { return queue; }

    BrushContext* getBrushContext() const { return static_cast<BrushContext*>(brushContext.get()); }
    BrushContext* getWmBrushContext() const { return static_cast<BrushContext*>(wmBrushContext.get()); }

private:
    bool isMaskRefused() const { return !maskComputeUnit; }
    // The crop of the layer's view when strokes are crop-relative and it has one.
    std::optional<CropDescription> relativeCrop() const;
    // Fill, invert and clear: refused while a stroke is in progress (`signature` names the
    // refusal), else the mask change begins.
    bool beginWholeMaskChange(std::string_view signature, std::string_view refusal);

    MaskComputeUnitPtr maskComputeUnit;
    bool cropRelative = false;
};

}  // namespace vexa
