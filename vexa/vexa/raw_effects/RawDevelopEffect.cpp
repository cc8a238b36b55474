/*
 * Develops a raw picture along one of two paths, chosen by the source's load state. While only the
 * preview is there, the sliders are translated to the ranges of a DevelopCommonEffect, which does
 * the work; once the raw is loaded, the working copy is denoised if asked, the camera profile is
 * brought up to date and the developer renders the output. The developer, the white balance shifts
 * of a custom profile and the denoise cache persist between calls. The chosen profile itself is
 * recorded in the picture's metadata, not in the effect.
 */
#include <vexa/raw_effects/RawDevelopEffect.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <exception>
#include <string>
#include <variant>

#include <vexa/composite_effects/DevelopCommonEffect.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/denoise_effects/DenoiseLaplacianEffect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ToneMaps.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/RawImage.h>
#include <vexa/raw/RawWhiteBalanceEffect.h>
#include <vexa/camera_profiles/DCPData.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXARawDevelopEffect";
// A raw source shows the camera's embedded preview while the full raw decodes.
constexpr ImageLoadState kPreviewState = THUMBNAIL;

// Counts runs of denoiseTask itself, so a result the cache already holds does not raise it.
// Atomic, so that increments from several threads are not lost.
std::atomic<size_t> gDenoiseRuns{0};

// Gamma-encodes the pixels, denoises them in place and decodes them again, so the caller gets the
// same encoding it passed in. px is fetched once and used again after the denoise, which relies on
// denoiseLaplacian leaving w's pixel buffer where it is.
ImageDataPtr denoiseTask(ImageDataPtrConst input, float luminosity, float colour, float amount, float boost,
                         float scale) {
    ++gDenoiseRuns;
    auto w = std::make_shared<ImageData>(*input);
    PixelRGB<float>* px = w->data();
    forEachPixel(w->width(), w->height(), [&](size_t i) {
        px[i] = {apply_gamma(px[i].r), apply_gamma(px[i].g), apply_gamma(px[i].b)};
    });
    denoiseLaplacian(w, w, luminosity, colour, amount, boost, scale);
    forEachPixel(w->width(), w->height(), [&](size_t i) {
        px[i] = {apply_inv_gamma(px[i].r), apply_inv_gamma(px[i].g), apply_inv_gamma(px[i].b)};
    });
    return w;
}

float valueOf(const std::vector<Parameter>& list, const char* name, float fallback = 0.0f) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : fallback;
}

}  // namespace

size_t RawDevelopEffect::denoiseRuns() { return gDenoiseRuns.load(); }

RawDenoiseStrengths rawDenoiseStrengths(const std::vector<Parameter>& parameters) {
    using Parameters = Effect::Parameters;
    RawDenoiseStrengths s;
    // The square root gives the low end of the slider more effect: 4 becomes 0.2 and 25 becomes
    // 0.5.
    s.luminosity = std::sqrt(valueOf(parameters, "Denoise_Luminosity") * 0.01f);
    s.colour = std::sqrt(valueOf(parameters, "Denoise_Color") * 0.01f);
    // The power of 1.5 works the other way and holds small values down: a mapped 0.25 becomes
    // 0.125.
    s.amount =
        std::pow(Parameters::_mapParameter(Parameters::get(parameters, "Denoise_Denoise"), 0.0f, 1.0f, 0.5f), 1.5f);
    s.boost = Parameters::_mapParameter(Parameters::get(parameters, "Denoise_Boost"), 0.0f, 3.0f, 2.0f);
    return s;
}

// Looks the denoise up by region, working size, strengths and scale, and waits in get() for the
// result. The pixels are not part of the key, so a cache must stay with one picture's content or
// be cleared. Callers check the result for null before using it.
ImageDataPtr denoiseRawWorkingCopy(RawDenoiseCache& cache, bool useCache, const ImageDataPtr& working, const Rect& roi,
                                   const RawDenoiseStrengths& strengths, float scale) {
    // The names bind by position, so they must follow the field order of RawDenoiseStrengths.
    const auto [luminosity, colour, amount, boost] = strengths;
    cache.setEnabled(useCache);
    // The strengths belong to the key: a moved slider must not return the earlier result.
    ImageCacheKey key{roi, working->width(), working->height(), {luminosity, colour, amount, boost, scale}, 0};
    ImageDataPtrConst input = working;
    return cache.get(key, denoiseTask, input, luminosity, colour, amount, boost, scale).get();
}

RawDevelopEffect::RawDevelopEffect() : denoiseCache(std::make_unique<RawDenoiseCache>()) {}

RawDevelopEffect::~RawDevelopEffect() { commonEffect.reset(); }

// Starts over with a new developer, as applyCameraProfile does when the profile changes.
void RawDevelopEffect::clearCache() { developer = RawImageDevelop(); }

const EffectDescription& RawDevelopEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Texture", 0, 100, 50},
                                      {"Temperature", 2000, 25000, 5000},
                                      {"Tint", -100, 100, 0},
                                      {"Exposure", -100, 100, 0},
                                      {"Highlights", -100, 100, 0},
                                      {"Shadows", -100, 100, 0},
                                      {"Brightness", 0, 100, 100, true},
                                      {"Contrast", -100, 100, 0},
                                      {"Denoise_Luminosity", 0, 100, 0, true},
                                      {"Denoise_Color", 0, 100, 0, true},
                                      {"Denoise_Boost", 0, 100, 50, true},
                                      {"Denoise_Denoise", 0, 100, 16, true}}};
    return d;
}

// The static rows hold one temperature and tint for all pictures; takeAsShotWhite then adjusts
// this copy for the picture in parametersContext.
std::vector<Parameter> RawDevelopEffect::getDefaultParameters() const {
    std::vector<Parameter> list = defaults();
    takeAsShotWhite(list, parametersContext);
    return list;
}

// Maps a temperature to -100..100 so that lo, d and hi land on -100, 0 and 100 however lopsided
// the range is. For 2000..25000 with default 5000, bend is 17000 and 10000 gives 100 * ln(2.417) /
// ln(6.667), about 46.5, where a straight line from the default would give 25.
float RawDevelopEffect::temperaturePercent(float v, float d, float lo, float hi) {
    // The log curve needs a default strictly inside the range; at the midpoint it flattens into
    // the straight line, and outside the range the straight line over the whole range serves.
    if (!(d > lo && d < hi)) return -100.0f + 200.0f * (v - lo) / (hi - lo);
    const float bend = lo + hi - 2.0f * d;
    // With bend near zero both logarithms below approach zero and their quotient loses its
    // meaning. Scaling each side by its own length still reaches exactly -100 and 100 at the ends.
    if (std::fabs(bend) < 1e-3f * (hi - lo)) return 100.0f * (v - d) / (v >= d ? hi - d : d - lo);
    return 100.0f * std::log(1.0f + (v - d) * bend / ((hi - d) * (d - lo))) / std::log((hi - d) / (d - lo));
}

// Brings the metadata's current profile in line with the Texture parameter, whose optional data is
// either a list of floats, meaning the default profile, or the path of a custom one. A change of
// profile also renews the developer and the white balance shifts, which belong to the profile.
// Exceptions end here as diagnostics, so the development goes on with whatever profile is then
// current.
void RawDevelopEffect::applyCameraProfile(const ImageMetadata& metadata) {
    const QuarnelExifData& exif = metadata.exif;
    try {
        const Parameter* texture = Parameters::get(parameters, "Texture");
        if (!texture) return;
        const ParameterOptionalData data = texture->optionalData();
        if (std::holds_alternative<std::vector<float>>(data)) {
            // With no path recorded the default profile is already in force, and the developer can
            // be kept.
            if (exif.currentDcpPath().empty()) return;
            zaze::cout << "default dcp" << "\n";
            exif.setCurrentDcp(exif.defaultDcp, std::string());
            developer = RawImageDevelop();
            customMiredShift_ = customTintShift_ = 0.0f;
            return;
        }
        const std::string& path = std::get<std::string>(data);  // another kind throws, taken below
        zaze::cout << "pathDCP: '" << path << "'" << "\n";
        // The same path again skips the file load and keeps the developer and the shifts from
        // before.
        if (path == exif.currentDcpPath()) return;
        auto profile = std::make_shared<DCPData::profile_t>();
        // A file that fails to load leaves the current profile, the developer and the shifts as
        // they were.
        if (!profile->load(path)) return;
        zaze::cout << "Custom DCP file: '" << path << "'" << "\n";
        auto dcp = std::make_shared<DCPData>(profile, nullptr);
        customMiredShift_ = customTintShift_ = 0.0f;
        // The shifts need a usable as-shot white: three positive multipliers for the neutral and a
        // positive temperature to divide by. Otherwise they stay at zero.
        if (std::all_of(std::begin(exif.wbMultipliers), std::begin(exif.wbMultipliers) + 3, [](float m) { return m > 0.0f; }) &&
            exif.WBTemperature > 0.0f) {
            const dng::XYCoord xy = dcp->neutralToXY(RawImage::asShotNeutral(exif.wbMultipliers));
            float temperature = 0.0f, tint = 0.0f;
            zaze_temperature_tint_from_xy(float(xy.x), float(xy.y), &temperature, &tint);
            if (temperature > 0.0f && std::isfinite(temperature) && std::isfinite(tint)) {
                // Stores how far the custom profile's reading of the as-shot white lies from the
                // recorded one, in mireds (a million over kelvin). A reading of 5000 against a
                // recorded 4000 gives 200 - 250 = -50; processImage adds this to the slider, so a
                // slider at 4000 develops at 5000.
                customMiredShift_ = 1e6f / temperature - 1e6f / exif.WBTemperature;
                customTintShift_ = tint - exif.WBTint;
            }
        }
        exif.setCurrentDcp(dcp, path);
        // A new developer carries nothing over from the previous profile.
        developer = RawImageDevelop();
    } catch (const std::exception& e) {
        writeDiagnostic(std::string("dcp related error: ") + e.what());
    } catch (...) {
        writeDiagnostic("dcp related error");
    }
}

bool RawDevelopEffect::processImage(EffectCallContext& ctx) {
    if (!ctx.input || !ctx.output) {
        writeDiagnostic("no input or output image");
        return false;
    }
    ImageDataPtr working = ctx.input->copy();
    if (!working) return false;
    ImageMetadataPtr metadata;
    std::shared_ptr<const ImageSource> source = ctx.image ? ctx.image->imageSource() : nullptr;
    if (source) metadata = source->metadata();
    // metadata can only come from source, and source only from ctx.image, so past this return all
    // three are non-null and are used below without further tests.
    if (!metadata || !metadata->exif.hasCameraProfile || metadata->exif.isHDR) {
        working->copyTo(ctx.output);
        return true;
    }

    // The preview path keeps one DevelopCommonEffect across calls; the first call after the
    // preview drops it.
    if (source->status() == kPreviewState) {
        if (!commonEffect) commonEffect = std::make_shared<DevelopCommonEffect>();
        commonEffect->setEffectContext(effectContext);
        std::vector<Parameter> list = commonEffect->getCurrentParameters();
        for (Parameter& p : list) {
            const Parameter* q = findParameterByName(parameters, p.name);
            // A parameter with no counterpart here keeps the value the common effect already had.
            if (!q) continue;
            // Temperature goes through the curve that puts its default at 0. The others keep their
            // relative place: a value a quarter of the way up its range lands a quarter of the way
            // up the target range.
            if (p.name == "Temperature")
                p.setValue(temperaturePercent(q->value, q->defaultValue, q->minValue, q->maxValue));
            else
                p.setValue(p.minValue + (q->value - q->minValue) * (p.maxValue - p.minValue) / (q->maxValue - q->minValue));
        }
        commonEffect->setParameters(list);
        return commonEffect->processImage(ctx);
    }

    commonEffect.reset();
    const float temperature = valueOf(parameters, "Temperature", 5000.0f);
    const float tint = zaze_map_tint_percents(valueOf(parameters, "Tint"), false);
    const float exposure = valueOf(parameters, "Exposure");
    const float highlights = Parameters::_mapParameter(Parameters::get(parameters, "Highlights"), -1.0f, 1.0f, 0.0f);
    const float shadows = Parameters::_mapParameter(Parameters::get(parameters, "Shadows"), -1.0f, 1.0f, 0.0f);
    const float contrast = valueOf(parameters, "Contrast");
    const bool useCache = effectContext && effectContext->useCache && !effectContext->exportMode;
    const float roiWidth = ctx.roi.width > 0 ? float(ctx.roi.width) : float(working->width());
    const float scale = float(working->width()) / roiWidth;
    const RawDenoiseStrengths denoise = rawDenoiseStrengths(parameters);

    // The denoise comes before the development and its result replaces the working pixels, so the
    // developer reads the denoised picture. A null result leaves the working copy as it was.
    if (denoise.luminosity > 0.0f) {
        const ImageDataPtr denoised = denoiseRawWorkingCopy(*denoiseCache, useCache, working, ctx.roi, denoise, scale);
        if (denoised && denoised != working) denoised->copyTo(working);
    }

    // Must come before the params are set: it may replace the developer, which would discard them,
    // and it updates the shifts used next.
    applyCameraProfile(*metadata);

    // The floor of 1 prevents a division by zero. If the shift pushes the sum to zero or below, no
    // temperature corresponds to it and the unshifted slider value is used.
    const float mired = 1e6f / std::max(temperature, 1.0f) + customMiredShift_;
    developer.params.temperature = mired > 0.0f ? 1e6f / mired : temperature;
    developer.params.tint = tint + customTintShift_;
    // The slider's -100..100 becomes -5..5 here, and contrast becomes -1..1 below.
    developer.params.exposure = exposure * 0.05f;
    developer.params.highlights = highlights;
    developer.params.shadows = shadows;
    developer.params.contrast = contrast * 0.01f;
    // Unlike scale, this relates the whole image to the region: an image 6000 wide with a region
    // of 3000 gives 2, while a working copy 1500 wide gives a scale of 0.5.
    const float fullScale = float(ctx.image->size().width) / roiWidth;
    // Without a separate reference the working copy, denoised by now if that was asked for, serves
    // as its own.
    developer.develop(working, ctx.output, ctx.reference ? ctx.reference : ImageDataPtrConst(working), *metadata,
                      fullScale, ctx.roi, useCache);
    return true;
}

}  // namespace vexa
