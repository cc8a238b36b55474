#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

struct EffectDescription;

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

    // The description of the kind registered under identifier; null for a kind without one.
    const EffectDescription* description(const std::string& identifier) const;
    // Identifiers the catalogue registered more than once (each repeat once); the first
    // registration holds.
    const std::vector<std::string>& repeatedIdentifiers() const { return repeated; }

    // What each family of effects registers its classes through, from its one register
    // function, which the catalogue calls.
    class Registrar {
    public:
        explicit Registrar(EffectFactory& factory) : factory(factory) {}
        void add(const std::string& identifier, Creator make, const EffectDescription* description = nullptr);
        // A class with a description, under the description's identifier.
        template <typename T>
        void add() {
            add(T::description().identifier, creator<T>(), &T::description());
        }

    private:
        EffectFactory& factory;
    };

    EffectFactory(const EffectFactory&) = delete;
    EffectFactory& operator=(const EffectFactory&) = delete;

private:
    EffectFactory();

    // A registered identifier whose class is not part of this build maps to an empty creator.
    std::map<std::string, Creator> registry;
    std::map<std::string, const EffectDescription*> descriptions;
    std::vector<std::string> repeated;
};

}  // namespace vexa
