#pragma once

#include <cstddef>
#include <memory>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/camera_profiles/LutRGB.h>

namespace vexa {

class DCPData;

// Colour c moved to luminance y with its chroma limited where it brightens.
PixelRGB<float> correctColor(const PixelRGB<float>& c, float y);

// Settings, shared curves and colour grids of the developers, and the tone steps they share:
// local highlights and shadows, exposure, the profile's hue-preserving tone and gamma, contrast.
class BaseImageDevelop {
public:
    struct params_t {
        float temperature = 5000.0f;
        float tint = 0.0f;
        float exposure = 0.0f;
        float exposureOffset = 0.0f;
        float highlights = 0.0f;
        float highlightsExt = 0.0f;
        float shadows = 0.0f;
        float shadowsExt = 0.0f;
        float contrast = 0.0f;
        float factor1 = 1.0f;
        float factor2 = 1.0f;
        bool flag = false;
    };

    BaseImageDevelop();

    static void highlights(PixelRGB<float>* pixels, int w, int h, float radiusScale, float, float maxValue,
                           bool preserveColor, const std::shared_ptr<zaze::curve_t>& curve);
    static void shadows(PixelRGB<float>* pixels, int w, int h, float radiusScale, float strength,
                        const std::shared_ptr<zaze::curve_t>& curve);
    static void shadowsExt(PixelRGB<float>* pixels, int w, int h, float strength, float, float radiusScale);
    static std::shared_ptr<zaze::curve_t> highlights_curve(float amount);
    static std::shared_ptr<zaze::curve_t> shadows_curve(float amount);
    static void applyHighlights(const ImageDataPtr& image, float scale, float radiusScale, float amount, bool pre,
                                bool post, const std::shared_ptr<zaze::curve_t>& curve);
    void applyHighlightsExt(const ImageDataPtr& image, float maxValue, float radiusScale, bool preserveColor) const;
    static void applyShadows(const ImageDataPtr& image, float radiusScale, float amount, bool pre, bool post,
                             const std::shared_ptr<zaze::curve_t>& curve);
    void applyShadowsExt(const ImageDataPtr& image, float radiusScale) const;
    void applyExposure(PixelRGB<float>* pixels, size_t count) const;
    void applyToneGamma(PixelRGB<float>* pixels, size_t count, const DCPData& dcp) const;
    // The same through the given curves, eight pixels at a time where the processor has AVX2,
    // and its one-pixel form (the same bits).
    static void applyToneGamma(PixelRGB<float>* pixels, size_t count, const zaze::curve_ext_t& tone,
                               const zaze::curve_ext_t& gamma);
    static void applyToneGammaPlain(PixelRGB<float>* pixels, size_t count, const zaze::curve_ext_t& tone,
                                    const zaze::curve_ext_t& gamma);
    void applyGamma(PixelRGB<float>* pixels, size_t count, const DCPData& dcp) const;
    void applyTone(PixelRGB<float>*, size_t, const DCPData&) const {}
    void applyContrast(PixelRGB<float>* pixels, size_t count) const;
    float getThumbMaxV(const PixelRGB<float>* pixels, size_t count) const;
    static void restoreColor(float& r, float& g, float& b, float r0, float g0, float b0);

    params_t params;
    float thumbMaxV = 1.0f;
    params_t previousParams;
    std::shared_ptr<zaze::curve_ext_t> contrastCurve;
    std::shared_ptr<zaze::curve_ext_t> contrastCurveInv;
    std::shared_ptr<ColorLut> colorLut;
    std::shared_ptr<ColorLut> toneLut;
};

}  // namespace vexa
