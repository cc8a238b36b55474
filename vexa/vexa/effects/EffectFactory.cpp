/*
 * Registers effect kinds by identifier and creates effects from those entries. Registration fills
 * one map with creators and another with descriptions; the const lookups then read both without
 * changing them.
 */
#include <vexa/effects/EffectFactory.h>

#include <algorithm>
#include <utility>

#include <vexa/core/Diagnostics.h>

namespace vexa {

const EffectFactory& EffectFactory::instance() {
    static const EffectFactory factory;
    return factory;
}

void EffectFactory::Registrar::add(const std::string& identifier, Creator make, const EffectDescription* description) {
    // emplace leaves an existing entry alone, so the first creator stays. Returning here also
    // keeps a repeat's description from being attached to that first creator.
    if (!factory.registry.emplace(identifier, std::move(make)).second) {
        auto& repeated = factory.repeated;
        if (std::find(repeated.begin(), repeated.end(), identifier) == repeated.end()) repeated.push_back(identifier);
        return;
    }
    if (description) factory.descriptions.emplace(identifier, description);
}

const EffectDescription* EffectFactory::description(const std::string& identifier) const {
    const auto it = descriptions.find(identifier);
    return it == descriptions.end() ? nullptr : it->second;
}

std::vector<std::string> EffectFactory::supportedEffects() const {
    std::vector<std::string> ids;
    ids.reserve(registry.size());
    for (const auto& entry : registry) ids.push_back(entry.first);
    return ids;
}

std::shared_ptr<Effect> EffectFactory::makeEffectWithID(const std::string& identifier,
                                                        EffectParametersContextPtrConst context) const {
    const auto it = registry.find(identifier);
    // An identifier may be registered with an empty creator, and calling that would throw
    // std::bad_function_call. supportedEffects still lists such an identifier, so a listed one can
    // yield null here.
    if (it == registry.end() || !it->second) {
        writeDiagnosticAs("std::shared_ptr<Effect> vexa::EffectFactory::makeEffectWithID(const std::string &, "
                          "vexa::EffectParametersContextPtrConst) const",
                          "Can't create effect. Effect isn't supported!");
        return nullptr;
    }
    std::shared_ptr<Effect> effect = it->second();
    if (context) effect->setParametersContext(std::move(context));
    return effect;
}

}  // namespace vexa
