#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "../tone_effects/ToneTestSupport.h"

namespace colourtest {

using namespace tonetest;

// The colours as a picture one pixel high, in sRGB unless told otherwise.
inline ImageDataPtr row(const std::vector<PixelRGB<float>>& colours,
                        ImageDataColorProfileType type = ImageDataColorProfileType_sRGB) {
    auto img = std::make_shared<ImageData>(Size{int(colours.size()), 1}, type);
    std::copy(colours.begin(), colours.end(), img->data());
    return img;
}

// The same in the working colour space, where the colour-space-aware effects run.
inline ImageDataPtr workingRow(const std::vector<PixelRGB<float>>& colours) {
    return row(colours, ImageDataColorProfileType_KelvraRGB);
}

}  // namespace colourtest
