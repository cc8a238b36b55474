/*
 * Declares the model between an on-canvas control and the effect of the active filter. It observes
 * a filter model and an orientation model, holds both weakly, and caches the effect's parameters
 * by identifier along with their current values. Assign the filter model through its setter,
 * because that is where observing starts and the cache is filled.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Classes/Common/VXVelAbstractViewController.h"
#include "Classes/Service/Services/VXActiveFilterModel.h"
#include "Classes/Service/Services/VXImageOrientationModel.h"

class VXEffectParameterProtocol;

// The view model of the on-canvas top-and-bottom control: rotation, the two shifts and the blend
// of a graduated or bi-colour effect, kept in step with the effect's parameters. Made with
// std::make_shared (it joins its models' observers as itself).
class VXTopBottomViewModel : public VXVelAbstractViewModel,
                             public VXActiveFilterModelProtocol,
                             public VXImageOrientationObservingProtocol,
                             public std::enable_shared_from_this<VXTopBottomViewModel> {
public:
    using ParamDict = std::map<std::string, std::shared_ptr<VXEffectParameterProtocol>>;

    // Null when no model was set or the last owner has released it, so callers test the result.
    std::shared_ptr<VXActiveFilterModel> activeFilterModel() const { return activeFilterModel_.lock(); }
    void setActiveFilterModel(const std::shared_ptr<VXActiveFilterModel>& model);
    std::shared_ptr<VXImageOrientationModel> imageOrientationModel() const { return imageOrientationModel_.lock(); }
    void setImageOrientationModel(const std::shared_ptr<VXImageOrientationModel>& model);

    double rotation() const { return rotation_; }
    double horizontalShift() const { return horizontalShift_; }
    double verticalShift() const { return verticalShift_; }
    double blend() const { return blend_; }
    // The one-argument setters are the ones that reach the effect; the two-argument forms let a
    // caller hold the write back.
    void setRotation(double v) { setRotation(v, false); }
    void setHorizontalShift(double v) { setHorizontalShift(v, false); }
    void setVerticalShift(double v) { setVerticalShift(v, false); }
    void setBlend(double v) { setBlend(v, false); }
    // An equal value changes nothing; any other is clamped to its range and, unless silent,
    // all four values are written to the effect.
    void setRotation(double v, bool silently);
    // Both shifts are clamped to 0 to 100, so 120 is stored as 100.
    void setHorizontalShift(double v, bool silently);
    void setVerticalShift(double v, bool silently);
    // The blend range is twice as wide as the shifts', 0 to 200.
    void setBlend(double v, bool silently);

    const ParamDict& paramDict() const { return paramDict_; }
    // Edits made here last only until the next reloadParamDict, which clears the map.
    ParamDict& mutableParamDict() { return paramDict_; }
    void reloadParamDict();
    void updateParameters();
    void handleEffectDidChangeParameter() { updateParameters(); }
    // These lookups give null when the effect has no parameter of that identifier. The strings
    // must match the effect's identifiers exactly, whatever the accessor is called.
    std::shared_ptr<VXEffectParameterProtocol> rotationParam() const { return param("Rotation"); }
    std::shared_ptr<VXEffectParameterProtocol> horizotalShiftParam() const { return param("HorizontalShift"); }
    std::shared_ptr<VXEffectParameterProtocol> verticalShiftParam() const { return param("VerticalShift"); }
    std::shared_ptr<VXEffectParameterProtocol> blendParam() const { return param("Blend"); }
    std::string title() const;

    void topBottomEffectDidChange(VXActiveFilterModel& model) override;
    void topBottomParamDidChange(VXActiveFilterModel& model) override;
    // Orientation changes none of the four values, so observers are told without reading the
    // effect again.
    void imageOrientationDidChange(VXImageOrientationModel&) override { notifyAboutChanges(); }

private:
    std::shared_ptr<VXEffectParameterProtocol> param(const std::string& identifier) const;
    // Returns whether v differed from the field before clamping.
    bool set(double& field, double v, double lo, double hi, bool silently);
    void updateEffectParameters();

    // Weak, so this model never keeps the observed models alive.
    std::weak_ptr<VXActiveFilterModel> activeFilterModel_;
    std::weak_ptr<VXImageOrientationModel> imageOrientationModel_;
    // Zero until a matching parameter supplies a value or a setter is called.
    double rotation_ = 0, horizontalShift_ = 0, verticalShift_ = 0, blend_ = 0;
    // Shares ownership of the parameters, which therefore live at least until the next reload.
    ParamDict paramDict_;
};
