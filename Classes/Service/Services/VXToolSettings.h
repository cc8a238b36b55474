#pragma once

#include <QColor>
#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/Common/VXNotificationNames.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "Platform/VXClasses/VXTCropDescription.h"

class VXAppStateService;
class VXIPParameter;
class VXIPEffect;
class VXIPLayer;
class VXImageProtocol;

// The minimum, maximum and default of a value or a slider.
struct VXSliderValues {
    int64_t min = 0, max = 0, def = 0;
    bool operator==(const VXSliderValues&) const = default;
};

// The erase brush's size range, whatever the settings' own limits.
inline constexpr VXSliderValues kVXEraseBrushSizeValues{20, 200, 20};

// The settings objects of the painting and editing tools, as the app state keeps them. What they
// do with the Option key and the pen's eraser end belongs to the tools; here they only receive
// those events.
class VXToolEventSettings {
public:
    virtual ~VXToolEventSettings() = default;
    virtual void flagsChanged(const ns::Event&) {}
    virtual void proximityChanged(const ns::Event&) {}
};

// The mask brush. Every change is announced to its observers (notifyAboutChanges).
class VXBrushSettings : public VXToolEventSettings, public VXAbstractModel {
public:
    // 0 draw, 1 erase, 2 not drawing.
    int64_t drawState() const { return drawState_; }
    void setDrawState(int64_t state) { change(drawState_, state); }
    // In view points.
    double brushRadius() const { return brushRadius_; }
    void setBrushRadius(double radius) { change(brushRadius_, radius); }
    bool showMask() const { return showMask_; }
    void setShowMask(bool show) { change(showMask_, show); }

private:
    template <class T>
    void change(T& field, T value) {
        if (field == value) return;
        field = value;
        notifyAboutChanges();
    }
    int64_t drawState_ = 0;
    double brushRadius_ = 50;
    bool showMask_ = false;
};
class VXCropModeSettings {
public:
    const std::shared_ptr<VXTCropDescription>& cropDescription() const { return cropDescription_; }
    void setCropDescription(std::shared_ptr<VXTCropDescription> crop) { cropDescription_ = std::move(crop); }
    // A crop of at least 50 by 50 pixels.
    static bool isValidCropDescription(const std::shared_ptr<VXTCropDescription>& crop) {
        return crop && crop->cropRect().size.width >= 50 && crop->cropRect().size.height >= 50;
    }

private:
    std::shared_ptr<VXTCropDescription> cropDescription_;
};
class VXDenoiseSettings {};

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
    ns::Size size_{};
    double angle_ = 0;
    bool locked_ = false;
    double aspectRatio_ = 0;
};

// The clone-and-stamp brush (radius in view points, softness and opacity in percent) and its
// erase and temporary hand modes. Every change is posted with the settings as object.
class VXCloneAndStampSettings {
public:
    static constexpr double kMinRadius = 5, kMaxRadius = 200, kDefaultRadius = 50;
    static constexpr double kMinPercent = 0, kMaxPercent = 100;

    bool isEraseMode() const { return eraseMode_; }
    void setEraseMode(bool erase);
    // The space bar is held: the canvas pans instead of stamping.
    bool isHandMode() const { return handMode_; }
    void setTemporaryHandMode(bool hand);
    bool penAdjustOpacity() const { return penAdjustOpacity_; }
    void setPenAdjustOpacity(bool v) { penAdjustOpacity_ = v; }
    bool penAdjustRadius() const { return penAdjustRadius_; }
    void setPenAdjustRadius(bool v) { penAdjustRadius_ = v; }

    // The size slider's range: 5 to 200, 50 by default.
    const VXSliderValues& sizeValues() const { return sizeValues_; }
    double brushRadius() const { return brushRadius_; }
    void setBrushRadius(double radius);
    double softness() const { return softness_; }
    void setSoftness(double softness);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isCloneBrushRadiusMax() const { return brushRadius_ == kMaxRadius; }
    bool isCloneBrushRadiusMin() const { return brushRadius_ == kMinRadius; }
    bool isCloneSoftnessMax() const { return softness_ == kMaxPercent; }
    bool isCloneSoftnessMin() const { return softness_ == kMinPercent; }
    // ±1 moves the radius by 6 points and the softness by 10.
    void changeCloneBrushRadiusWithStep(int64_t step);
    void changeCloneSoftnessWithStep(int64_t step);
    void resetSettings();
    // The user applies the clone work.
    void apply();

private:
    void post(const char* name);
    bool eraseMode_ = false;
    bool handMode_ = false;
    bool penAdjustOpacity_ = false;
    bool penAdjustRadius_ = false;
    double brushRadius_ = kDefaultRadius;
    double softness_ = kMaxPercent;
    double opacity_ = kMaxPercent;
    VXSliderValues sizeValues_{int64_t(kMinRadius), int64_t(kMaxRadius), int64_t(kDefaultRadius)};
};

class VXEraseSettings : public VXToolEventSettings {
public:
    explicit VXEraseSettings(VXAppStateService* appState) : appState_(appState) {}
    VXAppStateService* appState() const { return appState_; }
    // 0 none, 1 brush, 2 erase brush, 3 polygon, 4 the hand. Posts
    // kVXEraseSettingsModeDidChangeNotification (object: the settings) on a change.
    int64_t drawMode() const { return drawMode_; }
    void setDrawMode(int64_t mode);
    double brushRadius() const { return brushRadius_; }
    // The cursor follows: VXCursorDidChangeNotification (object: the settings).
    void setBrushRadius(double radius);

private:
    VXAppStateService* appState_;
    int64_t drawMode_ = 0;
    double brushRadius_ = 20;
};

// The settings of a filter-tool mode: an effect and a layer.
class VXFilterSettingsProtocol {
public:
    virtual ~VXFilterSettingsProtocol() = default;
    // The effect the mode edits and the layer holding it; none until the tool sets them.
    virtual std::shared_ptr<VXIPEffect> effect() const { return nullptr; }
    virtual std::shared_ptr<VXIPLayer> layer() const { return nullptr; }
};

class VXPipetSettings : public VXFilterSettingsProtocol {
public:
    std::shared_ptr<VXIPEffect> effect() const override { return effect_; }
    void setEffect(std::shared_ptr<VXIPEffect> effect) { effect_ = std::move(effect); }
    uint64_t imageViewLastMode() const { return imageViewLastMode_; }
    void setImageViewLastMode(uint64_t mode) { imageViewLastMode_ = mode; }
    // A point of the image, in pixels; posted with the pipette effect as object.
    ns::Point hotSpot() const { return hotSpot_; }
    void setHotSpot(ns::Point point);
    // The colour under the pipette's lens, stored for the effect that picks it.
    const std::optional<QColor>& hotSpotColor() const { return hotSpotColor_; }
    void setHotSpotColor(std::optional<QColor> color) { hotSpotColor_ = std::move(color); }

private:
    std::optional<QColor> hotSpotColor_;
    std::shared_ptr<VXIPEffect> effect_;
    uint64_t imageViewLastMode_ = 0;
    ns::Point hotSpot_{};
};
class VXVignetteSettings : public VXFilterSettingsProtocol {
public:
    std::shared_ptr<VXIPEffect> effect() const override { return effect_; }
    void setEffect(std::shared_ptr<VXIPEffect> effect) { effect_ = std::move(effect); }
    // The vignette effect's "CropMode": 0 after the crop, 10 before it.
    int64_t cropMode() const { return cropMode_; }
    void setCropMode(int64_t mode) { cropMode_ = mode; }
    // Posted with the vignette effect as object.
    ns::Point offset() const { return offset_; }
    void setOffset(ns::Point offset);

private:
    std::shared_ptr<VXIPEffect> effect_;
    int64_t cropMode_ = 0;
    ns::Point offset_{};
};
class VXBiColorSettings : public VXFilterSettingsProtocol {};
class VXAdjustableGradientSettings : public VXFilterSettingsProtocol {};
// The sun's place as the effect's "X" and "Y" parameters, 0 to 100.
class VXSunLightRaysSettings : public VXFilterSettingsProtocol {
public:
    std::shared_ptr<VXIPEffect> effect() const override { return effect_; }
    void setEffect(std::shared_ptr<VXIPEffect> effect) { effect_ = std::move(effect); }
    std::shared_ptr<VXIPLayer> layer() const override { return layer_; }
    void setLayer(std::shared_ptr<VXIPLayer> layer) { layer_ = std::move(layer); }
    const std::shared_ptr<VXIPParameter>& horizontalShift() const { return horizontalShift_; }
    const std::shared_ptr<VXIPParameter>& verticalShift() const { return verticalShift_; }
    void setShifts(std::shared_ptr<VXIPParameter> horizontal, std::shared_ptr<VXIPParameter> vertical) {
        horizontalShift_ = std::move(horizontal);
        verticalShift_ = std::move(vertical);
    }

private:
    std::shared_ptr<VXIPEffect> effect_;
    std::shared_ptr<VXIPLayer> layer_;
    std::shared_ptr<VXIPParameter> horizontalShift_;
    std::shared_ptr<VXIPParameter> verticalShift_;
};
class VXDodgeBurnSettings : public VXFilterSettingsProtocol {};
