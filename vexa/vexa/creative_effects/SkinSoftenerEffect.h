#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vexa/core/PixelTypes.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Portrait retouching: weakens (or, with negative amounts, strengthens) three detail bands at
// scales that follow the portrait size, inside a soft mask around the picked skin colours.
// Colours are kept in 0..255 per channel.
class SkinSoftenerEffect : public DescribedEffect<SkinSoftenerEffect> {
public:
    class Implementation;

    SkinSoftenerEffect();
    ~SkinSoftenerEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();
    bool isNeedProcessing() const override;

    // The first included colour becomes the main colour (the three "Skin color" parameters,
    // clamped); the rest and the excluded colours replace the lists. An empty included list
    // keeps the main colour and clears the extra included colours.
    void setControlColors(const std::vector<PixelRGB<float>>& included, const std::vector<PixelRGB<float>>& excluded);
    // The main colour followed by the extra included colours set through setControlColors.
    std::vector<PixelRGB<float>> includedColors() const;
    const std::vector<PixelRGB<float>>& excludedColors() const;

    // Appends the colours of the "Additional colors" entries named `key` ("included_color" or
    // "excluded_color"); malformed entries are skipped with a diagnostic.
    void readOptionalColors(const std::string& key, std::vector<PixelRGB<float>>& colors) const;
    // Appends the colours of the settings array `key` ("included_colors" or "excluded_colors");
    // malformed elements are skipped with a diagnostic.
    void readSettingsColors(const std::string& key, std::vector<PixelRGB<float>>& colors) const;

private:
    std::unique_ptr<Implementation> impl;
};

}  // namespace vexa
