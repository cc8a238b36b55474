#pragma once

#include <QColor>
#include <memory>
#include <optional>

#include "Platform/AppKit/Event.h"

class VXAppStateService;

// The settings objects of the painting and editing tools, as the app state keeps them. What they
// do with the Option key and the pen's eraser end belongs to the tools; here they only receive
// those events.
class VXToolEventSettings {
public:
    virtual ~VXToolEventSettings() = default;
    virtual void flagsChanged(const ns::Event&) {}
    virtual void proximityChanged(const ns::Event&) {}
};

class VXBrushSettings : public VXToolEventSettings {
public:
    // Whether the edited layer's mask is shown over the picture; a change is posted with the
    // settings as object.
    bool showMask() const { return showMask_; }
    virtual void setShowMask(bool show);

private:
    bool showMask_ = false;
};
class VXCropModeSettings {};
class VXDenoiseSettings {};
class VXTransformSettings {};
class VXCloneAndStampSettings {};

class VXEraseSettings : public VXToolEventSettings {
public:
    explicit VXEraseSettings(VXAppStateService* appState) : appState_(appState) {}
    VXAppStateService* appState() const { return appState_; }

private:
    VXAppStateService* appState_;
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
