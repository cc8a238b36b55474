#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// One float a pixel, 0 not selected, 1 fully selected. A plain single-channel buffer (every
// mask carries colour-profile type 7) with the mask operations on top; copies are deep.
class MaskImage : public _ImageData<float> {
public:
    MaskImage(Size size, float value);
    MaskImage(const float* values, Size size);
    MaskImage(const MaskImage& other) = default;

    void setFillWith(float value);
    void setFilled() { setFillWith(1.0f); }
    void setEmpty();
    void invert();
    // Saturated sum min(max(this + other, 0), 1); masks of different sizes are refused.
    void unionWithMask(const MaskImage& other);
    int64_t zeroPixelsCount() const;
    // The empty size picks the default thumbnail size.
    std::shared_ptr<MaskImage> thumbnail(Size size = Size()) const;
};

using MaskImagePtr = std::shared_ptr<MaskImage>;
using MaskImagePtrConst = std::shared_ptr<const MaskImage>;

// `bytes` becomes width × height values quantised to 0..255 (value × 255, truncated). Values
// outside [0, 1] are clamped first (NaN counts as 0) so that a stored mask never wraps round.
void discretizeMask(const MaskImage& mask, std::vector<unsigned char>& bytes);

}  // namespace vexa
