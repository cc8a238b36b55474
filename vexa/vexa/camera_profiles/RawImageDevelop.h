#pragma once

#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/image/ResultCache.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/camera_profiles/BaseImageDevelop.h>
#include <vexa/camera_profiles/DCPData.h>

namespace vexa {

class ImageMetadata;
struct QuarnelExifData;

// Develops a demosaiced camera-space image into the working primaries: white point, camera
// matrix and hue/sat map (the colour step), local highlights and shadows from cached ratio
// maps, then exposure, look table, tone curve and gamma, and contrast (the tone step). Both
// steps run through 64³ grids once the buffers are large.
class RawImageDevelop : public BaseImageDevelop {
public:
    struct cached_t {
        std::shared_ptr<_ImageData<float>> positive;
        std::shared_ptr<_ImageData<float>> negative;
    };
    using ResultCache = Cache<cached_t, ImageCacheKey, 5>;

    RawImageDevelop();
    RawImageDevelop(const RawImageDevelop& other);
    RawImageDevelop& operator=(const RawImageDevelop& other);
    ~RawImageDevelop();

    void clearCache();

    // With `lanes`, eight pixels at a time where the processor has AVX2 (the same bits).
    static void applyMatrix(PixelRGB<float>* pixels, size_t count, const float* m, bool lanes = true);
    // Each channel times k and, with `saturate`, the saturation of a profile that is not a
    // camera profile's file: applyLookTableExposure without a look table. Lanes as above.
    static void exposeAndSaturate(PixelRGB<float>* pixels, size_t count, float k, bool saturate, bool lanes = true);
    static void applyHueSatMap(PixelRGB<float>& pixel, const DCPData::hue_sat_map_t& map, const zaze::curve_ext_t* encode,
                               const zaze::curve_ext_t* decode);
    void applyHueSatMap(PixelRGB<float>* pixels, size_t count, const DCPData& profile) const;
    void applyLookTableExposure(PixelRGB<float>* pixels, size_t count, const DCPData& profile) const;
    // One pixel of the highlights and shadows blend: map values h and s, amounts L and S.
    static PixelRGB<float> blendHighlightsShadows(PixelRGB<float> p, float h, float s, float L, float S);

    // `output` is the source itself or an image of its size; a metadata record without a
    // profile gives a plain copy. `rect` names the region for the result caches.
    void develop(ImageDataPtrConst source, ImageDataPtr output, ImageDataPtrConst thumbnail, const ImageMetadata& metadata,
                 float scale, const Rect& rect, bool useCache);

    std::unique_ptr<ResultCache> shadowsCache;
    std::unique_ptr<ResultCache> highlightsCache;

private:
    // The profile record of the last develop: a grid made with another profile is stale.
    std::weak_ptr<const DCPData::profile_t> lastProfile_;
    float lastExposureOffset_ = 0.0f;
};

// Develops `image` in place for the white the record was shot at, through a fresh developer and
// a private copy of the record's camera profile: a develop prepares the profile in place, and a
// develop of the same picture elsewhere may be using the record's own.
void developForShotWhite(const ImageDataPtr& image, const QuarnelExifData& exif);

}  // namespace vexa
