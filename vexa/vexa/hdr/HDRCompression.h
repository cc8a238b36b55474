#pragma once

#include <cstddef>

#include <vexa/core/PixelTypes.h>

namespace vexa {

struct FusionStretch;

// Strengthens local detail in place: an edge-preserving base/detail split of the luminance,
// with the detail raised where the edge mask says there is texture. Works in strips of at
// most 512 rows with context above and below, so memory stays bounded. With `unstretched` the
// pixels are a fusion's before its stretch, which each pixel takes as it is first read: the
// result is that of the stretched pixels.
void applyDetails(PixelRGB<float>* pixels, int w, int h, const FusionStretch* unstretched = nullptr);

// One strip of applyDetails: `in` is clipped to [0, 1] on the way.
void _applyDetails(PixelRGB<float>* in, PixelRGB<float>* out, int w, int h, float sigma, float unused = 0.0f);

// Local tone compression in place: seven passes lift dark regions by a gain of their smoothed
// luminance; with a weight map (a merge of brackets) what they leave above white is brought
// under it by a shoulder up to the picture's brightest pixel (each pixel scaled whole, so it
// keeps its hue) and highlight colour is taken back toward the brightest bracket; then
// medium-scale detail is boosted, and with a weight map a pixel the boost takes near white is
// rolled off toward it, again scaled whole. `radius` in percent, `weightFactor` for the
// weight map's pull on the highlight threshold, `sizeScale` = width / 1024 for the driver. With
// `middle` (the middle bracket, w x h) each pixel last moves a quarter of the way toward itself
// times that bracket's largest channel, so the highlights follow the middle bracket.
void HDRCompressionEffect(PixelRGB<float>* pixels, const float* weights, int w, int h, float radius, float weightFactor,
                          float sizeScale, const PixelRGB<float>* middle = nullptr);

// applyDetails then HDRCompressionEffect, with the bits of the two in turn: the compression's
// first luminance is taken from each row as the details leave it.
void applyDetailsAndCompression(PixelRGB<float>* pixels, const float* weights, int w, int h,
                                const FusionStretch* unstretched, float radius, float weightFactor, float sizeScale,
                                const PixelRGB<float>* middle = nullptr);

// The middle bracket for applyDetailsAndCompression, made a row at a time as its last step
// reaches each row rather than held whole beside the fused picture all along: begin() is called
// once, before that step, when the compression's own planes are gone; row() once for each row,
// from parallel tasks, answering the row's w pixels.
class MiddleRows {
public:
    virtual ~MiddleRows() = default;
    virtual void begin() = 0;
    virtual const PixelRGB<float>* row(int y) = 0;
};

// applyDetailsAndCompression with the middle bracket's rows from `middle`: the same bits as with
// the whole bracket.
void applyDetailsAndCompression(PixelRGB<float>* pixels, const float* weights, int w, int h,
                                const FusionStretch* unstretched, float radius, float weightFactor, float sizeScale,
                                MiddleRows& middle);

// Guided-filter radius of compression pass `pass` (0 to 6): it grows from the first pass to
// the seventh, and the radius setting moves both ends.
float HDRCompressionPassRadius(float radius, float sizeScale, int pass);

// One of the seven passes on n pixels, carried as their luminance L and colour spread K (the
// length of the colour's difference from grey): each whose smoothed luminance Ls is above
// FLT_MIN moves to its luminance raised by the gain of Ls, its spread scaled as
// rescaleToLuminance scales the colour. Before the last pass L and K take the moved values; on
// the last (`last` given) those pixels, as the details left them, take the moved luminance and
// spread in their own colour. `wide` false takes the one-pixel loop instead of the lanes, for
// comparing the two.
void compressionPass(float* L, float* K, const float* Ls, size_t n, PixelRGB<float>* last = nullptr, bool wide = true);

// The highlights' move of n pixels toward the brightest bracket's luminance (`weights`) as far
// as `pulls`, in HSV with the saturation eased; four at a time where the lanes allow, with the
// one-pixel form's values.
void moveTowardBrightest(PixelRGB<float>* pixels, const float* weights, const float* pulls, size_t n);

// The pixel moved to luminance d, its colour differences scaled with the luminance ratio
// (each side capped at 0.85) and held back for saturated colours that would brighten.
PixelRGB<float> rescaleToLuminance(float r, float g, float b, float d);

}  // namespace vexa
