/*
 * Finds effects and their parameters in a layer tree and uses them to read and set three lens
 * correction switches. Each switch function looks its parameter up afresh, going from the layer to
 * its develop layer, then to the correction effect and its parameters. A missing step yields null,
 * which makes a setter do nothing and a reader answer false.
 */
#include "Classes/Common/KLCommon+LayerEffects.h"

#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace KLCommon {

namespace {

void setSwitch(const std::shared_ptr<VXIPParameter>& parameter, bool on) {
    // On is stored as the parameter's own multiplier, not as 1: with a multiplier of 100, on is
    // 100 and off is 0. The reader therefore tests for above zero.
    if (parameter) parameter->setValue(parameter->discreteValuesMultiplier() * (on ? 1 : 0));
}
bool readSwitch(const std::shared_ptr<VXIPParameter>& parameter) { return parameter && parameter->value() > 0; }

}  // namespace

// Searches depth first: the layer's own effects, then each sub-layer with everything under it. The
// first match wins, so with duplicate identifiers the outer layer's effect hides those further in.
// Null sub-layers end at the check below.
std::shared_ptr<VXIPEffect> effectWithEffectIdentifier(const std::string& effectIdentifier,
                                                                 const std::shared_ptr<VXIPLayer>& layer) {
    if (!layer) return nullptr;
    // The layer may have no effect list at all, hence the test before the loop.
    if (const auto& effects = layer->effects())
        for (const auto& effect : *effects)
            if (effect && effect->identifier() == effectIdentifier) return effect;
    for (const auto& sub : layer->subLayers())
        if (auto found = effectWithEffectIdentifier(effectIdentifier, sub)) return found;
    return nullptr;
}

std::shared_ptr<VXIPParameter> effectParameterWithIdentifier(const std::string& parameterIdentifier,
                                                                       const std::string& effectIdentifier,
                                                                       const std::shared_ptr<VXIPLayer>& layer) {
    // Only the first effect with this identifier is searched; if it lacks the parameter, the
    // result is null even when a later effect has it.
    const auto effect = effectWithEffectIdentifier(effectIdentifier, layer);
    if (!effect) return nullptr;
    for (const auto& group : effect->groups())
        for (const auto& p : group->parameters())
            if (p && p->identifier() == parameterIdentifier) return p;
    // Grouped parameters are tried first, so they win over an ungrouped one with the same
    // identifier.
    for (const auto& p : effect->ungrouppedParameters())
        if (p && p->identifier() == parameterIdentifier) return p;
    return nullptr;
}

std::shared_ptr<VXIPEffect> lensCorrectionEffectForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // The null test must stay first, as the other two use the layer.
    if (!layer || layer->isAdjustmentLayer() || !layer->containsDevelop()) return nullptr;
    return lensCorrectionEffectOfDevelopLayer(layer->developLayer());
}

std::shared_ptr<VXIPEffect> lensCorrectionEffectOfDevelopLayer(const std::shared_ptr<VXIPLayer>& develop) {
    if (!develop) return nullptr;
    for (const auto& sub : develop->subLayers()) {
        if (!sub || sub->identifier() != "LensCorrectionAdjustmentSubLayer") continue;
        const auto& effects = sub->effects();
        // Once the named sub-layer is found the search ends here: its last effect is used, and an
        // empty one gives null without trying the develop layer's own effects.
        return effects && !effects->empty() ? effects->back() : nullptr;
    }
    const auto& own = develop->effects();
    // Without that sub-layer, the develop layer's first effect is taken, whatever its identifier.
    return own && !own->empty() ? own->front() : nullptr;
}

// The layer given is the one containing the develop layer, not the develop layer itself.
std::shared_ptr<VXIPParameter> lensCorrectionParameterWithId(const std::string& parameterIdentifier,
                                                                       const std::shared_ptr<VXIPLayer>& layer) {
    const auto effect = lensCorrectionEffectForLayer(layer);
    if (!effect) return nullptr;
    for (const auto& group : effect->groups())
        for (const auto& p : group->parameters())
            if (p && p->identifier() == parameterIdentifier) return p;
    // The library keeps the three switches out of every group (they are hidden), so the
    // effect's own list is where the menu finds them.
    if (const auto& all = effect->parameters())
        for (const auto& p : *all)
            if (p && p->identifier() == parameterIdentifier) return p;
    return nullptr;
}

void setFixLensDistortionEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer) {
    setSwitch(lensCorrectionParameterWithId("AutoLensCorrectionOn", layer), enabled);
}
bool fixLensDistortionEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // False means either switched off or no such parameter on this layer.
    return readSwitch(lensCorrectionParameterWithId("AutoLensCorrectionOn", layer));
}
void setRemoveChromaticAberrationEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer) {
    setSwitch(lensCorrectionParameterWithId("ChromaticAberrationOn", layer), enabled);
}
bool removeChromaticAberrationEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return readSwitch(lensCorrectionParameterWithId("ChromaticAberrationOn", layer));
}
void setDefringeEnabled(bool enabled, const std::shared_ptr<VXIPLayer>& layer) {
    setSwitch(lensCorrectionParameterWithId("DefringeOn", layer), enabled);
}
bool defringeEnabledForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return readSwitch(lensCorrectionParameterWithId("DefringeOn", layer));
}

}  // namespace KLCommon
