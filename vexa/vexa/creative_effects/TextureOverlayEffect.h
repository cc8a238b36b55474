#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

class Image;
class ImageComputeUnit;
class MaskComputeUnit;

// Lays a texture file over the picture: loaded once per path, fitted to the canvas (covering it
// or stretched, zoomed, mirrored, following the orientation and crop of the layer), rendered at
// the view by compute units and mixed in with a signed amount (positive blends towards the
// texture, negative subtracts it). The texture is placed once, centred; where it leaves the
// canvas uncovered the picture is unchanged. One object renders on one thread at a time.
class TextureOverlayEffect : public DescribedEffect<TextureOverlayEffect> {
public:
    static const EffectDescription& description();
    ~TextureOverlayEffect() override;

    bool processImage(EffectCallContext& ctx) override;

    const std::string& loadedTexturePath() const { return texturePath; }

private:
    std::string texturePath;
    std::shared_ptr<Image> textureImage;
    Size textureSize;
    std::shared_ptr<ImageComputeUnit> textureUnit;
    std::shared_ptr<MaskComputeUnit> coverageUnit;
};

}  // namespace vexa
