/*
 * Equalises lightness locally. A grid of tiles yields one curve each, every pixel's lightness is
 * blended from the curves of its nearest tiles, and the result is divided by a normalisation
 * value, mixed with the input by the boost amount and finally lifted in the shadows. Curves and
 * dividers live in two static caches under one key, a hash of the picture and the curve settings.
 * Their records carry the size they were measured on, so that a larger picture can replace them
 * under the record's mutex.
 */
#include <vexa/tone_effects/DynamicContrastEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <boost/format.hpp>
#include <boost/timer/timer.hpp>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/PowFunc.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/tone_effects/DynamicContrastTiles.h>
#include <vexa/utils/Hash/SHA3.h>
#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {

const char* const DynamicContrastEffect::kIdentifier = "VEXADynamicContrastEffect";
const char* const DynamicContrastEffect::kExpertIdentifier = "VEXAVantixAIExpertEffect";

namespace {

using dyncontrast::Curves;

const char kBoost[] = "Boost";
constexpr float kBinScale = 0.99998474f;
// Beyond this many source pixels, curves of a source of kAcceptedPixels are good enough.
constexpr int64_t kLargePixels = 6005000;
constexpr int64_t kAcceptedPixels = 1500000;

// Slider value 100 is neutral and both branches meet there at 1: 50 gives 0.5 and 150 gives 1 /
// 0.5 = 2. The floor keeps the divisor above zero at 200, where the result is 10000.
float powerFrom(float value) {
    const float s = value * 0.01f;
    return s < 1.0f ? s : 1.0f / std::max(2.0f - s, 0.0001f);
}

// Slider value 0 is neutral: -25 gives 0.75 and 50 gives 1 / 0.5 = 2. The floor avoids a division
// by zero at 100.
float correctionFrom(float value) {
    const float c = value * 0.01f;
    return c < 0.0f ? 1.0f + c : 1.0f / std::max(1.0f - c, 0.0001f);
}

// A parameter of the effect by name, without the missing-parameter warning of the lookup:
// the plain identifier takes these strengths from its settings.
const Parameter* find(const std::vector<Parameter>& list, const char* name) {
    for (const auto& p : list)
        if (p.name == name) return &p;
    return nullptr;
}

template <typename T>
void say(int verbose, int level, const T& text) {
    if (verbose >= level) zaze::cout << text;
}

// Hashed as raw bytes into the cache key, so it must have no padding: stray bytes would make equal
// settings hash differently. Nine fields of 4 bytes make the 36 asserted below.
struct Block {
    int32_t bins, nx, ny;
    float sigmaA, pS, shadowsAmount, pH, pC;
    int32_t mode;
};
static_assert(sizeof(Block) == 36);

}  // namespace

const EffectDescription& DynamicContrastEffect::description() {
    static const EffectDescription d{kIdentifier, {{kBoost, 0, 100, 0}}};
    return d;
}

const EffectDescription& DynamicContrastEffect::expertDescription() {
    static const EffectDescription d{kExpertIdentifier,
                                     {{"Histogram smoothing", 0, 100, 30},
                                      {"Shadows", 0, 200, 100},
                                      {"Highlights", 0, 200, 150},
                                      {"Histogram correction", -100, 100, -25},
                                      {"Grid size", 2, 32, 15},
                                      {"Saturation", 0, 100, 24},
                                      {"Filtering Mode", 0, 20, 10},
                                      {kBoost, 0, 100, 0}}};
    return d;
}

DynamicContrastEffect::DynamicContrastEffect(const std::string& id)
    : implementation(std::make_unique<Implementation>(*this)) {
    // The identifier comes before the defaults because getDefaultParameters chooses its list by
    // it.
    identifier = id;
    setParametersDefault();
}

DynamicContrastEffect::~DynamicContrastEffect() = default;

std::vector<Parameter> DynamicContrastEffect::getDefaultParameters() const {
    static const std::vector<Parameter> expert = expertDescription().defaultParameters();
    return identifier == kExpertIdentifier ? expert : defaults();
}

bool DynamicContrastEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // Each call works on an Implementation of its own, while the member one answers
    // getInRectForOutRect. The caches are static, so they outlive this temporary.
    return Implementation(*this).processImage(ctx);
}

Rect DynamicContrastEffect::getInRectForOutRect(Rect rect) const { return implementation->getInRectForOutRect(rect); }

// Built on first use and shared by all instances of the effect, so curves computed in one render
// serve another with the same key.
DynamicContrastEffect::Implementation::CdfCache& DynamicContrastEffect::Implementation::cdf_cache() {
    static CdfCache cache;
    return cache;
}

DynamicContrastEffect::Implementation::NormCache& DynamicContrastEffect::Implementation::norm_cache() {
    static NormCache cache;
    return cache;
}

// The size that the tile grid covers: the crop's if there is one, else the transform's, else the
// input's. It is empty when neither transform settings nor an input are at hand.
Size DynamicContrastEffect::Implementation::fullSize(const EffectCallContext* ctx) const {
    const auto& extra = effect.additionalSettings;
    if (extra && extra->transformSettings) {
        const ImageTransformSettings& ts = *extra->transformSettings;
        if (ts.crop == CropDescriptionNone) return ts.size;
        return ts.crop.rect.size();
    }
    if (ctx && ctx->input) return ctx->input->size();
    return {};
}

void DynamicContrastEffect::Implementation::getGridSize(int& nx, int& ny, Size full) const {
    const Parameter* p = find(effect.parameters, "Grid size");
    const int g = p ? int(p->value) : effect.settings.get<int>("heq_grid_size", 15);
    const int longer = std::max(full.width, full.height), shorter = std::min(full.width, full.height);
    if (full.width == full.height || longer <= 0) {
        nx = ny = g;
        return;
    }
    // The longer side gets g cells and the shorter one a proportional number, so cells stay nearly
    // square: 6000 x 4000 with g = 15 gives 15 x 10. A very narrow picture still gets one cell.
    const int n = std::max(1, int(std::lround(float(shorter) * (float(g) / float(longer)))));
    if (full.width > full.height) {
        nx = g;
        ny = n;
    } else {
        nx = n;
        ny = g;
    }
}

Rect DynamicContrastEffect::Implementation::getInRectForOutRect(Rect out) const {
    const auto& extra = effect.additionalSettings;
    if (!extra || !extra->transformSettings) return out;
    const ImageTransformSettings& ts = *extra->transformSettings;
    const Size full = fullSize(nullptr);
    int nx, ny;
    getGridSize(nx, ny, full);
    const float sigma = effect.settings.get<float>("hist_weight_sigma_relative", 1.0f);
    const float window = effect.settings.get<float>("hist_window_r_relative", 3.0f);
    // How far a tile's histogram window reaches, in cells: 3.5 with the fallback settings.
    const float k = window * sigma + 0.5f;
    const float s = ts.roi.width > 0.0f ? float(ts.size.width) / ts.roi.width : 1.0f;
    // Both margins are negative because of -s, so adding them moves the left and top edges
    // outwards and subtracting them moves the right and bottom ones. A full width of 3000 in 15
    // columns has cells of 200 pixels, which at s = 1 and k = 3.5 makes dx -700.
    const int dx = int(float(full.width) / float(std::max(nx, 1)) * k * -s);
    const int dy = int(float(full.height) / float(std::max(ny, 1)) * k * -s);
    const int x0 = std::max(0, out.x + dx), y0 = std::max(0, out.y + dy);
    const int x1 = std::min(ts.size.width, out.x + out.width - dx);
    const int y1 = std::min(ts.size.height, out.y + out.height - dy);
    // A rectangle that lies wholly outside the picture, even with its margins, needs no input.
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return Rect{0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool DynamicContrastEffect::Implementation::processImage(EffectCallContext& ctx) {
    const EffectSettings& set = effect.settings;
    const auto& params = effect.parameters;
    cdf_cache().setLimit(set.get<unsigned long>("cdf_cache_size_limit", 4));
    norm_cache().setLimit(set.get<unsigned long>("norm_cache_size_limit", 4));

    const Parameter* boost = find(params, kBoost);
    // The limit caps the mix: with the fallback of 0.9, a boost of 100 still keeps a tenth of the
    // input. Without the parameter the amount is 0.
    const float amount = (boost ? boost->value : 0.0f) * 0.01f * set.get<float>("amount_limit", 0.9f);
    const int verbose = set.get<int>("verbose_level", ::vexa::settings().get<int>("verbose_level", 0));
    dyncontrast::TileSettings tiles;
    tiles.verbose = verbose;
    tiles.debugDir = set.get<std::string>("debug_output_dir", ::vexa::settings().get<std::string>("debug_output_dir", ""));
    tiles.bins = set.get<int>("histogram_bins_number", 512);
    if (tiles.bins < 2) {
        writeDiagnosticf(std::source_location::current(), "histogram_bins_number %d is below 2", tiles.bins);
        return false;
    }

    // A parameter wins and is mapped from slider units; a setting is taken as it stands, already
    // in the target unit. The expert defaults of these strengths land on the fallbacks: smoothing
    // 30 gives 0.3, highlights 150 gives 2 and saturation 24 gives 0.24 * 0.5 = 0.12.
    auto derive = [&](const char* name, const char* key, float fallback, auto mapping) {
        const Parameter* p = find(params, name);
        const float v = p ? mapping(p->value) : set.get<float>(key, fallback);
        say(verbose, 1, boost::format("%s = %d\n") % key % v);
        return v;
    };
    tiles.sigmaA = derive("Histogram smoothing", "histogram_filter_sigma_amplitude", 0.3f, [](float v) { return v * 0.01f; });
    tiles.pS = derive("Shadows", "histogram_filter_curve_power_shadows", 1.0f, powerFrom);
    tiles.pH = derive("Highlights", "histogram_filter_curve_power_highlights", 2.0f, powerFrom);
    tiles.pC = derive("Histogram correction", "hist_correction_power", 0.75f, correctionFrom);
    const float satLimit = set.get<float>("saturation_correction_limit", 0.5f);
    const float satAmount = derive("Saturation", "saturation_correction_amount", 0.12f,
                                   [satLimit](float v) { return v * 0.01f * satLimit; });
    {
        const Parameter* p = find(params, "Filtering Mode");
        // The slider's 0 to 20 becomes mode 0, 1 or 2 by truncation, so 10 gives 1 and 19 still
        // gives 1.
        tiles.mode = p ? int(p->value * 0.1f) : int(set.get<float>("histogram_filtering_mode", 2.0f));
        say(verbose, 1, boost::format("histogram_filtering_mode = %d\n") % tiles.mode);
    }
    const float shadowsAmount = set.get<float>("shadows_correction_amount", 0.25f);
    tiles.sigmaRelative = set.get<float>("hist_weight_sigma_relative", 1.0f);
    tiles.windowRelative = set.get<float>("hist_window_r_relative", 3.0f);
    tiles.method = set.get<int>("hist_method", 1);
    tiles.trim = set.get<bool>("trim_pdfs", true);
    tiles.pdfThreshold = set.get<float>("pdf_threshold", 1.5f);
    tiles.zeroBorder = set.get<bool>("hist_filter_zero_border", true);
    const float satL = set.get<float>("saturation_correction_L", 0.08f);
    const float satDL = set.get<float>("saturation_correction_dL", 0.02f);

    const ImageData& input = *ctx.input;
    const int w = input.width(), h = input.height();
    say(verbose, 1, boost::format("Dynamic Contrast effect running on %d x %d picture\n") % w % h);
    boost::timer::cpu_timer total;
    const int debugView = set.get<int>("show_intermediate_result", 0);

    const Size full = fullSize(&ctx);
    // An empty region of interest stands for the whole picture.
    const Rect region = ctx.roi.isEmpty() ? Rect{0, 0, full.width, full.height} : ctx.roi;
    const dyncontrast::CoordinateMap map = dyncontrast::coordinateMap(full, region, input.size());
    getGridSize(tiles.nx, tiles.ny, full);

    // Curves belong to the whole picture: a region is equalised from the thumbnail.
    const bool wholePicture = region == Rect{0, 0, full.width, full.height};
    ImageDataPtrConst source = ctx.input;
    if (!wholePicture) {
        if (!ctx.reference) {
            if (verbose >= 1) writeDiagnosticAs("", "No valid histogram source!");
            return false;
        }
        source = ctx.reference;
        say(verbose, 1, boost::format("Using thumbnail as the source for histogram for %d x %d image\n") % w % h);
    }
    // The reference is hashed whenever there is one, so a whole render and its regions share an
    // entry even though their curves may come from pictures of different size. The sizes in the
    // record tell these apart.
    const ImageDataPtrConst keyImage = ctx.reference ? ctx.reference : ctx.input;

    SHA3 hasher(SHA3::Bits256);
    hasher.add(keyImage->data(), size_t(keyImage->sizeInBytes()));
    const Block block{tiles.bins, tiles.nx, tiles.ny, tiles.sigmaA, tiles.pS, shadowsAmount, tiles.pH, tiles.pC, tiles.mode};
    hasher.add(&block, sizeof(block));
    const std::string key = hasher.getHash();
    // Just under the bin count: 512 bins give about 511.99, so a lightness of 1 still truncates to
    // the last index, 511.
    const float binScale = float(tiles.bins) * kBinScale;

    const int64_t sourcePixels = source->area();
    const int64_t inputPixels = input.area();
    // Throws instead of returning null: a failure then leaves before a new record is handed over
    // or an existing one is changed.
    auto compute = [&](float& maxL, float& ratio) {
        const dyncontrast::SourceStatistics stats = dyncontrast::sourceStatistics(*source, inputPixels);
        maxL = stats.max_l;
        ratio = stats.high_l_ratio;
        say(verbose, 2, boost::format("Calculated max_l = %d, high_l_ratio = %d\n") % maxL % ratio);
        auto curves = dyncontrast::computeTileCurves(*source, maxL, tiles);
        if (!curves) throw std::runtime_error("tile curves could not be computed");
        return std::shared_ptr<const Curves>(std::move(curves));
    };

    // Curves: a miss computes once for every render that asks for the same key meanwhile.
    bool computed = false;
    std::shared_ptr<const Curves> curves;
    float maxL = 1.0f, highRatio = 0.0f;
    const auto result = cdf_cache().get(key, [&] {
        computed = true;
        say(verbose, 2, boost::format("Cache miss! Calculate histogram with %d bins on %d x %d image\n") % tiles.bins %
                            source->width() % source->height());
        auto record = std::make_shared<cdf_cache_data_t>();
        record->width = source->width();
        record->height = source->height();
        record->curves = compute(record->max_l, record->high_l_ratio);
        return record;
    });
    const std::shared_ptr<cdf_cache_data_t> record = result.get();
    {
        // Another render may be replacing the record, so the curves and the two values measured
        // with them are read together under its lock. The shared pointer keeps the curves alive
        // afterwards.
        std::lock_guard lock(record->mutex);
        const int64_t cached = int64_t(record->width) * record->height;
        // Curves count as good enough if this call made them, if they come from at least as many
        // pixels, or if the source is very large and they come from an accepted size. A source of
        // 12 million pixels takes curves of 2 million; one of 4 million computes its own.
        if (computed || cached >= sourcePixels || (sourcePixels > kLargePixels && cached >= kAcceptedPixels)) {
            if (!computed)
                say(verbose, 2, boost::format("Cache hit! Got histograms with %d bins calculated on %d x %d image\n") %
                                    tiles.bins % record->width % record->height);
            curves = record->curves;
            maxL = record->max_l;
            highRatio = record->high_l_ratio;
        }
    }
    if (!curves) {
        say(verbose, 2,
            boost::format("But cached histograms were calculated on smaller image and will be updated using curent %d x "
                          "%d image!\n") %
                source->width() % source->height());
        // Computed without holding the lock, so other renders can go on reading the record. The
        // size is compared again afterwards because another thread may have stored a larger result
        // meanwhile; this render uses its own curves either way.
        curves = compute(maxL, highRatio);
        std::lock_guard lock(record->mutex);
        if (int64_t(record->width) * record->height < sourcePixels) {
            record->width = source->width();
            record->height = source->height();
            record->curves = curves;
            record->max_l = maxL;
            record->high_l_ratio = highRatio;
            say(verbose, 2, "Cache entry is updated!\n");
        } else {
            say(verbose, 2, "Cache entry is updated in other thread and the update is not needed!\n");
        }
    }

    // Pixel mapping.
    const PowFunc satPower(1.0f - satAmount, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
    // Pixels are scaled by the same maximum that was passed in when the curves were computed, so
    // both share one lightness range.
    const float invMax = 1.0f / maxL;
    const PixelRGB<float>* in = input.data();
    PixelRGB<float>* out = ctx.output->data();
    const int nx = tiles.nx, ny = tiles.ny;
    forEachPixel(w, h, [&](size_t i) {
        const int x = int(i % size_t(w)), y = int(i / size_t(w));
        const PixelRGB<float> p = in[i];
        float Hd, S, L;
        Rgb2Hsl(&Hd, &S, &L, std::clamp(p.r * invMax, 0.0f, 1.0f), std::clamp(p.g * invMax, 0.0f, 1.0f),
                std::clamp(p.b * invMax, 0.0f, 1.0f));
        // The half cell puts tile centres at whole numbers: with 15 cells, v = 0.5 gives 7, the
        // centre of the middle tile. Clamping makes pixels beyond the outermost centres use the
        // edge tile alone, and NaN goes to the first tile.
        auto grid = [](float v, int cells) {
            const float g = float(cells) * v - 0.5f;
            return std::isnan(g) ? 0.0f : std::clamp(g, 0.0f, float(cells - 1));
        };
        const float gx = grid(float(x) * map.sx + map.ox, nx), gy = grid(float(y) * map.sy + map.oy, ny);
        const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
        const float fx = gx - float(x0), fy = gy - float(y0);
        auto V = [&](int cx, int cy, float wx, float wy) {
            // This test also guards the index: in the last column or row the fraction is 0, and
            // the neighbour at x0 + 1 or y0 + 1 does not exist.
            if (wx == 0.0f || wy == 0.0f) return 0.0f;
            return dyncontrast::curveValue((*curves)[size_t(cy) * size_t(nx) + size_t(cx)], L, binScale);
        };
        const float N = (V(x0 + 1, y0 + 1, fx, fy) * fx + V(x0, y0 + 1, 1 - fx, fy) * (1 - fx)) * fy +
                        (V(x0 + 1, y0, fx, 1 - fy) * fx + V(x0, y0, 1 - fx, 1 - fy) * (1 - fx)) * (1 - fy);
        // The debug views replace the pixel only here; normalising, mixing and the shadow lift
        // below still apply to them.
        if (debugView == 12) {
            out[i] = {N, N, N};
            return;
        }
        const float S1 = satPower(S);
        const float R = std::max(L - N, 0.0f) / satDL;
        const float T = (1.0f - L) / satL;
        // At white the saturation no longer matters; the ratio would divide by zero.
        const float factor = N < 1.0f ? (1.0f - 1.0f / (R * R * 0.5f + (R + 1.0f))) * (1.0f / (T * T * 0.5f + (T + 1.0f))) *
                                                ((1.0f - L) / (1.0f - N) - 1.0f) +
                                            1.0f
                                      : 1.0f;
        const float S2 = factor * S1;
        if (debugView == 14) {
            out[i] = {S2, S2, S2};
        } else if (debugView == 13) {
            out[i] = {S, S, S};
        } else {
            float r, g, b;
            Hsl2Rgb(&r, &g, &b, Hd, std::isnan(S2) ? 0.0f : std::clamp(S2, 0.0f, 1.0f), std::clamp(N, 0.0f, 1.0f));
            out[i] = {r, g, b};
        }
    });

    // Divider.
    bool dividerComputed = false;
    float divider = 0.0f;
    const auto normResult = norm_cache().get(key, [&] {
        dividerComputed = true;
        say(verbose, 2, "Cache miss!\n");
        auto rec = std::make_shared<norm_cache_data_t>();
        rec->width = w;
        rec->height = h;
        boost::timer::cpu_timer timer;
        const PixelRGB<float>* data = out;
        size_t count = size_t(inputPixels);
        if (region.width != full.width || region.height != full.height) {
            if (ctx.reference) {
                say(verbose, 2, "Using thumbnail for normalization divider calculation\n");
                data = ctx.reference->data();
                count = size_t(ctx.reference->area());
            } else {
                writeDiagnosticAs("", "Insufficient information for correct normalization! Using current window.");
            }
        }
        rec->divider = dyncontrast::normalisationDivider(data, count, highRatio);
        say(verbose, 2, boost::format("Calculated on %d x %d image normalization divider: %d\n") % w % h % rec->divider);
        say(verbose, 2, timer.format(6));
        return rec;
    });
    const std::shared_ptr<norm_cache_data_t> normRecord = normResult.get();
    if (dividerComputed) {
        divider = normRecord->divider;
    } else {
        {
            std::lock_guard lock(normRecord->mutex);
            const int64_t cached = int64_t(normRecord->width) * normRecord->height;
            say(verbose, 2, boost::format("Cache hit! Cached normalization divider value %d calculated on %d x %d image. ") %
                                normRecord->divider % normRecord->width % normRecord->height);
            // A region accepts the cached divider whatever its size, since it sees only part of
            // the picture. A whole picture asks for enough pixels, as for the curves; otherwise
            // the divider stays 0, and the test below then measures the mapped output.
            if (region.width != full.width || region.height != full.height || cached >= inputPixels ||
                (inputPixels > kLargePixels && cached >= kAcceptedPixels)) {
                divider = normRecord->divider;
                say(verbose, 2, "Using cached value.\n");
            } else {
                say(verbose, 2, "But calculating new divider!\n");
            }
        }
        if (!(divider > 0.0f)) {
            boost::timer::cpu_timer timer;
            divider = dyncontrast::normalisationDivider(out, size_t(inputPixels), highRatio);
            say(verbose, 2, boost::format("Calculated on %d x %d image normalization divider: %d\n") % w % h % divider);
            say(verbose, 2, timer.format(6));
        }
        std::lock_guard lock(normRecord->mutex);
        if (int64_t(normRecord->width) * normRecord->height < inputPixels) {
            normRecord->width = source->width();
            normRecord->height = source->height();
            normRecord->divider = divider;
        }
    }
    // Written as a negated comparison so that NaN, too, falls back to 1.
    if (!(divider > 0.0f)) divider = 1.0f;
    say(verbose, 2, boost::format("Normalizing by %d quantile value: %d\n") % highRatio % divider);

    // The amount is folded into the divisor to save a multiplication per channel. With amount 0.45
    // and divider 0.9 it is 0.5: an input of 0.4 mapped to 0.6 gives 0.55 * 0.4 + 0.5 * 0.6 =
    // 0.52.
    const float invDivider = amount / divider;
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> a = in[i], o = out[i];
        out[i] = {(1.0f - amount) * a.r + invDivider * o.r, (1.0f - amount) * a.g + invDivider * o.g,
                  (1.0f - amount) * a.b + invDivider * o.b};
    });

    // The lift grows with the boost, so at amount 0 it is skipped and the mix above has already
    // returned the input's values.
    const float gamma = shadowsAmount * amount;
    if (gamma > 0.0f) {
        say(verbose, 2, boost::format("Correcting shadows by gamma value: %d\n") % gamma);
        // The radius is 2.25 % of the full picture's width in output pixels, so a region and a
        // whole render at one scale agree. A region 1500 wide out of 6000, drawn 800 pixels wide,
        // gives 4 * 0.0225 * 800 = 72.
        const float radius = float(full.width) / float(std::max(region.width, 1)) * 0.0225f * float(w);
        dyncontrast::liftShadows(ctx.output, gamma, radius);
    }
    say(verbose, 1, boost::format("Finished Dynamic contrast effect on %d x %d image") % w % h);
    say(verbose, 1, total.format(6));
    return true;
}

}  // namespace vexa
