#pragma once

#include <memory>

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

class VXBrushSettings : public VXToolEventSettings {};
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

class VXPipetSettings : public VXFilterSettingsProtocol {};
class VXVignetteSettings : public VXFilterSettingsProtocol {};
class VXBiColorSettings : public VXFilterSettingsProtocol {};
class VXAdjustableGradientSettings : public VXFilterSettingsProtocol {};
class VXSunLightRaysSettings : public VXFilterSettingsProtocol {};
class VXDodgeBurnSettings : public VXFilterSettingsProtocol {};
