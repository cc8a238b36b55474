/*
 * Small helpers give the brush tests a ready brush context, a transform that shows a whole canvas,
 * and checks on float masks and captured text. mainContext builds the masks an operation reads and
 * writes, and the mask helpers scan the raw values as one run of area() floats. The min and max
 * helpers need at least one pixel, as they dereference the iterator they find.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/Capture.h"

#include <vexa/brush/BaseBrushContext.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/image/model/ImageTransformSettings.h>

namespace brushtest {

using namespace vexa;

// Standard error of any thread, while `f` runs.
using vxtest::stderrOf;

// Counts matches that do not overlap: "aa" occurs once in "aaa". `part` must not be empty, or the
// search would stay at the same position.
inline int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The whole canvas shown at `output`.
inline ImageTransformSettings canvasAt(Size canvas, Size output) {
    ImageTransformSettings s;
    s.size = canvas;
    s.roi = {0, 0, float(canvas.width), float(canvas.height)};
    s.finalSize = output;
    return s;
}

// A main context with the three masks at canvas size.
inline std::shared_ptr<BaseBrushContext> mainContext(Size canvas, float snapshot = 0.0f) {
    auto c = std::make_shared<BaseBrushContext>();
    c->canvasSize = canvas;
    c->resultMask = std::make_shared<MaskImage>(canvas, snapshot);
    c->snapshotMask = std::make_shared<MaskImage>(canvas, snapshot);
    c->coverageMask = std::make_shared<MaskImage>(canvas, 0.0f);
    c->updateListener = [](Rect) {};
    return c;
}

inline float maxOf(const ImageDataF& m) { return *std::max_element(m.data(), m.data() + m.area()); }
inline float minOf(const ImageDataF& m) { return *std::min_element(m.data(), m.data() + m.area()); }

inline bool allFinite(const ImageDataF& m) {
    return std::all_of(m.data(), m.data() + m.area(), [](float v) { return std::isfinite(v); });
}

// The sizes are compared first, so std::equal does not read past b. Equality is exact, and a NaN
// makes two masks differ.
inline bool sameValues(const ImageDataF& a, const ImageDataF& b) {
    return a.size() == b.size() && std::equal(a.data(), a.data() + a.area(), b.data());
}

}  // namespace brushtest
