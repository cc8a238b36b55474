#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Neutralises a colour cast of the whole picture by one of three methods: an overlay of the
// colour opposite to the average colour, black, grey and white points set by per-channel
// curves, or an overlay of the colour opposite to a cast of a chosen hue. Statistics come from
// the reference picture when there is one.
class RemoveColorCastEffect : public DescribedEffect<RemoveColorCastEffect> {
public:
    using Method = std::function<bool(RemoveColorCastEffect&, const ImageDataPtrConst&, const ImageDataPtr&,
                                      const ImageDataPtrConst&, const Rect&, const std::shared_ptr<Image>&)>;
    // By "RemovalMethod" / 10, rounded: average overlay, curves, chosen-hue overlay.
    static const std::vector<Method> workingFunctions;

    static const EffectDescription& description();

    // False, with a diagnostic, for a method number outside the table.
    bool processImage(EffectCallContext& ctx) override;

    bool RemoveColorCastType1(const ImageDataPtrConst& input, const ImageDataPtr& output,
                              const ImageDataPtrConst& reference, const Rect& rect, const std::shared_ptr<Image>& source);
    bool RemoveColorCastType2(const ImageDataPtrConst& input, const ImageDataPtr& output,
                              const ImageDataPtrConst& reference, const Rect& rect, const std::shared_ptr<Image>& source);
    bool RemoveColorCastType3(const ImageDataPtrConst& input, const ImageDataPtr& output,
                              const ImageDataPtrConst& reference, const Rect& rect, const std::shared_ptr<Image>& source);

private:
    float amount() const;
};

}  // namespace vexa
