#pragma once

#include "Platform/Foundation/Geometry.h"

// One render request of the canvas: the region of the cropped image to render (image pixels),
// the pixel size to render it at, and how far the wanted size exceeded the region's own pixels
// when it was capped ((1, 1) when it was not).
struct VXUpdatePreviewRequestParameters {
    ns::Rect roi;
    ns::Size size;
    ns::Point sizeScale{1.0, 1.0};

    // The same region and size, each component within 0.001.
    bool matches(const ns::Rect& rect, ns::Size fitSize) const;
};
