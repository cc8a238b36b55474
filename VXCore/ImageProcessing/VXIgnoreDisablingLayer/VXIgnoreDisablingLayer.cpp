/*
 * Turns a change of the layer's enabled state into a flag for its effects, inverted: enabled false
 * gives ignore true, which makes their parameters park.
 */
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingLayer.h"

#include <vexa/layers/AdjustmentLayer.h>

#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingEffect.h"

std::shared_ptr<VXIgnoreDisablingLayer> VXIgnoreDisablingLayer::initWithDefaultSettings() {
    auto layer = make<VXIgnoreDisablingLayer>(std::make_shared<vexa::AdjustmentLayer>());
    layer->cppLayer()->setTag("1");
    return layer;
}

void VXIgnoreDisablingLayer::setEnabled(bool enabled) {
    // Must come first, since validateEffectsIgnoring reads the new state back through isEnabled().
    VXIPLayer::setEnabled(enabled);
    validateEffectsIgnoring();
}

void VXIgnoreDisablingLayer::validateEffectsIgnoring() {
    const bool ignore = !isEnabled();
    enumerateEffects([ignore](const std::shared_ptr<VXIPEffect>& effect, std::size_t, bool&) {
        if (auto* e = dynamic_cast<VXIgnoreDisablingEffectProtocol*>(effect.get())) e->setIgnoreDisabling(ignore);
    });
}

void VXIgnoreDisablingLayer::enumerateEffects(
    const std::function<void(const std::shared_ptr<VXIPEffect>&, std::size_t, bool&)>& block) const {
    if (!block || !effects()) return;
    // Walks a copy, so the block may change the layer's effects; setting stop ends the loop before
    // the next one.
    const Effects list = *effects();
    bool stop = false;
    for (std::size_t i = 0; i < list.size() && !stop; ++i) block(list[i], i, stop);
}
