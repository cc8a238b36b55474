/*
 * Blends a top picture over a base, weighting each RGB float pixel by opacity times an optional
 * mask value. blendTwoImageData either copies the top or hands over to blendImages, which checks
 * its arguments and goes on to blendModeNormal or blendLoop. Both turn the rectangle into a
 * Coverage and let run drive one per-pixel operation over it. Modes up to Subtract work channel by
 * channel through ChannelOp, while Luminosity, Hue and Color build a whole colour first and go
 * through ColourOp. No state is kept between calls, and the operations read their inputs before
 * writing, so the output may be one of them.
 */
#include <vexa/layers/BlendModes.h>

#include <algorithm>
#include <cmath>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/HueSector.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

using Px = PixelRGB<float>;

float fNormal(float a, float) { return a; }
float fMultiply(float a, float b) { return a * b; }
// The zero test avoids dividing by a black top. With a = 0.5 and b = 0.75 the result is -0.25 /
// 0.5 + 1 = 0.5; with b = 0.25 the sum is -0.5, which the max raises to 0.
float fColorBurn(float a, float b) { return a == 0.0f ? 0.0f : std::max(0.0f, (b - 1.0f) / a + 1.0f); }
float fScreen(float a, float b) { return (a + b) - a * b; }
// The base value picks the branch: a doubled product below 0.5, a screen from there on. Both give
// a at b = 0.5, so there is no jump. For a = 0.6, b = 0.25 gives 0.3 and b = 0.75 gives 2 * 0.25 *
// -0.4 + 1 = 0.8.
float fOverlay(float a, float b) { return b < 0.5f ? a * (2.0f * b) : 2.0f * (1.0f - b) * (a - 1.0f) + 1.0f; }
// Moves the base towards b * b under a dark top and towards its square root under a light one. At
// a = 0.5 both forms reduce to b, so a mid-grey top leaves the base as it is.
float fSoftLight(float a, float b) {
    if (a < 0.5f) return 2.0f * a * b + (1.0f - 2.0f * a) * b * b;
    return 2.0f * b * (1.0f - a) + (2.0f * a - 1.0f) * (b == 0.0f ? 0.0f : std::sqrt(b));
}
float fDarken(float a, float b) { return std::min(a, b); }
// The two formulas of fOverlay, but chosen by the top value: the result is that of fOverlay with
// its arguments swapped.
float fHardLight(float a, float b) { return a < 0.5f ? a * (2.0f * b) : 2.0f * (1.0f - b) * (a - 1.0f) + 1.0f; }
float fLighten(float a, float b) { return std::max(a, b); }
float fDifference(float a, float b) { return std::abs(a - b); }
// Takes the top away from the base, not the other way round; 0.5 taken from 0.25 stops at 0.
float fSubtract(float a, float b) { return std::max(0.0f, b - a); }

// Indexed directly by the mode value, so the order must follow BlendModeType from Normal (0) to
// Subtract (10).
constexpr BlendChannelFunction kChannelFunctions[] = {fNormal,    fMultiply, fColorBurn, fScreen,
                                                      fOverlay,   fSoftLight, fDarken,   fHardLight,
                                                      fLighten,   fDifference, fSubtract};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

Px clamped(const Px& p) { return {clamp01(p.r), clamp01(p.g), clamp01(p.b)}; }

// The new pixel is complete before it is assigned, which lets out be the same object as base.
void mix(const Px& base, const Px& colour, Px& out, float opacity) {
    const float keep = 1.0f - opacity;
    out = {base.r * keep + colour.r * opacity, base.g * keep + colour.g * opacity, base.b * keep + colour.b * opacity};
}

// The colour with the top's hue and the base's saturation and value.
Px hueColour(const Px& top, const Px& base) {
    const Px t = clamped(top);
    float M, m;
    const float h = hueSector(t.r, t.g, t.b, M, m);
    // A top whose channels lie closer than 0.0001 is grey and has no usable hue. The factor 0 then
    // removes the saturation, so the result is a grey instead of an arbitrary tint.
    const float k = M - m < 0.0001f ? 0.0f : 1.0f;
    const Px c = clamped(base);
    const float V = std::max({c.r, c.g, c.b});
    const float chroma = V - std::min({c.r, c.g, c.b});
    // The chroma test also covers a black base, where V is 0 and must not divide. A base of (0.8,
    // 0.4, 0.4) has V = 0.8 and chroma 0.4, hence S = 0.5.
    const float S = (chroma > 0.0f ? chroma / V : 0.0f) * k;
    if (S <= 0.0f) return {V, V, V};
    return sectorColour(h, S, V);
}

// Luminosity keeps the base's a* b* under the top's L*; Color the other way round.
Px labColour(const Px& top, const Px& base, bool lightnessFromTop) {
    // Both pixels are clamped before conversion, so values outside [0, 1] affect the result only
    // through the later mix with the unclamped base.
    const Px t = clamped(top), c = clamped(base);
    float tl, ta, tb, bl, ba, bb;
    Rgb2Lab(&tl, &ta, &tb, t.r, t.g, t.b);
    Rgb2Lab(&bl, &ba, &bb, c.r, c.g, c.b);
    Px out;
    if (lightnessFromTop)
        Lab2Rgb(&out.r, &out.g, &out.b, tl, ba, bb);
    else
        Lab2Rgb(&out.r, &out.g, &out.b, bl, ta, tb);
    return out;
}

// The pixels a call covers: all `count`, or the rows of `rect` clipped to `size`.
struct Coverage {
    bool whole = true;
    Rect rect;
    // Pixels per image row, needed to turn a row number into a buffer index; not used when whole
    // is true.
    int stride = 0;
};

// Turns a caller's rectangle into a Coverage, or reports and returns false when the image would
// need more pixels than the buffers hold. The default argument is evaluated at the call, so the
// diagnostic names the calling function's location.
bool coverageFor(size_t count, Rect rect, Size size, Coverage& coverage,
                 const std::source_location& where = std::source_location::current()) {
    if (rect.isEmpty() || size.isEmpty()) {
        coverage = {};
        return true;
    }
    // The product is formed in 64 bits, because two large int sides would overflow an int before
    // the comparison.
    if (size.width < 0 || size.height < 0 || uint64_t(size.width) * uint64_t(size.height) > count) {
        writeDiagnosticf(where, "image size %dx%d needs more than the %zu pixels given", size.width, size.height,
                         count);
        return false;
    }
    // The edges are computed in 64 bits so that x + width cannot overflow. In a 100x50 image the
    // rectangle {-10, 5, 30, 10} gets the edges 0 and 20 across and becomes {0, 5, 20, 10}.
    const int64_t x0 = std::max<int64_t>(rect.x, 0), y0 = std::max<int64_t>(rect.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, size.width);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, size.height);
    coverage.whole = false;
    coverage.stride = size.width;
    // A rectangle wholly outside the image becomes the zero rectangle with whole still false,
    // which means no pixels; the zero rectangle passed in by a caller means all of them.
    coverage.rect = (x1 > x0 && y1 > y0) ? Rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)} : Rect{0, 0, 0, 0};
    return true;
}

// Op(top, base, out, weight) is the pixel; the mode is fixed before the loop starts.
template <typename Op>
void blendRange(const Px* top, const Px* base, Px* out, const float* mask, float opacity, size_t begin, size_t end,
                Op op) {
    // The mask is tested once per range instead of once per pixel. Mask values are used as given,
    // so a value above 1 pushes the weight past the opacity.
    if (mask) {
        for (size_t i = begin; i < end; ++i) op(top[i], base[i], out[i], opacity * mask[i]);
    } else {
        for (size_t i = begin; i < end; ++i) op(top[i], base[i], out[i], opacity);
    }
}

// Covers the whole buffer as flat index ranges, or the clipped rectangle row by row. Every buffer
// is addressed with the same index, so top, base, out and mask must share one layout.
template <typename Op>
void run(const Px* top, const Px* base, Px* out, const float* mask, float opacity, size_t count,
         const Coverage& c, Op op) {
    if (c.whole) {
        forEachRun(0, count, [&](size_t first, size_t last) { blendRange(top, base, out, mask, opacity, first, last, op); });
        return;
    }
    forEachRowOf(c.rect, [&](int y) {
        // With a stride of 100, row 5 of a rectangle starting at x = 20 begins at index 520.
        const size_t begin = size_t(y) * size_t(c.stride) + size_t(c.rect.x);
        blendRange(top, base, out, mask, opacity, begin, begin + size_t(c.rect.width), op);
    });
}

// The channel function is a template argument, so each mode gets its own loop body with a call
// target known at compile time.
template <BlendChannelFunction F>
struct ChannelOp {
    void operator()(const Px& t, const Px& b, Px& o, float w) const {
        const float keep = 1.0f - w;
        // All three channels go into locals first, since o may be the same pixel as t or b.
        const float r = b.r * keep + F(t.r, b.r) * w;
        const float g = b.g * keep + F(t.g, b.g) * w;
        const float bl = b.b * keep + F(t.b, b.b) * w;
        o = {r, g, bl};
    }
};

template <typename Colour>
struct ColourOp {
    Colour colour;
    void operator()(const Px& t, const Px& b, Px& o, float w) const {
        const Px base = b;  // o may alias b
        mix(base, colour(t, base), o, w);
    }
};

// The three colour functions share one pointer type, so they also share one ColourOp type and
// differ only in the stored pointer.
auto colourOp(Px (*f)(const Px&, const Px&)) { return ColourOp<decltype(f)>{f}; }

Px luminosityColour(const Px& t, const Px& b) { return labColour(t, b, true); }
Px colorColour(const Px& t, const Px& b) { return labColour(t, b, false); }

}  // namespace

BlendChannelFunction blendChannelFunction(BlendModeType mode) {
    // Luminosity, Hue and Color need all three channels at once and therefore have no entry in the
    // table.
    if (mode < 0 || mode > BlendModeType_Subtract) return nullptr;
    return kChannelFunctions[mode];
}

void blendPix(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out, float opacity,
              BlendChannelFunction f) {
    const float keep = 1.0f - opacity;
    // Local copies keep both inputs intact should out refer to one of them.
    const Px t = top, b = base;
    out = {b.r * keep + f(t.r, b.r) * opacity, b.g * keep + f(t.g, b.g) * opacity, b.b * keep + f(t.b, b.b) * opacity};
}

void blendPixLuminosity(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out, float opacity,
                        BlendChannelFunction) {
    const Px b = base;
    mix(b, labColour(top, b, true), out, opacity);
}

void blendPixHue(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out, float opacity,
                 BlendChannelFunction) {
    const Px b = base;
    mix(b, hueColour(top, b), out, opacity);
}

void blendPixColor(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out, float opacity,
                   BlendChannelFunction) {
    const Px b = base;
    mix(b, labColour(top, b, false), out, opacity);
}

bool blendModeNormal(const PixelRGB<float>* top, const PixelRGB<float>* base, PixelRGB<float>* out,
                     const float* mask, float opacity, size_t count, Rect rect, Size size) {
    Coverage c;
    if (!coverageFor(count, rect, size, c)) return false;
    run(top, base, out, mask, opacity, count, c, [](const Px& t, const Px& b, Px& o, float w) {
        // Written as a step from the base, so a weight of 0 gives back a finite base value
        // exactly.
        o = {(t.r - b.r) * w + b.r, (t.g - b.g) * w + b.g, (t.b - b.b) * w + b.b};
    });
    return true;
}

template <typename T>
bool blendLoop(const T* top, const T* base, T* out, const float* mask, float opacity, BlendModeType mode,
               size_t count, Rect rect, Size size) {
    static_assert(std::is_same_v<T, Px>, "blend loops work on RGB float pixels");
    // Refusing unknown modes here means the switch below needs no default and out is not touched.
    if (!isValidBlendMode(mode)) {
        writeDiagnostic("Not implemented blending mode!");
        return false;
    }
    Coverage c;
    if (!coverageFor(count, rect, size, c)) return false;
    // The mode is resolved once, outside the pixel loop; each case passes run a different
    // operation.
    switch (mode) {
    case BlendModeType_Normal: run(top, base, out, mask, opacity, count, c, ChannelOp<fNormal>{}); break;
    case BlendModeType_Multiply: run(top, base, out, mask, opacity, count, c, ChannelOp<fMultiply>{}); break;
    case BlendModeType_ColorBurn: run(top, base, out, mask, opacity, count, c, ChannelOp<fColorBurn>{}); break;
    case BlendModeType_Screen: run(top, base, out, mask, opacity, count, c, ChannelOp<fScreen>{}); break;
    case BlendModeType_Overlay: run(top, base, out, mask, opacity, count, c, ChannelOp<fOverlay>{}); break;
    case BlendModeType_SoftLight: run(top, base, out, mask, opacity, count, c, ChannelOp<fSoftLight>{}); break;
    case BlendModeType_Darken: run(top, base, out, mask, opacity, count, c, ChannelOp<fDarken>{}); break;
    case BlendModeType_HardLight: run(top, base, out, mask, opacity, count, c, ChannelOp<fHardLight>{}); break;
    case BlendModeType_Lighten: run(top, base, out, mask, opacity, count, c, ChannelOp<fLighten>{}); break;
    case BlendModeType_Difference: run(top, base, out, mask, opacity, count, c, ChannelOp<fDifference>{}); break;
    case BlendModeType_Subtract: run(top, base, out, mask, opacity, count, c, ChannelOp<fSubtract>{}); break;
    case BlendModeType_Luminosity: run(top, base, out, mask, opacity, count, c, colourOp(luminosityColour)); break;
    case BlendModeType_Hue: run(top, base, out, mask, opacity, count, c, colourOp(hueColour)); break;
    case BlendModeType_Color: run(top, base, out, mask, opacity, count, c, colourOp(colorColour)); break;
    }
    return true;
}

template bool blendLoop<PixelRGB<float>>(const PixelRGB<float>*, const PixelRGB<float>*, PixelRGB<float>*,
                                         const float*, float, BlendModeType, size_t, Rect, Size);

bool blendImages(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                 std::shared_ptr<const _ImageData<Pixel_F>> mask, float opacity, BlendModeType mode, Rect rect) {
    if (!top || !base) {
        writeDiagnostic("Top or base image is missing");
        return false;
    }
    if (!top->isSameType(*base)) {
        writeDiagnostic("Images have different types");
        return false;
    }
    // The mask is read with the top's pixel index, so a different size would pair it with the
    // wrong pixels.
    if (mask && mask->size() != top->size()) {
        writeDiagnostic("Mask has wrong size!");
        return false;
    }
    if (!isValidBlendMode(mode)) {
        // Checked before the result is touched, so a refused call leaves it as it was.
        writeDiagnostic("Not implemented blending mode!");
        return false;
    }
    // A newly made result starts as the top, so with a rectangle the pixels outside it are the
    // top's and not the base's.
    if (!result) {
        result = top->copy(Rect());
        if (!result) return false;
    } else if (!result->isSameType(*base)) {
        writeDiagnostic("Result Image has wrong type");
        return false;
    }
    const size_t count = size_t(top->area());
    const float* plane = mask ? mask->data() : nullptr;
    if (mode == BlendModeType_Normal)
        return blendModeNormal(top->data(), base->data(), result->data(), plane, opacity, count, rect, top->size());
    return blendLoop(top->data(), base->data(), result->data(), plane, opacity, mode, count, rect, top->size());
}

bool blendTwoImageData(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result, float opacity,
                       BlendModeType mode, std::shared_ptr<const _ImageData<Pixel_F>> mask, Rect rect) {
    // Only an opacity of exactly 1 qualifies. Without a rectangle the base is not looked at, so it
    // may be null here, unlike in blendImages.
    if (opacity == 1.0f && mode == BlendModeType_Normal && !mask && top) {
        // Only the rectangle, so that an existing result keeps its pixels outside it.
        if (!rect.isEmpty() && result && base && result->isSameType(*base) && result->isSameType(*top)) {
            Coverage c;
            // Count and size both come from top; the call serves to clip the rectangle before the
            // partial copy.
            coverageFor(size_t(top->area()), rect, top->size(), c);
            if (c.rect.width > 0 && c.rect.height > 0) top->copyPartTo(result, c.rect);
            return true;
        }
        // Also reached when a rectangle is given but result is empty or of another type: the whole
        // top is then copied.
        top->copyTo(result, Rect());
        return bool(result);
    }
    return blendImages(std::move(top), std::move(base), result, std::move(mask), opacity, mode, rect);
}

}  // namespace vexa
