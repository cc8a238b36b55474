#pragma once

#include <memory>

#include <vexa/inpainting/MaskedImage.h>

// In-place conversion of a masked image's r, g, b (0..255) to CIE L*a*b* and back, with a and
// b offset by 100 so that they stay positive. Neither engine uses it.
class ColorConvertor {
public:
    explicit ColorConvertor(std::shared_ptr<MaskedImage> image) : image_(std::move(image)) {}
    void RGB_to_CIELab();
    void CIELab_to_RGB();

private:
    std::shared_ptr<MaskedImage> image_;
};
