#pragma once

#include <algorithm>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa::brushpixels {

// Rectangle helpers of the brush engine, where the empty rectangle means nothing (unlike the
// buffers' own, where it means the whole image). Both buffers must have one size; the
// rectangle is clipped to it.
template <typename T>
void copyRect(_ImageData<T>& dst, const _ImageData<T>& src, Rect rect) {
    if (dst.size() != src.size()) return;
    rect = rect.clipped(dst.size());
    if (rect.isEmpty()) return;
    for (int y = rect.y; y < rect.bottom(); ++y) std::copy_n(src.row(y) + rect.x, rect.width, dst.row(y) + rect.x);
}

template <typename T>
void fillRect(_ImageData<T>& dst, const T& value, Rect rect) {
    rect = rect.clipped(dst.size());
    if (rect.isEmpty()) return;
    for (int y = rect.y; y < rect.bottom(); ++y) std::fill_n(dst.row(y) + rect.x, rect.width, value);
}

}  // namespace vexa::brushpixels
