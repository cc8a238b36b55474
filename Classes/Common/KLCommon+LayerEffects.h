#pragma once

#include <memory>
#include <string>

class VXIPEffect;
class VXIPLayer;
class VXIPParameter;

// Effects and parameters found in a layer, and the lens-correction switches of its develop
// layer. A layer's own effects come before its sublayers', depth first.
namespace KLCommon {

std::shared_ptr<VXIPEffect> effectWithEffectIdentifier(const std::string& effectIdentifier,
                                                       const std::shared_ptr<VXIPLayer>& layer);
std::shared_ptr<VXIPParameter> effectParameterWithIdentifier(const std::string& parameterIdentifier,
                                                             const std::string& effectIdentifier,
                                                             const std::shared_ptr<VXIPLayer>& layer);
std::shared_ptr<VXIPEffect> lensCorrectionEffectForLayer(const std::shared_ptr<VXIPLayer>& layer);
// The lens-correction effect a develop layer holds: the last effect of its
// "LensCorrectionAdjustmentSubLayer", else the develop layer's own first effect.
std::shared_ptr<VXIPEffect> lensCorrectionEffectOfDevelopLayer(const std::shared_ptr<VXIPLayer>& develop);
std::shared_ptr<VXIPParameter> lensCorrectionParameterWithId(const std::string& parameterIdentifier,
                                                             const std::shared_ptr<VXIPLayer>& layer);
void setFixLensDistortionEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer);
bool fixLensDistortionEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer);
void setRemoveChromaticAberrationEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer);
bool removeChromaticAberrationEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer);
void setDefringeEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer);
bool defringeEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer);

}  // namespace KLCommon
