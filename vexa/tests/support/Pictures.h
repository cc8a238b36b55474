#pragma once

#include <memory>

#include <vexa/image/ImageData/ImageData.h>

namespace vxtest {

// A w x h picture whose red rises with x and green with y from 0 towards 1, blue held at `blue`.
inline vexa::ImageDataPtr rampImage(int w, int h, vexa::ImageDataColorProfileType profile, float blue) {
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, profile);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {float(x) / float(w), float(y) / float(h), blue};
    return img;
}

}  // namespace vxtest
