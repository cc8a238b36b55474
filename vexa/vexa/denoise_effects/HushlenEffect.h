#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The noise reduction of the denoise tool: a chain of the library's denoise effects run one
// after the other. Its one parameter "DullParameter" is the strength level of the chosen preset
// (0 to 10): level 0 leaves the picture as it is. The parameter's data, a list of (effect
// identifier, parameter values by name), names the chain; without a list the level alone sets
// "VEXADenoiseEffect" to 20 "Fine" per level (at most 100).
class HushlenEffect : public DescribedEffect<HushlenEffect> {
public:
    using Chain = std::vector<std::pair<std::string, std::map<std::string, float>>>;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();
    // Nothing to do at level 0.
    bool isNeedProcessing() const override;
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override;
    void setEffectContext(std::shared_ptr<EffectContext> context) override;

    // The effects the current level and data run, in order, with their values set.
    const std::vector<EffectPtr>& chain() const;

private:
    mutable std::vector<EffectPtr> chain_;
    mutable Chain chainMadeFor_;
    mutable int levelMadeFor_ = -1;
};

}  // namespace vexa
