#pragma once

#include <memory>

#include <cstddef>
#include <cstdint>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>

typedef void* cmsHTRANSFORM;

namespace vexa {

// Channel layout of a buffer handed to a colour transform.
enum ImageDataType : int32_t {
    ImageDataType_RGBA = 0,  // fourth channel passed through
    ImageDataType_ARGB = 1,
    ImageDataType_RGB = 2,
    ImageDataType_BGR = 3,
};

// Sample type on one side of a transform.
enum cmsTransformType : int32_t {
    cmsTransformType_8U = 0,
    cmsTransformType_16U = 1,
    cmsTransformType_Float = 2,
};

// A Little CMS transform between two profiles given as bytes (perceptual intent, no flags);
// null, with a diagnostic when a profile does not open. The caller deletes it with
// cmsDeleteTransform. With float samples on either side, values outside [0, 1] carry through
// the built-in profiles unclipped, along the curves continued in closed form.
cmsHTRANSFORM createCmsTransform(const void* inProfile, size_t inSize, cmsTransformType inType,
                                 const void* outProfile, size_t outSize, cmsTransformType outType,
                                 ImageDataType layout);
// The same between two built-in profiles, float samples on both sides.
cmsHTRANSFORM createCmsTransform(ImageDataColorProfileType from, ImageDataColorProfileType to, ImageDataType layout);
// Float RGB transforms between the working space and sRGB, for per-pixel work in effects.
cmsHTRANSFORM createKelvraSRgbTransformFloat();
cmsHTRANSFORM createSRgbKelvraTransformFloat();

// Float buffers of width x height pixels of `layout` between two profiles given as bytes.
// src may equal dst. False, leaving dst untouched, for a null buffer or when no transform
// can be built.
bool colorTransformIpp(const void* src, void* dst, const void* inProfile, size_t inSize, const void* outProfile,
                       size_t outSize, ImageDataType layout, Size size);
// The same between two built-in profiles, by their matrices and curves in closed form, values
// outside [0, 1] kept; KelvraRGB to sRGB in RGB layout takes the fast path.
bool colorTransformIpp(const void* src, void* dst, ImageDataColorProfileType from, ImageDataColorProfileType to,
                       ImageDataType layout, Size size);
namespace color_detail {
// The road of the call above between two spaces with closed-form curves, over n pixels: the
// per-value steps in AVX2 lanes where the processor has them, or (`lanes` false) one value at a
// time, with the same bits. False, writing nothing, when a space has no closed form.
bool builtinShaperTransform(const float* src, float* dst, ImageDataColorProfileType from,
                            ImageDataColorProfileType to, ImageDataType layout, size_t n, bool lanes);
}  // namespace color_detail
// Float KelvraRGB to 8-bit or 16-bit sRGB, RGB layout: the only pair these support; any
// other returns false and writes nothing.
bool colorTransformIpp(const void* src, PixelRGB_8* dst, ImageDataColorProfileType from,
                       ImageDataColorProfileType to, ImageDataType layout, Size size);
bool colorTransformIpp(const void* src, PixelRGB_16* dst, ImageDataColorProfileType from,
                       ImageDataColorProfileType to, ImageDataType layout, Size size);

// A 16-bit three-channel file image with its own profile into float pixels of the output
// profile, scaled to 0..1.
bool colorTransformImageMagickToVexa(const void* src, void* dst, const void* inProfile, size_t inSize,
                                     const void* outProfile, size_t outSize, ImageDataType layout, Size size);

// The conversion of colorTransformImageMagickToVexa built once and applied to any number of
// pixel runs (a decoder's bands of rows): every pixel comes out as the whole-image call gives it.
class FileToFloatTransform {
public:
    // Null (reported) when no transform can be built between the profiles.
    static std::unique_ptr<FileToFloatTransform> make(const void* inProfile, size_t inSize, const void* outProfile,
                                                      size_t outSize, ImageDataType layout);
    // make()'s transform, kept for the last few pairs of profiles and layouts asked for (about
    // 200 KB each): building one costs Little CMS some 100 million instructions, which every
    // bracket of every merge paid again before.
    static std::shared_ptr<const FileToFloatTransform> shared(const void* inProfile, size_t inSize,
                                                              const void* outProfile, size_t outSize,
                                                              ImageDataType layout);
    ~FileToFloatTransform();
    FileToFloatTransform(const FileToFloatTransform&) = delete;
    FileToFloatTransform& operator=(const FileToFloatTransform&) = delete;

    // `pixels` pixels of the layout from src (16-bit samples) into dst (floats); threads share it.
    void apply(const uint16_t* src, float* dst, size_t pixels) const;

private:
    FileToFloatTransform(void* transform, size_t channels) : transform_(transform), channels_(channels) {}
    void* transform_;
    size_t channels_;
};

// 8-bit RGB under a matrix/TRC profile into floats under a matrix/TRC output profile (RGB
// layout), without Little CMS's 16-bit pipeline: the input curves tabulated at their 256 codes,
// the two colorant matrices joined, and the output curve's inverse sampled 1024 times an octave
// on the floats' own exponent and interpolated. It gives Little CMS's float transform between the
// same profiles (opened as createCmsTransform opens them) within float rounding, clamped to
// [0, 1] as the integer transforms are.
class EightBitToFloatTransform {
public:
    // Null (not reported) unless both profiles are RGB matrix/TRC profiles without tables for
    // the transform's intent and the output curves are in closed form (an exact inverse).
    static std::unique_ptr<EightBitToFloatTransform> make(const void* inProfile, size_t inSize,
                                                          const void* outProfile, size_t outSize);
    // make()'s transform, one for all callers with the same two profiles while any holds it: a
    // bracket's frames then share it (and, without AVX2, each thread's cache of converted
    // colours). The last few made stay held (about 340 KB each), so that the next merge finds its
    // tables built (and the threads' caches still filled).
    static std::shared_ptr<const EightBitToFloatTransform> shared(const void* inProfile, size_t inSize,
                                                                  const void* outProfile, size_t outSize);
    ~EightBitToFloatTransform();
    EightBitToFloatTransform(const EightBitToFloatTransform&) = delete;
    EightBitToFloatTransform& operator=(const EightBitToFloatTransform&) = delete;

    // `pixels` interleaved RGB pixels from src into dst; threads share it.
    void apply(const uint8_t* src, float* dst, size_t pixels) const;
    // The same on the calling thread alone (a row into a thread's own buffer): the same bits.
    // Without AVX2 the thread keeps a cache of the colours it converted; a caller converting rows
    // of several pictures in turn gives each its own `lane` (below kLanes; others share the last),
    // so that each picture's colours keep their own cache instead of evicting one another's.
    static constexpr unsigned kLanes = 8;
    void applyHere(const uint8_t* src, float* dst, size_t pixels, unsigned lane = 0) const;

private:
    struct Tables;
    explicit EightBitToFloatTransform(std::unique_ptr<Tables> tables);
    std::unique_ptr<Tables> tables_;
    uint64_t id_;  // names this transform in the threads' caches (an address may be reused)
};

// Float RGB pixels of a built-in colour space into the device values of a display's ICC profile,
// clipped to [0, 1] as the screen clips them. Between matrix/TRC profiles (the built-in ones and
// nearly every display profile) it gives Little CMS's float transform, then the clip, within 0.4
// of a display level, at the cost of the sRGB conversion: the input curves and the output
// curve's inverse are sampled from Little CMS once, the colorant matrices joined. A display
// profile with tables goes through Little CMS's 16-bit transform instead (inputs clamped first;
// up to four levels off in the deepest shadows).
class DisplayTransform {
public:
    // Null (reported) when no transform can be built into the profile. The last few pairs made
    // are kept, so that every render shown on one screen reuses one transform.
    static std::shared_ptr<const DisplayTransform> shared(ImageDataColorProfileType from, const void* displayProfile,
                                                          size_t size);
    ~DisplayTransform();
    DisplayTransform(const DisplayTransform&) = delete;
    DisplayTransform& operator=(const DisplayTransform&) = delete;

    // `pixels` pixels from src into dst (which may be src), on the calling thread; threads share it.
    void apply(const PixelRGB<float>* src, PixelRGB<float>* dst, size_t pixels) const;
    // Whether the sampled matrix/TRC road is taken.
    bool sampled() const { return shaper_ != nullptr; }

private:
    struct Shaper;
    DisplayTransform(void* transform, std::unique_ptr<Shaper> shaper);
    void* transform_;
    std::unique_ptr<Shaper> shaper_;
};

}  // namespace vexa
