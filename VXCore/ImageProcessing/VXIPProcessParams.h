#pragma once

#include <cstdint>

#include "Platform/Foundation/Geometry.h"

// What one render request asks for.
struct VXIPProcessParams {
    bool applyCrop = false;
    bool disableShowMask = false;
    bool disableHotPixels = false;
    bool disableColdPixels = false;
    // The library's own caches only; the framework's are unaffected.
    bool disableCache = false;
    bool obtainOriginalRoi = false;
    bool isAsync = true;
    // The completion runs on the processing queue instead of the main thread.
    bool runCallbackInBackground = false;
    bool clampResult = false;
    int64_t colorspace = 0;
    int64_t depth = 16;
    ns::Size fitSize;
    // In canvas pixels, relative to the crop when applyCrop is set.
    ns::Rect rect;

    static VXIPProcessParams defaultParams() { return {}; }
};
