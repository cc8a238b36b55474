#pragma once

#include <QColor>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/AppKit/Event.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "Platform/VXClasses/VXTCropDescription.h"

class VXAppStateService;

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

private:
    std::shared_ptr<VXTCropDescription> cropDescription_;
};
class VXDenoiseSettings {};
class VXTransformSettings {};
class VXCloneAndStampSettings {
public:
    bool isEraseMode() const { return eraseMode_; }
    // Posts kVXCloneAndStampEraseModeDidChange (object: the settings) on a change.
    void setEraseMode(bool erase);
    const VXSliderValues& sizeValues() const { return sizeValues_; }
    double brushRadius() const { return brushRadius_; }
    // Posts kVXCloneAndStampBrushRadiusDidChange (object: the settings) on a change.
    void setBrushRadius(double radius);

private:
    bool eraseMode_ = false;
    VXSliderValues sizeValues_{5, 200, 50};
    double brushRadius_ = 50;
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
class VXDodgeBurnSettings : public VXFilterSettingsProtocol {};
