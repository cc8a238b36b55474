#pragma once

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// What the render road asks of effects that other areas of the library build; an effect
// offers a hook by implementing it, and the render road leaves out what no effect offers.

// The lens correction's preview: the uncorrected picture it works on.
class LensBaseImageEffect {
public:
    virtual ~LensBaseImageEffect() = default;
    virtual void setBaseImage(ImageDataPtrConst image) = 0;
    virtual ImageDataPtrConst getBaseImage() const = 0;
};

// The clipped-pixel overlays drawn over a finished render.
class PixelOverlayEffect {
public:
    virtual ~PixelOverlayEffect() = default;
    virtual void setShowBlackOverlayPixels(bool) {}
    virtual void setShowHotPixels(bool) {}
    virtual void setShowColdPixels(bool) {}
};

}  // namespace vexa
