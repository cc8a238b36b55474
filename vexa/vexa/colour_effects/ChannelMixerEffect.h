#pragma once

#include <memory>
#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Each output channel a weighted sum of the three input channels plus a constant, mixed on the
// sRGB form of each colour and clamped there, baked into a table.
class ChannelMixerEffect : public DescribedEffect<ChannelMixerEffect> {
public:
    ChannelMixerEffect();
    ~ChannelMixerEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    // The mixing of one working-space colour for a matrix of 12 mapped values, row by row.
    PixelRGB<float> mixColour(const float* matrix, const PixelRGB<float>& c) const;

    size_t tableRefills() const { return table.refillCount(); }

private:
    // Both are used from the refill's workers at once: float transforms keep no per-call cache.
    void* toSRgbTransform = nullptr;
    void* fromSRgbTransform = nullptr;
    BakedColourTable table{33, 12};
};

}  // namespace vexa
