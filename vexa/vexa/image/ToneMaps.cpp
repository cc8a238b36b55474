/*
 * Derives per-pixel gain maps, luminance masks, highlight excess and white-balance values from
 * float images. Missing inputs are reported through the diagnostics and end in a null, false or
 * untouched result, not an exception. The gain maps share one formula, gain(), and pair pixels by
 * index after pairable() has checked the buffers. White-balance picking on an image with a camera
 * profile runs through a development function that other code installs with
 * registerRawPixelDevelop; one mutex guards that slot.
 */
#include <vexa/image/ToneMaps.h>

#include <mutex>

#include <algorithm>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/WhiteBalance.h>

namespace vexa {

namespace {

std::mutex& rawPixelDevelopLock() {
    static std::mutex lock;
    return lock;
}
// Empty until something is registered. Being a function-local static, it is constructed on first
// use, so it can be reached during static initialisation elsewhere. Touch it only while holding
// rawPixelDevelopLock().
RawPixelDevelop& rawPixelDevelop() {
    static RawPixelDevelop develop;
    return develop;
}


constexpr float kGainEpsilon = 0.00015259022f;  // 10 / 65535

// The factor that takes a to b. Negative inputs count as 0, and the epsilon on both sides makes
// two blacks give 1 instead of 0 / 0. It also bounds the result: a of 0 and b of 1 give about
// 6554.
inline float gain(float a, float b) { return (std::max(b, 0.0f) + kGainEpsilon) / (std::max(a, 0.0f) + kGainEpsilon); }

// False, reported under the caller, when an input the operation needs is missing.
bool present(bool given, const std::source_location& where = std::source_location::current()) {
    if (!given) writeDiagnostic("Missing image", where);
    return given;
}

// Compares pixel counts, not shapes, because the loops walk both buffers by index over a's size. A
// larger b is accepted and its extra pixels are left alone.
template <typename A, typename B>
bool pairable(const A& a, const B& b, const std::source_location& where = std::source_location::current()) {
    if (!a || !b) {
        writeDiagnostic("Missing image", where);
        return false;
    }
    if (b->area() < a->area()) {
        writeDiagnosticf(where, "second image has %lld pixels, fewer than the first's %lld",
                         (long long)b->area(), (long long)a->area());
        return false;
    }
    return true;
}

}  // namespace

ImageDataPtr clipHighlights(const ImageDataPtr& image, float level) {
    if (!present(bool(image))) return nullptr;
    // Refused here as in unclipHighlights, so the two accept the same levels.
    if (level == 0.0f) {
        writeDiagnostic("level 0 cannot be undone");
        return nullptr;
    }
    auto excess = std::make_shared<ImageData>(image->size(), image->colorProfileType());
    legacy::LGFX_ClipHighlights(image->data(), excess->data(), image->width(), image->height(), level);
    return excess;
}

void unclipHighlights(const ImageDataPtr& image, const ImageDataPtrConst& excess, float level) {
    if (!present(image && excess)) return;
    // The kernel gets one width and height for both buffers, so they must match exactly.
    if (excess->size() != image->size()) {
        writeDiagnosticf(std::source_location::current(), "excess is %dx%d, the image %dx%d", excess->width(),
                         excess->height(), image->width(), image->height());
        return;
    }
    if (level == 0.0f) {
        writeDiagnostic("level 0 cannot be undone");
        return;
    }
    // The kernel only reads the excess.
    legacy::LGFX_UnclipHighlights(image->data(), const_cast<PixelRGB<float>*>(excess->data()), image->width(),
                                  image->height(), level);
}

// On a missing image or metadata both outputs keep the caller's values, so set them beforehand.
void getDefaultTemperatureTint(const std::shared_ptr<Image>& image, float& temperature, float& tint) {
    if (!present(bool(image))) return;
    const ImageMetadataPtr metadata = image->imageSource()->metadata();
    if (!metadata) {
        writeDiagnostic("image has no metadata");
        return;
    }
    temperature = metadata->exif.WBTemperature;
    tint = metadata->exif.WBTint;
}

void getTemperatureTintForPixel(float r, float g, float b, float temperature, float tint, float* outTemperature,
                                float* outTint) {
    // The kernel takes the output pointers before the current temperature and tint, the reverse of
    // this function's order.
    zaze_temperature_tint_for_picked_point(r, g, b, outTemperature, outTint, temperature, tint);
}

// Every false return comes before the outputs are written.
bool getTemperatureTintForPickedPoint(const ImageDataPtrConst& image, ImageMetadata& metadata, Point point,
                                      float* outTemperature, float* outTint) {
    if (!present(bool(image))) return false;
    if (!outTemperature || !outTint) {
        writeDiagnostic("no place for the temperature and tint");
        return false;
    }
    if (point.x < 0 || point.y < 0 || point.x >= image->width() || point.y >= image->height()) {
        writeDiagnosticf(std::source_location::current(), "point (%d, %d) lies outside the %dx%d image", point.x,
                         point.y, image->width(), image->height());
        return false;
    }
    const float temperature = metadata.exif.WBTemperature, tint = metadata.exif.WBTint;
    const PixelRGB<float> p = image->at(point.x, point.y);
    // Without both DCP data and a camera profile the answer comes directly from the pixel and the
    // recorded temperature and tint. Otherwise the search below develops the pixel under candidate
    // values, and the recorded pair is not passed to it.
    if (!metadata.exif.dcpData || !metadata.exif.hasCameraProfile) {
        zaze_temperature_tint_for_picked_point(p.r, p.g, p.b, outTemperature, outTint, temperature, tint);
        return true;
    }
    // Copied out under the lock and called after its release, so a long search does not block
    // registration, and a new registration does not change the function in mid-search.
    RawPixelDevelop develop;
    {
        std::lock_guard guard(rawPixelDevelopLock());
        develop = rawPixelDevelop();
    }
    if (!develop) {
        writeDiagnostic("Raw development isn't available");
        return false;
    }
    // Every one of the searches' few hundred candidates develops this one pixel only.
    auto pixel = std::make_shared<ImageData>(Size(1, 1), image->colorProfileType());
    pixel->at(0, 0) = p;
    // A second 1 × 1 buffer for the developed result, so the source pixel is not the output and
    // each candidate starts from the same input.
    auto target = std::make_shared<ImageData>(*pixel);
    const ImageMetadata record(metadata);
    // Captures the locals by reference, so it must not outlive this call.
    auto render = [&](float& r, float& g, float& b, float t, float tn) {
        develop(pixel, target, record, t, tn);
        const PixelRGB<float> out = target->at(0, 0);
        r = out.r;
        g = out.g;
        b = out.b;
    };
    zaze_temperature_tint_for_picked_point_ext(p.r, p.g, p.b, outTemperature, outTint, render);
    return true;
}

// Swaps under the lock and hands back the previous function, which lets a caller restore it later.
// Registering an empty one makes profiled picks return false.
RawPixelDevelop registerRawPixelDevelop(RawPixelDevelop develop) {
    std::lock_guard guard(rawPixelDevelopLock());
    std::swap(rawPixelDevelop(), develop);
    return develop;
}

MaskImagePtr getLuminocityMask(const ImageDataPtrConst& image) {
    if (!present(bool(image))) return nullptr;
    auto mask = std::make_shared<MaskImage>(image->size(), 1.0f);
    const PixelRGB<float>* v = image->data();
    float* m = mask->data();
    // Overwrites the initial 1 of every pixel; the luminance is stored as luma returns it, with no
    // clamp here.
    forEachPixel(image->width(), image->height(), [&](size_t i) { m[i] = luma(v[i]); });
    return mask;
}

// One factor per pixel from luminance: multiplying a by the map brings its brightness close to b's
// while keeping a's channel ratios.
ImageDataFPtr getImagesMulTransformMap(const ImageDataPtrConst& a, const ImageDataPtrConst& b) {
    if (!pairable(a, b)) return nullptr;
    auto map = std::make_shared<_ImageData<float>>(a->size(), ImageDataColorProfileType_Mask);
    const PixelRGB<float>*pa = a->data(), *pb = b->data();
    float* m = map->data();
    forEachPixel(a->width(), a->height(), [&](size_t i) { m[i] = mulTransformGain(pa[i], pb[i]); });
    return map;
}

float mulTransformGain(const PixelRGB<float>& a, const PixelRGB<float>& b) { return gain(luma(a), luma(b)); }

ImageDataPtr getImagesMulTransformMapRGB(const ImageDataPtrConst& a, const ImageDataPtrConst& b) {
    if (!pairable(a, b)) return nullptr;
    auto map = std::make_shared<ImageData>(a->size(), ImageDataColorProfileType_Mask);
    const PixelRGB<float>*pa = a->data(), *pb = b->data();
    PixelRGB<float>* m = map->data();
    // Separate factors per channel, so unlike the luminance map this one carries colour shifts
    // too.
    forEachPixel(a->width(), a->height(), [&](size_t i) {
        m[i] = {gain(pa[i].r, pb[i].r), gain(pa[i].g, pb[i].g), gain(pa[i].b, pb[i].b)};
    });
    return map;
}

// Saves an allocation by writing the map into b, whose pixels are lost; the returned pointer is b
// itself. Each new pixel is computed in full from the old one before it is stored.
ImageDataPtr mulTransformMapRGBOver(const ImageDataPtrConst& a, ImageDataPtr b) {
    if (!pairable(a, b)) return nullptr;
    const PixelRGB<float>* pa = a->data();
    PixelRGB<float>* pb = b->data();
    forEachPixel(a->width(), a->height(), [&](size_t i) {
        pb[i] = {gain(pa[i].r, pb[i].r), gain(pa[i].g, pb[i].g), gain(pa[i].b, pb[i].b)};
    });
    return b;
}

ImageDataFPtr getImagesMulTransformMap(const ImageDataFPtrConst& a, const ImageDataFPtrConst& b) {
    if (!pairable(a, b)) return nullptr;
    auto map = std::make_shared<_ImageData<float>>(a->size(), ImageDataColorProfileType_Mask);
    const float *pa = a->data(), *pb = b->data();
    float* m = map->data();
    forEachPixel(a->width(), a->height(), [&](size_t i) { m[i] = gain(pa[i], pb[i]); });
    return map;
}

// Lowers amount where p1 is darker than p2, but never below 1. Equal luminance keeps amount; with
// amount 2, a ratio of 0.5 gives 0.525 × 2 = 1.05, and a ratio of 0.25 gives 0.575, raised to 1.
// The small offset prevents division by zero on black.
float doShadowsCompensation(PixelRGB<float> p1, PixelRGB<float> p2, float amount) {
    const float l1 = std::clamp(luma(p1), 0.0f, 1.0f) + 1.5259022e-05f;
    const float l2 = std::clamp(luma(p2), 0.0f, 1.0f) + 1.5259022e-05f;
    const float f = std::min(l1 / l2, 1.0f);
    return std::max(((f - 1.0f) * 0.95f + 1.0f) * amount, 1.0f);
}

// A copy with its own pixels, so later changes to the source do not show in it.
ImageDataPtr capture(const ImageDataPtrConst& image) {
    if (!present(bool(image))) return nullptr;
    return std::make_shared<ImageData>(*image);
}

}  // namespace vexa
