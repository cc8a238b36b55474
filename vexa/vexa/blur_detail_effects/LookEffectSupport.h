#pragma once

// Small pieces the blur and look effects share: the call's region, the sliders by name, the
// variant of the looks with several types, the early pass-through, the reduced working copy
// and the grown update region. Internal to the library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/Geometry.h>
#include <vexa/effects/Effect.h>
#include <vexa/effects/EffectContext.h>
#include <vexa/image/BaseImage/Image.h>

namespace vexa::look {

// The region the input shows in full-resolution picture pixels; an empty one stands for the
// whole input (a zero width would divide the scale by zero).
inline Rect callRegion(const EffectCallContext& ctx) {
    if (ctx.roi.width > 0 && ctx.roi.height > 0) return ctx.roi;
    return ctx.input ? ctx.input->rect() : Rect();
}

// Full-resolution size of the picture; the region's size without a source image.
inline Size pictureSize(const EffectCallContext& ctx) {
    if (ctx.image) return ctx.image->size();
    const Rect r = callRegion(ctx);
    return {r.width, r.height};
}

// Effect::Parameters::mapped bound to one list, for the looks that read many sliders of a list
// they do not own.
struct ParameterMapper {
    const std::vector<Parameter>& list;
    float operator()(const char* name, float atMin, float atMax, float atMid) const {
        return Effect::Parameters::mapped(list, name, atMin, atMax, atMid);
    }
};

// Hands the input on as the result, for an effect with nothing to do; true, for the caller to
// return.
inline bool passThrough(const ImageDataPtrConst& input, ImageDataPtr& output) {
    input->copyTo(output);
    return true;
}

// The look index of a type slider: value / 10 rounded half away from zero.
inline int variantIndex(float value) {
    const float v = std::round(value * 0.1f);
    return std::isfinite(v) && std::fabs(v) < 1e6f ? int(v) : -1;
}

// The variant the type slider `typeName` picks among `count`; -1 after reporting `message`
// under the effect's pinned signature when there is no such variant.
inline int pickVariant(const std::vector<Parameter>& parameters, const char* typeName, size_t count,
                       std::string_view signature, std::string_view message) {
    const Parameter* type = Effect::Parameters::get(parameters, typeName);
    const int index = variantIndex(type ? type->value : 0.0f);
    if (index >= 0 && index < int(count)) return index;
    writeDiagnosticAs(signature, message);
    return -1;
}

// The scale of the working copy: with a reference picture the copy is at most 512 pixels on
// its long side but never below 0.4 of the input; without one, the input itself.
inline float workingScale(Size input, bool hasReference) {
    if (!hasReference) return 1.0f;
    const float L = float(std::max(input.width, input.height));
    if (!(L > 0.0f)) return 1.0f;
    return std::clamp(std::min(L, 512.0f) / L, 0.4f, 1.0f);
}

// The working copy's size at that scale; a side that would vanish takes the full-size road.
inline Size workingSize(Size input, float s) {
    const Size reduced{int(s * float(input.width)), int(s * float(input.height))};
    return reduced.width > 0 && reduced.height > 0 ? reduced : input;
}

// rect grown by margin on every side and clipped to the working image; nothing left gives
// the all-zero rectangle.
inline Rect grownRegion(const Rect& rect, int64_t margin, Size work) {
    const int64_t x0 = std::max<int64_t>(int64_t(rect.x) - margin, 0);
    const int64_t y0 = std::max<int64_t>(int64_t(rect.y) - margin, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width + margin, work.width);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height + margin, work.height);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return {0, 0, 0, 0};
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

// A float margin truncated into a range that cannot overflow the rectangle arithmetic.
inline int64_t marginOf(double m) {
    if (!(m > 0.0)) return 0;
    return m < 1e9 ? int64_t(m) : int64_t(1e9);
}

}  // namespace vexa::look
