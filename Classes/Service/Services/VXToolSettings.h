#pragma once

#include <QColor>
#include <QCursor>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/AppKit/Event.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "Platform/VXClasses/VXTCropDescription.h"

class VXAppStateService;
class VXIPEffect;
class VXIPLayer;

// The settings objects of the painting and editing tools, as the app state keeps them. What they
// do with the Option key and the pen's eraser end belongs to the tools; here they only receive
// those events.
class VXToolEventSettings {
public:
    virtual ~VXToolEventSettings() = default;
    virtual void flagsChanged(const ns::Event&) {}
    virtual void proximityChanged(const ns::Event&) {}
};

// Minimum, maximum and default of a value or a slider; a slider's range is {0, 100, 0} unless set.
struct VXSliderValues {
    int64_t min = 0;
    int64_t max = 100;
    int64_t def = 0;
    bool operator==(const VXSliderValues&) const = default;
};

// The erase brush's size range, whatever the settings' own limits.
inline constexpr VXSliderValues kVXEraseBrushSizeValues{20, 200, 20};

// What the mask brush and the clone brush share: radius, softness and opacity, each held inside
// its range, and the pen-pressure switches. Changes are announced to the observers.
class VXBaseSettings : public VXAbstractModel {
public:
    // In view points; controls show the diameter.
    double brushRadius() const { return brushRadius_; }
    virtual void setBrushRadius(double radius) { change(brushRadius_, clamp(radius, sizeValues_)); }
    // Percent.
    double softness() const { return softness_; }
    void setSoftness(double softness) { change(softness_, clamp(softness, softnessValues_)); }
    double opacity() const { return opacity_; }
    void setOpacity(double opacity) { change(opacity_, clamp(opacity, opacityValues_)); }
    const VXSliderValues& sizeValues() const { return sizeValues_; }
    void setSizeValues(VXSliderValues v) { sizeValues_ = v; }
    const VXSliderValues& softnessValues() const { return softnessValues_; }
    void setSoftnessValues(VXSliderValues v) { softnessValues_ = v; }
    const VXSliderValues& opacityValues() const { return opacityValues_; }
    void setOpacityValues(VXSliderValues v) { opacityValues_ = v; }
    // Pen pressure scales the radius, the opacity.
    bool penAdjustRadius() const { return penAdjustRadius_; }
    void setPenAdjustRadius(bool on) { change(penAdjustRadius_, on); }
    bool penAdjustOpacity() const { return penAdjustOpacity_; }
    void setPenAdjustOpacity(bool on) { change(penAdjustOpacity_, on); }
    virtual bool isEraseBrush() const { return false; }
    // The brush cursor of the current size and softness; with the adjust arrows while a control
    // is dragged.
    QCursor currentBrushCursorInAdjustMode(bool adjust) const;
    // Radius, opacity and softness back to their defaults.
    void resetSettings();
    bool isBrushRadiusMax() const { return int64_t(brushRadius_) >= sizeValues_.max; }
    bool isBrushRadiusMin() const { return int64_t(brushRadius_) <= sizeValues_.min; }
    bool isSoftnessMax() const { return softness_ >= double(softnessValues_.max); }
    bool isSoftnessMin() const { return softness_ <= double(softnessValues_.min); }
    // Keyboard and menu steps: 6 points of radius, 10 of softness, 1 of opacity per step.
    void changeBrushRadiusWithStep(double step) { setBrushRadius(brushRadius_ + 6 * step); }
    void changeSoftnessWithStep(double step) { setSoftness(softness_ + 10 * step); }
    void changeOpacityWithStep(double step) { setOpacity(opacity_ + step); }

protected:
    template <class T>
    void change(T& field, T value) {
        if (field == value) return;
        field = value;
        notifyAboutChanges();
    }

private:
    static double clamp(double v, const VXSliderValues& r) {
        return v < double(r.min) ? double(r.min) : v > double(r.max) ? double(r.max) : v;
    }
    double brushRadius_ = 50;
    double softness_ = 100;
    double opacity_ = 100;
    VXSliderValues sizeValues_{5, 200, 50};
    VXSliderValues softnessValues_{0, 100, 100};
    VXSliderValues opacityValues_{0, 100, 100};
    bool penAdjustRadius_ = false;
    bool penAdjustOpacity_ = false;
};

// The mask brush. Every change is announced to its observers (notifyAboutChanges).
class VXBrushSettings : public VXToolEventSettings, public VXBaseSettings {
public:
    // 0 draw, 1 erase, 2 not drawing.
    int64_t drawState() const { return drawState_; }
    void setDrawState(int64_t state) { change(drawState_, state); }
    bool showMask() const { return showMask_; }
    void setShowMask(bool show) { change(showMask_, show); }
    bool isEraseBrush() const override { return drawState_ == 1; }

private:
    int64_t drawState_ = 0;
    bool showMask_ = false;
};
class VXCropModeSettings {
public:
    const std::shared_ptr<VXTCropDescription>& cropDescription() const { return cropDescription_; }
    void setCropDescription(std::shared_ptr<VXTCropDescription> crop) { cropDescription_ = std::move(crop); }

private:
    std::shared_ptr<VXTCropDescription> cropDescription_;
};
class VXDenoiseSettings {};
class VXTransformSettings {};
class VXCloneAndStampSettings : public VXBaseSettings {
public:
    bool isEraseMode() const { return eraseMode_; }
    // Posts kVXCloneAndStampEraseModeDidChange (object: the settings) on a change.
    void setEraseMode(bool erase);
    bool isEraseBrush() const override { return eraseMode_; }
    // Posts kVXCloneAndStampBrushRadiusDidChange (object: the settings) on a change.
    void setBrushRadius(double radius) override;

private:
    bool eraseMode_ = false;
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
    // Keyboard and menu steps: 6 points per step, held to 10 ... 100 (a value that is not a
    // number becomes 100).
    void changeEraseBrushRadiusWithStep(double step);
    bool isEraseBrushRadiusMin() const { return brushRadius_ == 10; }
    bool isEraseBrushRadiusMax() const { return brushRadius_ == 100; }

private:
    VXAppStateService* appState_;
    int64_t drawMode_ = 0;
    double brushRadius_ = 20;
};

// The settings of a filter-tool mode: an effect and a layer.
class VXFilterSettingsProtocol {
public:
    virtual ~VXFilterSettingsProtocol() = default;
    std::shared_ptr<VXIPEffect> effect() const { return effect_.lock(); }
    void setEffect(const std::shared_ptr<VXIPEffect>& effect) { effect_ = effect; }
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    void setLayer(const std::shared_ptr<VXIPLayer>& layer) { layer_ = layer; }

private:
    std::weak_ptr<VXIPEffect> effect_;
    std::weak_ptr<VXIPLayer> layer_;
};

class VXPipetSettings : public VXFilterSettingsProtocol {
public:
    // The colour under the pipette's lens, stored for the effect that picks it.
    const std::optional<QColor>& hotSpotColor() const { return hotSpotColor_; }
    void setHotSpotColor(std::optional<QColor> color) { hotSpotColor_ = std::move(color); }

private:
    std::optional<QColor> hotSpotColor_;
};
class VXVignetteSettings : public VXFilterSettingsProtocol {};
class VXBiColorSettings : public VXFilterSettingsProtocol {};
class VXAdjustableGradientSettings : public VXFilterSettingsProtocol {};
class VXSunLightRaysSettings : public VXFilterSettingsProtocol {};
class VXDodgeBurnSettings : public VXFilterSettingsProtocol {
public:
    // The last sub-layer of the settings' layer; none without one.
    std::shared_ptr<VXIPLayer> dodgeBurnLayer() const;
};
