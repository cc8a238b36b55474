#pragma once

#include <cstdint>

#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"

// The other names are shared (VXNotificationNames.h); this constant is spelled with "ModeMode".
inline constexpr const char* kVXCloneAndStampAdjustModeModeDidChange = "VXCloneAndStampAdjustModeDidChange";

// The clone-and-stamp brush (radius in view points, softness and opacity in percent) and its
// erase, adjust and temporary hand modes. Every change is posted with the settings as object.
class VXCloneAndStampSettings : public VXBaseSettings {
public:
    static constexpr double kMinRadius = 5, kMaxRadius = 200, kDefaultRadius = 50;
    static constexpr double kMinPercent = 0, kMaxPercent = 100;

    VXCloneAndStampSettings();

    bool isEraseMode() const { return eraseMode_; }
    void setEraseMode(bool erase);
    bool isAdjustMode() const { return adjustMode_; }
    void setAdjustMode(bool adjust);
    // The space bar is held: the canvas pans instead of stamping.
    bool isHandMode() const { return handMode_; }
    void setTemporaryHandMode(bool hand);

    // A request outside the range is held to it and still announced, so that a control showing
    // the refused value snaps back.
    void setBrushRadius(double radius) override;
    void setSoftness(double softness) override;
    void setOpacity(double opacity) override;
    bool isEraseBrush() const override { return eraseMode_; }

    bool isCloneBrushRadiusMax() const { return brushRadius_ == double(sizeValues_.max); }
    bool isCloneBrushRadiusMin() const { return brushRadius_ == double(sizeValues_.min); }
    bool isCloneSoftnessMax() const { return softness_ == double(softnessValues_.max); }
    bool isCloneSoftnessMin() const { return softness_ == double(softnessValues_.min); }
    // ±1 moves the radius by 6 points and the softness by 10.
    void changeCloneBrushRadiusWithStep(int64_t step);
    void changeCloneSoftnessWithStep(int64_t step);
    // The user applies the clone work.
    void apply();

private:
    void post(const char* name);
    bool eraseMode_ = false;
    bool adjustMode_ = false;
    bool handMode_ = false;
};
