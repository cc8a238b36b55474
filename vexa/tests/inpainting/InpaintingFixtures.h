/*
 * Shared helpers for the inpainting tests: they build float pictures and masks, and start
 * vexa::inpaint_image with short argument lists. A typical test makes an input and an output of
 * the same size, marks the hole with rectMask, calls run, and compares pixels with inside and
 * truncated.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include <vexa/inpainting/ImageInpainting.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>

namespace inpainting_test {

using RGB = vexa::PixelRGB<float>;

inline vexa::ImageDataPtr makeImage(int w, int h, const std::function<RGB(int, int)>& colour) {
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = colour(x, y);
    return img;
}

inline vexa::ImageDataPtr filled(int w, int h, RGB value) {
    return std::make_shared<vexa::ImageData>(vexa::Size{w, h}, value, vexa::ImageDataColorProfileType_sRGB);
}

// 1 inside the rectangle, 0 elsewhere.
inline vexa::MaskImagePtr rectMask(int w, int h, vexa::Rect hole) {
    auto mask = std::make_shared<vexa::MaskImage>(vexa::Size{w, h}, 0.0f);
    for (int y = hole.y; y < hole.y + hole.height; ++y)
        for (int x = hole.x; x < hole.x + hole.width; ++x) mask->at(x, y) = 1.0f;
    return mask;
}

// The right and bottom edges are exclusive, so a rectangle at 10 with width 4 holds columns 10 to
// 13.
inline bool inside(vexa::Rect r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height; }

// What the write-back makes of a value the engines leave on a whole number of 1/255 steps.
inline float truncated(float v) { return std::trunc(v * 255.0f) * 0.003921569f; }

inline void noProgress(double, void*) {}

inline vexa::EImageInpaintStatus run(const vexa::ImageDataPtr& in, const vexa::ImageDataPtr& out,
                                     const vexa::MaskImagePtr& mask, int method, float quality,
                                     uint8_t* cancel = nullptr, vexa::inpaint_progress_f progress = noProgress,
                                     void* user = nullptr) {
    // The cast lets a test pass any number as the method, including ones it has no name for.
    return vexa::inpaint_image(in, out, mask, vexa::EImageInpaintMethod(method), quality, cancel, progress, nullptr,
                               user);
}

}  // namespace inpainting_test
