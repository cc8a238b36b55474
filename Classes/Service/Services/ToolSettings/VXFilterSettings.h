#pragma once

#include <QColor>
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Service/Services/ToolSettings/VXFilterSettingsProtocol.h"
#include "Platform/Foundation/Geometry.h"

class VXIPParameter;

// A filter setting reached by its parameters: the effect's parameters by identifier, taken once
// on first read (the later of two with one identifier stays) and kept even when the effect's list
// changes afterwards. Empty when the effect is gone by then.
class VXFilterSettings : public VXFilterSettingsProtocol {
public:
    using ParamDict = std::map<std::string, std::shared_ptr<VXIPParameter>>;

    const ParamDict& paramDict() const;
    void setParamDict(ParamDict dict) { paramDict_ = std::move(dict); }

protected:
    // The parameter of that identifier, or none.
    std::shared_ptr<VXIPParameter> parameter(const char* identifier) const;

private:
    mutable std::optional<ParamDict> paramDict_;
};

// The rotation, shifts and blend of a linear gradient filter, which the tuning handles move.
class VXLinearGradientOrientationSettingsProtocol {
public:
    virtual ~VXLinearGradientOrientationSettingsProtocol() = default;
    virtual std::shared_ptr<VXIPParameter> rotation() const = 0;
    virtual std::shared_ptr<VXIPParameter> horizontalShift() const = 0;
    virtual std::shared_ptr<VXIPParameter> verticalShift() const = 0;
    virtual std::shared_ptr<VXIPParameter> blend() const = 0;
};

class VXLinearGradientSettings : public VXFilterSettings, public VXLinearGradientOrientationSettingsProtocol {
public:
    std::shared_ptr<VXIPParameter> rotation() const override { return parameter("Rotation"); }
    std::shared_ptr<VXIPParameter> horizontalShift() const override { return parameter("HorizontalShift"); }
    std::shared_ptr<VXIPParameter> verticalShift() const override { return parameter("VerticalShift"); }
    std::shared_ptr<VXIPParameter> blend() const override { return parameter("Blend"); }
};

class VXAdjustableGradientSettings : public VXLinearGradientSettings {};
class VXBiColorSettings : public VXLinearGradientSettings {};

// The sun's place: the effect's "X" and "Y", 0 to 100.
class VXSunLightRaysSettings : public VXFilterSettings {
public:
    std::shared_ptr<VXIPParameter> horizontalShift() const { return parameter("X"); }
    std::shared_ptr<VXIPParameter> verticalShift() const { return parameter("Y"); }
};

// Where the user placed the vignette's centre.
class VXVignetteSettings : public VXFilterSettingsProtocol {
public:
    // The effect's first "CropMode", truncated: 0 after the crop, 10 before it; the largest
    // signed integer without one (or without the effect).
    int64_t cropMode() const;
    static constexpr int64_t kNotFound = INT64_MAX;
    // Posted with the vignette effect as object.
    ns::Point offset() const { return offset_; }
    void setOffset(ns::Point offset);

private:
    ns::Point offset_{};
};

// The pipette: the point last clicked on the canvas and the colour sampled there.
class VXPipetSettings : public VXFilterSettingsProtocol {
public:
    uint64_t imageViewLastMode() const { return imageViewLastMode_; }
    void setImageViewLastMode(uint64_t mode) { imageViewLastMode_ = mode; }
    // A point of the image, in pixels; posted with the pipette effect as object, every time.
    ns::Point hotSpot() const { return hotSpot_; }
    void setHotSpot(ns::Point point);
    // Set from the canvas's sampling completion, read by the panels on the main thread.
    std::optional<QColor> hotSpotColor() const;
    void setHotSpotColor(std::optional<QColor> color);

private:
    mutable std::mutex colorLock_;
    std::optional<QColor> hotSpotColor_;
    uint64_t imageViewLastMode_ = 0;
    ns::Point hotSpot_{};
};
