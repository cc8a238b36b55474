#pragma once

#include <QColor>
#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"
#include "Classes/Service/Services/ToolSettings/VXCloneAndStampSettings.h"
#include "Classes/Service/Services/ToolSettings/VXCropModeSettings.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Classes/Service/Services/ToolSettings/VXEraseSettings.h"
#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Classes/Service/Services/ToolSettings/VXFilterSettingsProtocol.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "Platform/VXClasses/VXTCropDescription.h"

class VXAppStateService;
class VXIPParameter;
class VXIPEffect;
class VXIPLayer;
class VXImageProtocol;
class VXImageProcessorProtocol;

// The erase brush's size range, whatever the settings' own limits.
inline constexpr VXSliderValues kVXEraseBrushSizeValues{20, 200, 20};

// The layers of the denoise tool in its working processor: the layer the tool adds (its amount
// is the tool's) and the noise-reduction layer inside it.
class VXDenoiseSettings {
public:
    const std::shared_ptr<VXIPLayer>& denoiseLayer() const { return denoiseLayer_; }
    void setDenoiseLayer(std::shared_ptr<VXIPLayer> layer) { denoiseLayer_ = std::move(layer); }
    const std::shared_ptr<VXIPLayer>& denoiseEffectLayer() const { return denoiseEffectLayer_; }
    void setDenoiseEffectLayer(std::shared_ptr<VXIPLayer> layer) { denoiseEffectLayer_ = std::move(layer); }
    // The level the presets drive: "DullParameter" of the first "VEXAHushlenEffect" of the
    // noise-reduction layer; none without one (later effects are not searched).
    std::shared_ptr<VXIPParameter> denoiseEffectParameter() const;

private:
    std::shared_ptr<VXIPLayer> denoiseLayer_;
    std::shared_ptr<VXIPLayer> denoiseEffectLayer_;
};

// Free transform of one image layer: the layer, its three pictures for the canvas, and the size
// (canvas pixels) and angle (degrees) the canvas writes back. Notifications carry the settings.
class VXTransformSettings {
public:
    const std::shared_ptr<VXIPLayer>& transformLayer() const { return transformLayer_; }
    void setTransformLayer(std::shared_ptr<VXIPLayer> layer) { transformLayer_ = std::move(layer); }
    const std::shared_ptr<VXImageProtocol>& previewImage() const { return previewImage_; }
    void setPreviewImage(std::shared_ptr<VXImageProtocol> image) { previewImage_ = std::move(image); }
    const std::shared_ptr<VXImageProtocol>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<VXImageProtocol> image) { backgroundImage_ = std::move(image); }
    const std::shared_ptr<VXImageProtocol>& maskImage() const { return maskImage_; }
    void setMaskImage(std::shared_ptr<VXImageProtocol> image) { maskImage_ = std::move(image); }
    // The layer's preview processor for the mode.
    const std::shared_ptr<VXImageProcessorProtocol>& previewProcessor() const { return previewProcessor_; }
    void setPreviewProcessor(std::shared_ptr<VXImageProcessorProtocol> p) { previewProcessor_ = std::move(p); }

    ns::Size size() const { return size_; }
    void setSize(ns::Size size);
    double angle() const { return angle_; }
    // A NaN always counts as a change.
    void setAngle(double degrees);
    bool isLocked() const { return locked_; }
    // Takes the ratio of the current size, on locking and on unlocking alike (none while the
    // size has no height).
    void setLocked(bool locked);
    double aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(double ratio) { aspectRatio_ = ratio; }

private:
    std::shared_ptr<VXIPLayer> transformLayer_;
    std::shared_ptr<VXImageProtocol> previewImage_;
    std::shared_ptr<VXImageProtocol> backgroundImage_;
    std::shared_ptr<VXImageProtocol> maskImage_;
    std::shared_ptr<VXImageProcessorProtocol> previewProcessor_;
    ns::Size size_{};
    double angle_ = 0;
    bool locked_ = false;
    double aspectRatio_ = 0;
};

