/*
 * Declares the effect that stands between a layer and its value-parking parameters. The layer
 * reaches it through the protocol, and the effect forwards the flag to its parameters.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VXCore/ImageProcessing/VXIPEffect.h"

// Found by dynamic_cast, so a layer can hold effects of other kinds and pass them over.
class VXIgnoreDisablingEffectProtocol {
public:
    virtual ~VXIgnoreDisablingEffectProtocol() = default;
    virtual bool ignoreDisabling() const = 0;
    virtual void setIgnoreDisabling(bool ignore) = 0;
};

// An effect of a layer that stays enabled in the library: disabling the layer parks the values
// of its parameters instead.
class VXIgnoreDisablingEffect : public VXIPEffect, public VXIgnoreDisablingEffectProtocol {
public:
    static std::shared_ptr<VXIgnoreDisablingEffect> initWithIdentifier(
        const std::string& identifier, const std::shared_ptr<vexa::Image>& originalImage = nullptr);
    static std::shared_ptr<VXIgnoreDisablingEffect> initWithCppEffect(const std::shared_ptr<vexa::Effect>& effect);

    ParameterClass parameterClass() const override;
    bool ignoreDisabling() const override { return ignoreDisabling_; }
    void setIgnoreDisabling(bool ignore) override;
    // Pushes the stored flag again; parameters that already have it return early.
    void validateParams();
    void enumerateParams(const std::function<void(const std::shared_ptr<VXIPParameter>&)>& block) const;

protected:
    friend class VXIPEffect;
    using VXIPEffect::VXIPEffect;

private:
    // Starts false, matching the parameters' own initial flag, so the first
    // setIgnoreDisabling(false) does nothing.
    bool ignoreDisabling_ = false;
};
