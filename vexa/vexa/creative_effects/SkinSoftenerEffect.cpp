/*
 * Smooths or sharpens skin by splitting the picture into bands of detail with four successive
 * blurs and adding a weighted sum of the bands back through a colour mask. The outer class manages
 * sliders and colour lists, and its Implementation renders. processImage blurs one buffer step by
 * step, adds each stage to the output, and has buildSkinMask run at one chosen stage. The mask's
 * colours come from the sliders, the stored list, a parameter's optional data and the settings.
 * Until the last loop the output holds the sum, not a picture.
 */
#include <vexa/creative_effects/SkinSoftenerEffect.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

#include <boost/format.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/timer/timer.hpp>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/creative_effects/SkinSoftenerKernels.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {

namespace {

using EntryList = std::vector<std::pair<std::string, std::map<std::string, float>>>;

// The fallbacks passed by the callers repeat the defaults in description(), so the two have to be
// changed together.
float valueOf(const std::vector<Parameter>& list, const char* name, float fallback) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : fallback;
}

// Serialises every skin softener of the process when "disable_parallel_processing" asks for it.
std::mutex& serialMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

// Keeps the extra colours between renders and reaches sliders and settings through owner, which
// stays valid because the owner holds this object.
class SkinSoftenerEffect::Implementation {
public:
    explicit Implementation(SkinSoftenerEffect* owner) : owner(owner) {}

    bool processImage(EffectCallContext& ctx);

    SkinSoftenerEffect* owner;
    int verboseLevel = 0;
    std::vector<PixelRGB<float>> includedList;
    std::vector<PixelRGB<float>> excludedList;

private:
    float setting(const char* key, float fallback) const { return owner->settings.get<float>(key, fallback); }
    void buildSkinMask(const PixelRGB<float>* image, float* mask, int width, int height) const;
    float referenceWidth(const EffectCallContext& ctx) const;
};

SkinSoftenerEffect::SkinSoftenerEffect() : impl(std::make_unique<Implementation>(this)) {}

SkinSoftenerEffect::~SkinSoftenerEffect() = default;

const EffectDescription& SkinSoftenerEffect::description() {
    // Its look on the sweep's pictures: up to 1.25 times the input's top (stlouis-merge), 0.08 of it below its bottom
    // (stlouis-merge at full size).
    static const EffectDescription d{"VEXASkinSoftenerEffect",
                                     1,
                                     {{"Portrait size", 1, 100, 30},
                                      {"Small details amount", -100, 100, 50},
                                      {"Medium details amount", -100, 100, 50},
                                      {"Large details amount", -100, 100, 50},
                                      {"Skin color R", 0, 255, 177},
                                      {"Skin color G", 0, 255, 150},
                                      {"Skin color B", 0, 255, 111},
                                      {"Color window", 1, 100, 50},
                                      {"Smoothness", 1, 100, 50},
                                      {"Show mask", 0, 1, 0},
                                      {"Additional colors", 0, 1, 0, true, std::nullopt, std::nullopt, EntryList{}}},
                                     OutputBound{.headroom = 1.4f, .undershoot = 0.1f,
                                                 .placeSliders = {"Skin color R", "Skin color G", "Skin color B",
                                                                  "Portrait size"}}};
    return d;
}

bool SkinSoftenerEffect::isNeedProcessing() const {
    if (Effect::isNeedProcessing()) return true;
    // Zero amounts still run: the mask view and the settings may have something to show.
    for (const char* name : {"Small details amount", "Medium details amount", "Large details amount"})
        if (Parameters::get(parameters, name)) return true;
    return false;
}

bool SkinSoftenerEffect::processImage(EffectCallContext& ctx) { return impl->processImage(ctx); }

// The first included colour goes to the three sliders and the rest replace the stored list: of
// three colours, two are stored. An empty list clears the extras but leaves the sliders alone, so
// the main colour remains.
void SkinSoftenerEffect::setControlColors(const std::vector<PixelRGB<float>>& included,
                                          const std::vector<PixelRGB<float>>& excluded) {
    if (!included.empty()) {
        const PixelRGB<float>& main = included.front();
        const std::pair<const char*, float> channels[] = {
            {"Skin color R", main.r}, {"Skin color G", main.g}, {"Skin color B", main.b}};
        for (const auto& [name, v] : channels)
            if (Parameter* p = findParameterByName(parameters, name)) p->setValue(v);
        impl->includedList.assign(included.begin() + 1, included.end());
    } else {
        impl->includedList.clear();
    }
    impl->excludedList = excluded;
}

// Puts the list back together in the order setControlColors took it, slider colour first, so the
// result has at least one entry.
std::vector<PixelRGB<float>> SkinSoftenerEffect::includedColors() const {
    std::vector<PixelRGB<float>> colors;
    colors.reserve(impl->includedList.size() + 1);
    colors.push_back({valueOf(parameters, "Skin color R", 177), valueOf(parameters, "Skin color G", 150),
                      valueOf(parameters, "Skin color B", 111)});
    colors.insert(colors.end(), impl->includedList.begin(), impl->includedList.end());
    return colors;
}

const std::vector<PixelRGB<float>>& SkinSoftenerEffect::excludedColors() const { return impl->excludedList; }

// Appends to colors, so that several sources can be gathered in one list. Entries are pairs of a
// name and a channel map, and a name may occur more than once, once per colour.
void SkinSoftenerEffect::readOptionalColors(const std::string& key, std::vector<PixelRGB<float>>& colors) const {
    const Parameter* p = Parameters::get(parameters, "Additional colors");
    if (!p) return;
    // entries points into this local object, which has to live until the loop ends.
    const ParameterOptionalData data = p->optionalData();
    const EntryList* entries = nullptr;
    try {
        entries = &std::get<EntryList>(data);
    } catch (const std::bad_variant_access& e) {
        writeDiagnostic(std::string("Invalid optional data! Expected std::vector<Parameter::EffectParameter>. Exception: ") +
                        e.what());
        return;
    }
    for (const auto& [name, values] : *entries) {
        if (name != key) continue;
        const auto r = values.find("R"), g = values.find("G"), b = values.find("B");
        if (r == values.end() || g == values.end() || b == values.end()) {
            writeDiagnostic("Invalid color entry! Expected the following map: {\"R\" : r, \"G\": g, \"B\": b}");
            // One bad entry is reported and skipped; the others still count.
            continue;
        }
        colors.push_back({r->second, g->second, b->second});
    }
}

namespace {

// The array `key` as written in the settings source that wins for this effect: its own file,
// else its section of the tuning tree, else the tree's top level. Merging the sources into the
// effect's tree folds array elements onto one node, so arrays are read from the source itself.
std::optional<boost::property_tree::ptree> settingsArray(const EffectSettings& merged, const std::string& id,
                                                         const std::string& key) {
    using boost::property_tree::ptree;
    const ptree::path_type path(key, '.');
    std::string file = merged.get<std::string>("settings_file", "");
    std::error_code ec;
    // A settings_file that is unset or does not exist is replaced by the id's .json in
    // effects_config_dir, if that is set. The error code keeps exists from throwing when the path
    // cannot be examined.
    if (file.empty() || !std::filesystem::exists(file, ec)) {
        const std::string dir = settings().get<std::string>("effects_config_dir", "");
        file = dir.empty() ? std::string() : (std::filesystem::path(dir) / (id + ".json")).string();
    }
    if (!file.empty() && std::filesystem::exists(file, ec)) {
        if (auto node = read_property_tree(file).get_child_optional(path)) return *node;
    }
    if (auto node = settings().get_child_optional(ptree::path_type(id + "." + key, '.'))) return *node;
    if (auto node = settings().get_child_optional(path)) return *node;
    return std::nullopt;
}

}  // namespace

void SkinSoftenerEffect::readSettingsColors(const std::string& key, std::vector<PixelRGB<float>>& colors) const {
    const auto array = settingsArray(settings, identifier, key);
    if (!array) return;
    for (const auto& [childKey, element] : *array) {
        // Property trees store array elements as children with an empty key; a named child is not
        // an element.
        if (!childKey.empty()) continue;
        const auto r = element.get_optional<float>("r"), g = element.get_optional<float>("g"),
                   b = element.get_optional<float>("b");
        if (!r || !g || !b) {
            writeDiagnostic("Invalid color in \"" + key + "\" array");
            continue;
        }
        colors.push_back({*r, *g, *b});
    }
}

// A cropped layer counts with the width of its crop and an uncropped one with its full size, so
// the width handed to blurScales follows what stays in the picture.
float SkinSoftenerEffect::Implementation::referenceWidth(const EffectCallContext& ctx) const {
    const auto& extra = owner->additionalSettings;
    if (extra && extra->transformSettings) {
        const ImageTransformSettings& ts = *extra->transformSettings;
        return float(ts.crop.isNone() ? ts.size.width : ts.crop.rect.width);
    }
    // Without the layer's transform the scales follow the whole picture, else the region.
    if (ctx.image && ctx.image->width() > 0) return float(ctx.image->width());
    return float(ctx.roi.width > 0 ? ctx.roi.width : ctx.input->width());
}

void SkinSoftenerEffect::Implementation::buildSkinMask(const PixelRGB<float>* image, float* mask, int width,
                                                       int height) const {
    skin::MaskModel model;
    model.method = owner->settings.get<int>("mask_method", 1);
    model.hsv = owner->settings.get<int>("mask_colorspace", 1) == 1;

    // A copy, because the readers below append; adding to includedList itself would make it grow
    // with every render.
    std::vector<PixelRGB<float>> included = includedList;
    owner->readOptionalColors("included_color", included);
    owner->readSettingsColors("included_colors", included);
    // Excluded colours are gathered (and their faults reported) like the included ones; the
    // mask does not use them yet.
    std::vector<PixelRGB<float>> excluded = excludedList;
    owner->readOptionalColors("excluded_color", excluded);
    owner->readSettingsColors("excluded_colors", excluded);

    const auto& params = owner->parameters;
    const PixelRGB<float> main{valueOf(params, "Skin color R", 177) * kOneOver255,
                               valueOf(params, "Skin color G", 150) * kOneOver255,
                               valueOf(params, "Skin color B", 111) * kOneOver255};
    model.stats = skin::colourStats(main, included, model.hsv, verboseLevel);

    // Slider 50 gives 0.5, so the default softening is 0.005 for h, 0.025 for s and 0.075 for l.
    const float smooth = valueOf(params, "Smoothness", 50) * 0.01f;
    model.softH = smooth * setting("mask_smoothness.h", 0.01f);
    model.softS = smooth * setting("mask_smoothness.s", 0.05f);
    model.softL = smooth * setting("mask_smoothness.l", 0.15f);
    // With the default slider and settings cw is 0.8 * 0.01 * 50 = 0.4, so the windows are 0.04
    // for h and 0.12 for s and l.
    const float cw = setting("color_window", 0.8f) * 0.01f * valueOf(params, "Color window", 50);
    model.windowH = cw * setting("mask_color_window.h", 0.1f);
    model.windowS = cw * setting("mask_color_window.s", 0.3f);
    model.windowL = cw * setting("mask_color_window.l", 0.3f);

    forEachPixel(width, height, [&](size_t i) { mask[i] = model.at(image[i]); });
}

bool SkinSoftenerEffect::Implementation::processImage(EffectCallContext& ctx) {
    const EffectSettings& set = owner->settings;
    verboseLevel = set.get<int>("verbose_level", 0);
    // Declared outside the condition so that the lock, when taken, is held until the function
    // returns.
    std::unique_lock<std::mutex> serial;
    if (set.get<bool>("disable_parallel_processing", false)) serial = std::unique_lock<std::mutex>(serialMutex());

    // The final blend reads the input again after the output has been overwritten with the sum, so
    // the two must not share memory.
    const ImageDataPtrConst input = Effect::inputApartFromOutput(ctx);
    const int W = input->width(), H = input->height();
    const size_t N = size_t(input->area());
    const float amount = set.get<float>("amount_coefficient", 1.5f);
    // A 199 x 120 picture is copied unchanged, a 200 x 120 one is processed.
    if (set.get<bool>("disable_for_thumbnails", false) && std::max(W, H) <= 199) {
        if (N > 0) std::copy_n(input->data(), N, ctx.output->data());
        return true;
    }
    if (N == 0) return true;

    boost::timer::cpu_timer timer;
    if (verboseLevel >= 1) zaze::cout << boost::format("Skin Softener effect running on %d x %d picture\n") % W % H;

    const float threshold = set.get<float>("threshold", 0.7f);
    const float coef = set.get<float>("threshold_coefficient", 0.0f);
    const float thresholdSmooth = set.get<float>("threshold_smoothness", 0.1f);
    if (verboseLevel >= 2 && coef != 0.0f)
        zaze::cout << boost::format("  threshold_coefficient = %d\n  threshold_smoothness = %d\n") % coef %
                          thresholdSmooth;

    const auto& params = owner->parameters;
    const bool showMask = valueOf(params, "Show mask", 0) > 0.5f;
    // The minus sign makes positive sliders remove detail: with the coefficient 1.5, slider 50
    // gives -0.75, while -100 gives +1.5 and adds detail.
    const float a = -0.01f * amount;
    const float kS = a * valueOf(params, "Small details amount", 50);
    const float kM = a * valueOf(params, "Medium details amount", 50);
    const float kL = a * valueOf(params, "Large details amount", 50);

    const int roiWidth = ctx.roi.width > 0 ? ctx.roi.width : W;
    const skin::BlurScales scales =
        skin::blurScales(referenceWidth(ctx), valueOf(params, "Portrait size", 30), W, roiWidth,
                         {setting("size_smallest", 0.002f), setting("size_small", 0.0035f),
                          setting("size_medium", 0.01f), setting("size_large", 0.02f)});
    const auto& sg = scales.sigma;
    const float P = scales.portrait;
    if (verboseLevel >= 2) {
        zaze::cout << boost::format("  Portrait size: %d\n") % P;
        zaze::cout << boost::format("  Relative sigmas: %d, %d, %d, %d\n") % (sg[0] / P) % (sg[1] / P) % (sg[2] / P) %
                          (sg[3] / P);
        zaze::cout << boost::format("  Sigmas: %d, %d, %d, %d\n") % sg[0] % sg[1] % sg[2] % sg[3];
    }

    // Number of the stage the mask is built from: 0 is the input, 4 the coarsest blur. With any
    // other value the plane stays 0, and the picture passes unchanged unless disable_mask is set
    // or the mask is shown.
    const int src = set.get<int>("mask_source", 4);
    ImageDataF maskImage(input->size(), 0.0f, ImageDataColorProfileType(7));
    float* M = maskImage.data();
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = ctx.output->data();
    auto B = std::make_shared<ImageData>(input->size(), ImageDataColorProfileType(7));
    ImageDataPtr C;
    // Gaussian blurs add in squares: getting from sigma 3 to sigma 5 takes a further blur of
    // sqrt(25 - 9) = 4. Equal or falling sigmas give 0 instead of the root of a negative number.
    auto step = [](float s1, float s0) {
        const float d = s1 * s1 - s0 * s0;
        return d > 0.0f ? std::sqrt(d) : 0.0f;
    };
    // Adds B as it stands at the call, so each call belongs after the blur of its stage and before
    // the next one.
    auto accumulate = [&](float k) {
        const PixelRGB<float>* b = B->data();
        forEachPixel(W, H, [&](size_t i) {
            out[i].r += k * b[i].r;
            out[i].g += k * b[i].g;
            out[i].b += k * b[i].b;
        });
    };
    // Stage 0 takes the input because B has not been filled yet.
    auto maskAt = [&](int stage) {
        if (src == stage) buildSkinMask(stage == 0 ? in : B->data(), M, W, H);
    };

    maskAt(0);
    skin::blurToScale(in, B, sg[0]);
    maskAt(1);
    // Assigns where later stages add, since the output holds nothing usable yet. With b0 to b3 for
    // the four blurs, the weights kS, kM - kS, kL - kM and -kL regroup to kS * (b0 - b1) + kM *
    // (b1 - b2) + kL * (b2 - b3). They sum to 0, so a flat area does not change: kS = -0.75, kM =
    // -0.3 and kL = 0 give -0.75, 0.45, 0.3 and 0.
    forEachPixel(W, H, [&, b = B->data()](size_t i) { out[i] = {b[i].r * kS, b[i].g * kS, b[i].b * kS}; });

    // Starts from the previous result, so step supplies only the sigma still lacking; the stages
    // have to run from fine to coarse.
    skin::blurToScale(B->data(), B, step(sg[1], sg[0]));
    maskAt(2);
    accumulate(kM - kS);

    skin::blurToScale(B->data(), B, step(sg[2], sg[1]));
    maskAt(3);
    // Keeps the third blur for the structure test below, because the next call overwrites B.
    if (coef != 0.0f) C = std::make_shared<ImageData>(*B);
    accumulate(kL - kM);

    skin::blurToScale(B->data(), B, step(sg[3], sg[2]));
    maskAt(4);

    // Has to come after the last maskAt, since building the mask overwrites M.
    if (coef != 0.0f) {
        // Where the two coarsest stages differ a lot relative to their level there is structure
        // (hair, eyes, edges) to keep. Black in both has no level: it counts as no structure.
        forEachPixel(W, H, [&, b = B->data(), c = C->data()](size_t i) {
            const float diff = (std::fabs(b[i].r - c[i].r) + std::fabs(b[i].g - c[i].g) + std::fabs(b[i].b - c[i].b)) *
                               0.33333334f;
            const float mb = (std::fabs(b[i].r) + std::fabs(b[i].g) + std::fabs(b[i].b)) * 0.33333334f;
            const float mc = (std::fabs(c[i].r) + std::fabs(c[i].g) + std::fabs(c[i].b)) * 0.33333334f;
            const float level = std::max(mb, mc);
            const float rel = level > 0.0f ? diff / level : 0.0f;
            // A soft switch around threshold: with threshold 0.7, smoothness 0.1 and coef -1, rel
            // = 0.7 halves the mask, rel = 0.2 leaves 0.993 of it and rel = 1.2 leaves 0.007. A
            // negative coefficient thus shields structure, and a positive one strengthens the
            // effect there.
            M[i] *= 1.0f + coef / (1.0f + std::exp((threshold - rel) / thresholdSmooth));
        });
    }
    accumulate(-kL);

    // The view shows M after the structure step, even when disable_mask is set.
    if (showMask) {
        forEachPixel(W, H, [&](size_t i) { out[i] = {M[i], M[i], M[i]}; });
    } else {
        const bool noMask = set.get<bool>("disable_mask", false);
        forEachPixel(W, H, [&](size_t i) {
            const float m = noMask ? 1.0f : M[i];
            // For an input of 0.8 and a sum of -0.075, m = 1 gives 0.725 and m = 0.5 gives 0.7625.
            // Nothing is clamped here, so the result can leave 0..1.
            out[i] = {in[i].r + m * out[i].r, in[i].g + m * out[i].g, in[i].b + m * out[i].b};
        });
    }

    if (verboseLevel >= 1)
        zaze::cout << boost::format("Finished Skin Softener effect on %d x %d image\n") % W % H << timer.format(6)
                   << "\n";
    return true;
}

}  // namespace vexa
