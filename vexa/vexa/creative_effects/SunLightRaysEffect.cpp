/*
 * Turns the sliders and settings of a sun-rays layer into numbers, has the rays traced from a
 * picture of the whole scene, and lays the sun and then the rays over a copy of the input.
 * Positions and lengths are fractions of the picture, so a region can be rendered apart from the
 * rest. Its rays are traced on a scaled copy of the source, which overlapping calls share through
 * raysSourceCache, then cut out and resized to the input. The order matters: the peak is measured
 * before the cut, and the rays go on last, over the sun.
 */
#include <vexa/creative_effects/SunLightRaysEffect.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>

#include <boost/format.hpp>
#include <boost/property_tree/ptree.hpp>

#include <vexa/creative_effects/RaysSourceCache.h>
#include <vexa/creative_effects/SunDisc.h>
#include <vexa/creative_effects/SunRays.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {

namespace {

// Serialises every sun-rays call of the process when "disable_parallel_processing" asks for it.
std::mutex& serialMutex() {
    static std::mutex m;
    return m;
}

int roundHalfAway(float v) { return int(std::lround(v)); }

// The identity of the picture's file for the cache; empty when the reader gave none.
std::string sourceKey(const EffectCallContext& ctx) {
    if (!ctx.image || !ctx.image->imageSource()) return {};
    const ImageMetadataPtr meta = ctx.image->imageSource()->metadata();
    if (!meta) return {};
    // file_hash wins; file_id stands in when the hash is absent or empty. With neither,
    // downscaledSource goes round the cache and computes a fresh copy.
    std::string key = meta->properties.get<std::string>("file_hash", "");
    if (key.empty()) key = meta->properties.get<std::string>("file_id", "");
    return key;
}

}  // namespace

// Shared by overlapping calls on one effect. processImage changes nothing here but the cache; the
// rest of its state sits in locals and in Call, and new per-call state belongs there too.
class SunLightRaysEffect::Implementation {
public:
    explicit Implementation(SunLightRaysEffect* owner) : owner(owner) {}

    bool processImage(EffectCallContext& ctx);

    SunLightRaysEffect* owner;
    RaysSourceCache raysSourceCache;

private:
    // What a call reads once and keeps to itself: calls on one object may overlap.
    struct Call {
        int verbose = 0;
        int intermediateMode = 0;
        std::string debugOutputDir;
    };

    // Returns the slider in its own units, so callers divide. The fallbacks they pass repeat the
    // last number of the slider's row in description().
    float value(const char* name, float fallback) const {
        const Parameter* p = Effect::Parameters::get(owner->parameters, name);
        return p ? p->value : fallback;
    }
    // `scale` applies to a found parameter alone; the fallback must already be in final units. A
    // "Crown thickness" of 15 at scale 0.01 gives 0.15, the same as the default setting.
    float optional(const char* name, float scale, float fallback) const {
        const Parameter* p = findParameterByName(owner->parameters, name);
        return p ? p->value * scale : fallback;
    }
    Size fullSize(const EffectCallContext& ctx) const;
    ImageDataPtrConst downscaledSource(const EffectCallContext& ctx, Size size, const Call& call);
};

SunLightRaysEffect::SunLightRaysEffect() : impl(std::make_unique<Implementation>(this)) {}

// Defaulted here, where Implementation is complete: unique_ptr can't delete the type the header
// merely declares.
SunLightRaysEffect::~SunLightRaysEffect() = default;

const EffectDescription& SunLightRaysEffect::description() {
    // Its look on the sweep's pictures: up to 1.08 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size).
    static const EffectDescription d{"VEXASunLightRaysEffect",
                                     {{"X", -50, 150, 30},
                                      {"Y", -50, 150, 20},
                                      {"Rays Length", 0, 100, 65},
                                      {"Rays Number", 0, 100, 50},
                                      {"Rays Opacity", 0, 100, 40},
                                      {"Rays Warmth", 0, 100, 40},
                                      {"Sun Warmth", 0, 100, 30},
                                      {"Sun Radius", 0, 100, 40},
                                      {"Sun Penetration", 0, 100, 40},
                                      {"Sun Glow Amount", 0, 100, 60},
                                      {"Sun Glow Radius", 0, 100, 70},
                                      {"Randomize", 0, 100, 0},
                                      {"Look", 0, 100, 50}},
                                     OutputBound{.headroom = 1.2f,
                                                 .placeSliders = {"X", "Y", "Rays Number", "Look", "Randomize"},
                                                 .regionOfWhole = true}};
    return d;
}

Rect SunLightRaysEffect::getInRectForOutRect(Rect rect) const {
    // Without the layer's transform there is no working size to widen to.
    if (!additionalSettings || !additionalSettings->transformSettings) return rect;
    const Size working = additionalSettings->transformSettings->finalSize;
    return {0, 0, working.width, working.height};
}

bool SunLightRaysEffect::processImage(EffectCallContext& ctx) { return impl->processImage(ctx); }

// Picks the size that the sun's place and radius are fractions of: the crop's, else the
// transform's, the source image's, and last the input's. A 4000 x 3000 layer cropped to 3000 x
// 2000 gives 3000 x 2000, and processImage compares ctx.roi with that to tell a region from the
// whole.
Size SunLightRaysEffect::Implementation::fullSize(const EffectCallContext& ctx) const {
    const auto& extra = owner->additionalSettings;
    if (extra && extra->transformSettings) {
        const ImageTransformSettings& ts = *extra->transformSettings;
        return ts.crop.isNone() ? ts.size : Size{ts.crop.rect.width, ts.crop.rect.height};
    }
    // No layer transform: the picture is the source's, else the input is all there is.
    if (ctx.image && ctx.image->width() > 0 && ctx.image->height() > 0) return ctx.image->size();
    return ctx.input->size();
}

// The first call for a key computes the copy and settles the promise; a call that finds the entry
// takes the result from there, waiting if need be. Null means failure, which processImage turns
// into false; an exception in the computing call goes on to its own caller.
ImageDataPtrConst SunLightRaysEffect::Implementation::downscaledSource(const EffectCallContext& ctx, Size size,
                                                                       const Call& call) {
    auto compute = [&]() -> ImageDataPtrConst {
        if (!ctx.image) return nullptr;
        const ImageDataPtr scaled = ctx.image->resize(size, Rect(), true);
        return scaled ? ImageDataPtrConst(scaled->copy()) : nullptr;
    };
    const std::string key = sourceKey(ctx);
    if (key.empty()) return compute();

    RaysSourceCache::Lookup found = raysSourceCache.lookup(key);
    if (found.hit) {
        if (call.verbose >= 2) zaze::cout << "Cache hit!\n";
        try {
            return found.picture.get();
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    if (call.verbose >= 2) zaze::cout << "Cache miss!\n";
    ImageDataPtrConst picture;
    // The promise has to be settled on this path too, or calls waiting on the entry would not get
    // the real error. Forgetting the entry lets a later lookup compute again instead of meeting
    // the stored exception.
    try {
        picture = compute();
    } catch (...) {
        found.promise->set_exception(std::current_exception());
        raysSourceCache.forget(found.entry);
        throw;
    }
    if (!picture) {
        // A failed copy is not kept: the next render of the file tries again.
        found.promise->set_exception(std::make_exception_ptr(std::runtime_error("rays source downscale failed")));
        raysSourceCache.forget(found.entry);
        return nullptr;
    }
    found.promise->set_value(picture);
    return picture;
}

bool SunLightRaysEffect::Implementation::processImage(EffectCallContext& ctx) {
    const EffectSettings& set = owner->settings;
    Call call;
    call.verbose = set.get<int>("verbose_level", vexa::settings().get<int>("verbose_level", 0));
    call.intermediateMode = set.get<int>("show_intermediate_result", 0);
    call.debugOutputDir = set.get<std::string>("debug_output_dir", vexa::settings().get<std::string>("debug_output_dir", ""));
    raysSourceCache.setLimit(set.get<uint64_t>("rays_source_cache_limit", 2));

    // Declared outside the `if` so that a lock, once taken, is held until the function returns;
    // otherwise it stays empty and locks nothing.
    std::unique_lock<std::mutex> serial;
    if (set.get<bool>("disable_parallel_processing", false)) serial = std::unique_lock<std::mutex>(serialMutex());

    // drawSun reads the input while it writes the output, so the two must not share pixels.
    const ImageDataPtrConst input = Effect::inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();

    const float sunX = value("X", 30) / 100.0f, sunY = value("Y", 20) / 100.0f;
    const Parameter* penetration = findParameterByName(owner->parameters, "Sun Penetration");
    // A "Sun Penetration" of 40 gives 0.6. The floor matters at 100: raysChannel divides by the
    // rays threshold, which can fall back to this value, and 0 / 0 there would not be a number.
    const float sunThreshold =
        penetration ? std::max(1.0f - penetration->value / 100.0f, 0.00001f) : set.get<float>("sun_threshold", 0.5f);
    const float sunRadius = value("Sun Radius", 40) * 0.0001f * set.get<float>("sun_max_radius", 2.0f);
    const float crownThickness = optional("Crown thickness", 0.01f, set.get<float>("crown_thickness", 0.15f));
    const float L = value("Rays Length", 65);
    // Two straight pieces that meet at 0.2 for a slider of 50, the upper one steeper: 0 gives
    // 0.02, 65 gives 0.32 and 100 gives 0.6 of the picture's width.
    const float raysLength = L < 50.0f ? 0.02f + 0.0036f * L : 0.2f + 0.008f * (L - 50.0f);
    const float lengthVariance =
        optional("Rays Length Variance", 0.01f, set.get<float>("ray_length_randomness", 0.3f));
    const float raysWarmth = value("Rays Warmth", 40) / 100.0f;
    const float sunWarmth = optional("Sun Warmth", 0.01f, set.get<float>("sun_warmth_ratio", 1.5f) * raysWarmth);
    float raysThreshold = optional("Rays Threshold", 0.01f, set.get<float>("rays_threshold", -1.0f));
    // Written as a negation so that a NaN, like a negative value such as the default -1, takes the
    // sun's threshold.
    if (!(raysThreshold >= 0.0f)) raysThreshold = sunThreshold;
    const float K = value("Look", 50);
    // 0, 50 and 100 give 0.1, 0.65 and 0.9: the share of screen against soft light in
    // compositeRays.
    const float look = K < 50.0f ? 0.1f + 0.011f * K : 0.65f + 0.005f * (K - 50.0f);
    const Parameter* number = Effect::Parameters::get(owner->parameters, "Rays Number");
    const int sampleCount = int(Effect::Parameters::_mapParameter(number, 20.0f, 100.0f, 50.0f));
    const float randomize = value("Randomize", 0);
    const float randomness = optional("Randomness", 0.01f, set.get<float>("randomness", 0.25f));
    const float raysOpacity = value("Rays Opacity", 40) / 100.0f * set.get<float>("max_rays_amount", 2.0f);

    if (call.verbose >= 2) zaze::cout << boost::format("Running SunLightRaysEffect on %d x %d image\n") % w % h;

    const sunrays::RandomSamples samples = sunrays::randomSamples(
        randomize, sampleCount, set.get<float>("random_length_numbers_coefficient", 0.25f),
        set.get<bool>("normal_brightness_distribution", false), set.get<bool>("normal_length_distribution", true));

    // The rays come from the whole picture: the input when it is the whole picture at full
    // size, else a copy of the source scaled to fit 1600 x 1200.
    const Size full = fullSize(ctx);
    ImageDataPtrConst source = input;
    float s = 1.0f;
    bool region = false;  // the rays come from the scaled source and the region is cut from them
    // Without a source image a region can't be widened: the input then stands for the whole
    // picture, s stays 1 and peak stays 0.
    if (!(ctx.roi == Rect{0, 0, full.width, full.height}) && ctx.image && full.width > 0 && full.height > 0) {
        if (call.verbose >= 1) zaze::cout << "Using full image for rays generation!\n";
        // The long side is held to 1600 and the short one to 1200, so portrait pictures get the
        // same room. 6000 x 4000 gives min(0.267, 0.3) = 0.267 and a copy of 1600 x 1067; 800 x
        // 600 gives 2 and is enlarged.
        s = std::min(1600.0f / float(std::max(full.width, full.height)), 1200.0f / float(std::min(full.width, full.height)));
        region = true;
        source = downscaledSource(ctx, {roundHalfAway(float(full.width) * s), roundHalfAway(float(full.height) * s)}, call);
        if (!source) return false;
    }

    float raysColour[3], sunColour[3];
    legacy::LGFX_WarmthToRGBTransformCoeff(raysWarmth, raysColour);
    legacy::LGFX_WarmthToRGBTransformCoeff(sunWarmth, sunColour);

    const sunrays::RaysTuning tuning =
        sunrays::raysTuningFrom(set, owner->parameters, call.verbose, call.debugOutputDir);
    std::shared_ptr<ImageDataF> channel =
        sunrays::raysChannel(*source, sunX, sunY, crownThickness, raysLength, samples.length, lengthVariance,
                             raysThreshold, samples.brightness, randomness, tuning);
    // A region's rays are as strong as they are in the whole picture: scaled by the region's
    // own peak, the faint end of a ray far from the sun came out at full strength when zoomed in.
    float peak = 0.0f;
    if (region) {
        // Measured over the whole channel, since the part cut below may miss the brightest spot.
        peak = sunrays::raysPeak(*channel);
        // The scaled region, rounded per field, can reach a pixel past the channel: clip it.
        const Rect scaled{roundHalfAway(float(ctx.roi.x) * s), roundHalfAway(float(ctx.roi.y) * s),
                          roundHalfAway(float(ctx.roi.width) * s), roundHalfAway(float(ctx.roi.height) * s)};
        const Rect part = scaled.intersected(channel->rect());
        channel = part.width > 0 && part.height > 0 ? channel->copy(part) : nullptr;
        // Reached when region and channel don't overlap or the cut gives nothing. The zeros still
        // go through compositeRays, which also changes pixels without rays, so the region matches
        // its surroundings.
        if (!channel) channel = std::make_shared<ImageDataF>(input->size(), 0.0f, ImageDataColorProfileType(7));
    }
    if (channel->size() != input->size()) {
        channel = channel->resize(input->size(), Rect(), true);
        // This exit and the one for a missing source come before the copy into the output below.
        if (!channel) return false;
    }

    std::copy_n(input->data(), size_t(input->area()), ctx.output->data());
    if (sunRadius != 0.0f) {
        sunrays::SunPlacement sun;
        sun.region = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : input->rect();
        sun.full = full;
        sun.sunX = sunX;
        sun.sunY = sunY;
        sun.radius = sunRadius;
        sun.threshold = sunThreshold;
        sunrays::drawSun(*input, *ctx.output, sun, raysColour, sunColour, samples.brightness, call.intermediateMode,
                         sunrays::sunTuningFrom(set, owner->parameters));
        // Intermediate views end here without rays. With a sun radius of 0 the mode is not looked
        // at and the rays are laid as usual.
        if (call.intermediateMode != 0) return true;
    }
    sunrays::compositeRays(*ctx.output, *channel, raysColour, raysThreshold,
                           set.get<float>("rays_penetration_power", 0.3f), raysOpacity, look, peak);
    return true;
}

}  // namespace vexa
