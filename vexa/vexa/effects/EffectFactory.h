#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// The library's one registry of effect kinds: identifier -> creator. Built at the first call
// of instance() and only read afterwards, so any thread may list and create without a lock.
class EffectFactory {
public:
    using Creator = std::function<std::shared_ptr<Effect>()>;

    static const EffectFactory& instance();

    // Every registered identifier once, in ascending byte order.
    std::vector<std::string> supportedEffects() const;
    // A new effect of the kind registered under identifier, given the context when there is
    // one; an empty pointer and a diagnostic for an identifier it cannot make.
    std::shared_ptr<Effect> makeEffectWithID(const std::string& identifier,
                                             EffectParametersContextPtrConst context) const;

    // Creators for the registry: a default-constructed T, or a T constructed with the
    // identifier it is registered under (classes that serve several identifiers).
    template <typename T>
    static Creator creator() {
        return [] { return std::static_pointer_cast<Effect>(std::make_shared<T>()); };
    }
    template <typename T>
    static Creator creatorWithIdentifier(std::string identifier) {
        return [identifier] { return std::static_pointer_cast<Effect>(std::make_shared<T>(identifier)); };
    }

    EffectFactory(const EffectFactory&) = delete;
    EffectFactory& operator=(const EffectFactory&) = delete;

private:
    EffectFactory();

    // A registered identifier whose class is not part of this build maps to an empty creator.
    std::map<std::string, Creator> registry;
};

}  // namespace vexa
