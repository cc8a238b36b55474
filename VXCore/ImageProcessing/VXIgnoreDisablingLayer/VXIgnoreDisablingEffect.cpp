/*
 * Carries a layer's on/off state down to the parameters of one library effect. The flag comes in
 * through setIgnoreDisabling, is stored, and validateParams hands it to the parameters, which park
 * or restore their own values. parameterClass supplies the parameter type that can do this.
 */
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingEffect.h"

#include <vexa/effects/Effect.h>

#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingParameter.h"

std::shared_ptr<VXIgnoreDisablingEffect> VXIgnoreDisablingEffect::initWithIdentifier(
    const std::string& identifier, const std::shared_ptr<vexa::Image>& originalImage) {
    std::string used = identifier;
    auto effect = makeLibraryEffect(used, originalImage);
    return wrap<VXIgnoreDisablingEffect>(std::move(effect), used);
}

std::shared_ptr<VXIgnoreDisablingEffect> VXIgnoreDisablingEffect::initWithCppEffect(
    const std::shared_ptr<vexa::Effect>& effect) {
    if (!effect) return nullptr;
    return wrap<VXIgnoreDisablingEffect>(effect, effect->id());
}

VXIPEffect::ParameterClass VXIgnoreDisablingEffect::parameterClass() const {
    return [] { return std::make_shared<VXIgnoreDisablingParameter>(); };
}

void VXIgnoreDisablingEffect::setIgnoreDisabling(bool ignore) {
    if (ignore == ignoreDisabling_) return;
    ignoreDisabling_ = ignore;
    validateParams();
}

void VXIgnoreDisablingEffect::validateParams() {
    // The callback holds the effect weakly; if no shared_ptr owns the effect, lock() gives null
    // and no parameter is touched.
    std::weak_ptr<VXIPEffect> weak = weak_from_this();
    enumerateParams([weak](const std::shared_ptr<VXIPParameter>& parameter) {
        const auto self = std::static_pointer_cast<VXIgnoreDisablingEffect>(weak.lock());
        if (!self) return;
        // Parameters without this protocol are skipped and keep their value.
        if (auto* p = dynamic_cast<VXIgnoreDisablingEffectParameterProtocol*>(parameter.get()))
            p->setIgnoreDisabling(self->ignoreDisabling_);
    });
}

void VXIgnoreDisablingEffect::enumerateParams(const std::function<void(const std::shared_ptr<VXIPParameter>&)>& block) const {
    // The list is walked without a copy, so the block must not add or remove parameters.
    if (!block || !parameters()) return;
    for (const auto& p : *parameters()) block(p);
}
