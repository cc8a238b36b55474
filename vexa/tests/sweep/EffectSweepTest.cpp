// Every effect of the catalogue over a grid of its sliders, on a small real photograph and a
// small real HDR, held to what must always hold on real pictures: finite values, no values the
// input did not have beyond the effect's declared handling of light above 1, no isolated
// colour specks, strength sliders that respond in one direction, and at the defaults the
// picture left as it was, but for the effects whose defaults are a look of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/core/CropDescription.h>
#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/io/ImageReader.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/processor/RenderSupport.h>

#include "support/Capture.h"
#include "support/PictureChecks.h"
#include "support/TestData.h"

namespace {

using namespace vexa;
using Rgb = PixelRGB<float>;

struct Picture {
    std::string name;
    ImageDataPtr pixels;
    // What the processor hands every render as reference: the layer's thumbnail, at most 120
    // pixels wide, whose averaging takes the small lights of an HDR picture down.
    ImageDataPtr reference;
    float lo = 0, hi = 0;  // the input's range over all channels
    bool hdr = false;
    int zoom = 1;  // the render's scale: the region rendered is this many times smaller
    // A picture at its full size takes each slider alone at its ends: the faults that show only
    // there (specks of a filter's reach, the light of a merge's every lamp) need no finer grid.
    bool full = false;
    // A window of a whole picture: the whole as the render's source, the window its region.
    ImagePtr source;
    Rect region;
    ImageDataPtr whole;  // that whole picture's pixels
};

void measureRange(Picture& p) {
    p.reference = p.pixels->resize(thumbnailSizeFor(p.pixels->size()), Rect(), true);
    p.lo = 1e30f, p.hi = -1e30f;
    for (int64_t i = 0; i < p.pixels->area(); ++i)
        for (float v : {p.pixels->data()[i].r, p.pixels->data()[i].g, p.pixels->data()[i].b})
            p.lo = std::min(p.lo, v), p.hi = std::max(p.hi, v);
}

// A sample file opened as the application opens it, at most `side` pixels on its longer side,
// in the working space the effects receive.
Picture openSample(const std::string& relative, int side, bool hdr) {
    Picture p;
    p.name = relative;
    p.hdr = hdr;
    const auto path = vxtest::testDataFile(relative);
    if (path.empty()) return p;
    const Size full = ImageReader::instance()->getImageSize(path.string());
    if (full.width <= 0 || full.height <= 0) return p;
    const float s = float(side) / float(std::max(full.width, full.height));
    const Size size{std::max(1, int(float(full.width) * s)), std::max(1, int(float(full.height) * s))};
    const ImageReaderResult r = ImageReader::instance()->open(path.string(), size, ImageReaderOpenFlag_None, nullptr);
    if (!r.image) return p;
    p.pixels = r.image->imageData(size, Rect(), false);
    if (p.pixels) measureRange(p);
    return p;
}

// The St. Louis night bracket merged as a document is, made once; empty when absent.
const ImagePtr& stLouisMerge() {
    static const ImagePtr merge = []() -> ImagePtr {
        std::vector<std::string> paths;
        for (const char* n : {"0_StLouisArchMultExpEV-4.72.jpeg", "1_StLouisArchMultExpEV-1.82.jpeg",
                              "2_StLouisArchMultExpEV+1.18.jpeg", "3_StLouisArchMultExpEV+4.09.jpeg"}) {
            const auto path = vxtest::testDataFile(std::string("brackets-stlouis-arch/") + n);
            if (path.empty()) return nullptr;
            paths.push_back(path.string());
        }
        return make_HDR(paths, HDRSettings{}, SizeZero, {}).first;
    }();
    return merge;
}

// That merge two stops up, as an edit of the document takes it: the merge brings its light under
// white, and here its lamps and lit clouds stand above 1 again, the light above 1 that the
// processor's checks below are for. Empty when the brackets are absent.
const ImagePtr& stLouisTwoStopsUp() {
    static const ImagePtr bright = []() -> ImagePtr {
        const ImageDataPtr pixels = stLouisMerge() ? stLouisMerge()->imageData(SizeZero, RectZero, true) : nullptr;
        if (!pixels) return nullptr;
        auto up = pixels->copy(RectZero);
        for (int64_t i = 0; i < up->area(); ++i) {
            Rgb& v = up->data()[i];
            v = {v.r * 4.0f, v.g * 4.0f, v.b * 4.0f};
        }
        return std::make_shared<Image>(std::make_shared<const ImageSource>(up, stLouisMerge()->imageSource()->metadata()));
    }();
    return bright;
}

// That merge taken at every 8th pixel (0.09 MP).
Picture mergedBracket() {
    Picture p;
    p.name = "stlouis-merge";
    p.hdr = true;
    if (!stLouisMerge()) return p;
    const ImageDataPtr merged = stLouisMerge()->imageData(SizeZero, RectZero, true);
    if (!merged) return p;
    // Every 8th pixel, not an area mean: the lights keep their saturated colours.
    const int f = 8, w = merged->width() / f, h = merged->height() / f;
    p.pixels = std::make_shared<ImageData>(Size{w, h}, merged->colorProfileType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels->at(x, y) = merged->at(x * f + f / 2, y * f + f / 2);
    measureRange(p);
    return p;
}

// The whole merge, 2816 x 2112.
Picture fullSizeMerge(const ImagePtr& merge = stLouisMerge(), std::string name = "stlouis-merge at full size") {
    Picture p;
    p.name = std::move(name);
    p.hdr = p.full = true;
    if (!merge) return p;
    p.pixels = merge->imageData(SizeZero, RectZero, true);
    if (p.pixels) measureRange(p);
    return p;
}

std::shared_ptr<Image> sourceOf(const ImageDataPtrConst& data);

// A 1024 x 768 window of a night picture at its full resolution, rendered as the editor renders
// that region at 100 %: a lit sign, dark sky over buildings with lit windows, street lamps.
Picture nightWindow(std::string name, const ImageDataPtr& whole, ImagePtr source, bool hdr) {
    Picture p;
    p.name = std::move(name);
    p.hdr = hdr;
    p.full = true;
    if (!whole || whole->width() < 1424 || whole->height() < 1488) return p;
    p.region = Rect{400, 720, 1024, 768};
    p.pixels = std::make_shared<ImageData>(*whole->copy(p.region));
    measureRange(p);
    p.reference = whole->resize(thumbnailSizeFor(whole->size()), Rect(), true);
    p.source = source ? std::move(source) : sourceOf(whole);
    p.whole = whole;
    return p;
}

Picture mergeWindow() {
    if (!stLouisMerge()) return Picture{};
    const ImageDataPtr whole = stLouisMerge()->imageData(SizeZero, RectZero, true);
    return nightWindow("stlouis-merge at full size", whole, stLouisMerge(), true);
}

// One frame of the night bracket as it was shot: dark sky, noise and small bright lamps.
Picture nightFrame() {
    const Picture whole = openSample("brackets-stlouis-arch/1_StLouisArchMultExpEV-1.82.jpeg", 2816, false);
    return nightWindow(whole.name + " at full size", whole.pixels, nullptr, false);
}

const std::vector<Picture>& pictures() {
    static const std::vector<Picture> list = [] {
        std::vector<Picture> out;
        for (Picture p : {openSample("brackets-ghost-people/IMG_0960.JPG", 360, false), mergedBracket(),
                          openSample("hdr-images/radiance/Oxford_Church.hdr", 300, true), mergeWindow(), nightFrame()})
            if (p.pixels) out.push_back(std::move(p));
        // The photograph once more at a render scale of 20: radii that follow the render's scale
        // take the sizes they have on a full-size render of a 36-MP frame (7360 pixels wide).
        if (!out.empty() && !out.front().hdr) {
            Picture zoomed = out.front();
            zoomed.name += " at scale 20";
            zoomed.zoom = 20;
            out.push_back(std::move(zoomed));
        }
        return out;
    }();
    return list;
}

std::shared_ptr<Image> sourceOf(const ImageDataPtrConst& data) {
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(std::make_shared<ImageData>(*data), std::move(metadata)));
}

struct Render {
    bool finite = true;
    float lo = 0, hi = 0;
    double chroma = 0;  // share of isolated colour specks
    double lone = 0;    // share of pixels standing alone, brighter or darker than all around
    float rise = 0, fall = 0;  // the largest rise and fall of a channel at or above black against the input
    double change = 0;  // mean absolute change against the render at the defaults
    float largest = 0;  // the largest change of one channel against the input
    ImageDataPtr pixels;
};

Render render(Effect& effect, const Picture& picture, const ImageData* atDefaults) {
    EffectCallContext ctx;
    ctx.input = picture.pixels;
    ctx.output = std::make_shared<ImageData>(picture.pixels->size(), Rgb{-7.f, -7.f, -7.f},
                                             picture.pixels->colorProfileType());
    ctx.roi = picture.pixels->rect();
    ctx.roi.width = std::max(1, ctx.roi.width / picture.zoom);
    ctx.roi.height = std::max(1, ctx.roi.height / picture.zoom);
    ctx.image = sourceOf(picture.pixels);
    if (picture.source) ctx.roi = picture.region, ctx.image = picture.source;
    ctx.reference = picture.reference;
    auto extra = std::make_shared<EffectAdditionalSettings>();
    auto ts = std::make_shared<ImageTransformSettings>();
    ts->size = ts->finalSize = picture.pixels->size();
    ts->roi = RectF{0, 0, float(picture.pixels->width()), float(picture.pixels->height())};
    if (picture.source) {
        ts->size = picture.source->size();
        ts->roi = RectF{float(picture.region.x), float(picture.region.y), float(picture.region.width),
                        float(picture.region.height)};
    }
    extra->transformSettings = ts;
    effect.setAdditionalSettings(extra);
    effect.processImageWrapper(ctx);
    Render r;
    const ImageData& out = *ctx.output;
    r.lo = 1e30f, r.hi = -1e30f;
    double change = 0;
    const ImageData& base = atDefaults ? *atDefaults : *picture.pixels;
    for (int64_t i = 0; i < out.area(); ++i) {
        const Rgb o = out.data()[i], in = base.data()[i];
        for (float v : {o.r, o.g, o.b}) {
            if (!std::isfinite(v)) r.finite = false;
            else r.lo = std::min(r.lo, v), r.hi = std::max(r.hi, v);
        }
        change += std::fabs(o.r - in.r) + std::fabs(o.g - in.g) + std::fabs(o.b - in.b);
        const Rgb src = picture.pixels->data()[i];
        r.largest = std::max({r.largest, std::fabs(o.r - src.r), std::fabs(o.g - src.g), std::fabs(o.b - src.b)});
        // Light below black has no exposure to follow a slider by.
        for (const auto& [a, b] : {std::pair{o.r, src.r}, std::pair{o.g, src.g}, std::pair{o.b, src.b}})
            if (b >= 0.f) r.rise = std::max(r.rise, a - b), r.fall = std::max(r.fall, b - a);
    }
    r.change = change / (3.0 * double(out.area()));
    if (r.finite) {
        r.chroma = vxtest::chromaOutlierShare(*picture.pixels, out);
        r.lone = vxtest::lonePixelShare(*picture.pixels, out);
    }
    r.pixels = ctx.output;
    return r;
}

struct Setting {
    std::vector<std::pair<std::string, float>> values;
    bool end = false;  // a slider at an end of its range
    std::string text() const {
        std::string s;
        for (const auto& [n, v] : values) s += n + "=" + std::to_string(int(std::lround(v))) + " ";
        return s.empty() ? "defaults" : s;
    }
};

// A strength slider's two points on one side of its default: half-way and the end.
struct Side {
    size_t half, end;
    std::string name;
};

// Each slider alone at its ends and half-way from its default to each, then the first three
// sliders by pairs.
std::vector<Setting> grid(const EffectDescription& d, std::vector<Side>& sides) {
    std::vector<Setting> out{Setting{}};
    std::vector<const SliderRow*> rows;
    for (const SliderRow& r : d.sliders)
        if (!r.hidden && r.maxValue > r.minValue) rows.push_back(&r);
    for (const SliderRow* r : rows) {
        const bool strength = std::none_of(d.output.placeSliders.begin(), d.output.placeSliders.end(),
                                           [&](const char* n) { return std::string(n) == r->name; });
        const float def = r->defaultValue;
        for (float end : {r->minValue, r->maxValue}) {
            if (std::fabs(end - def) < 1e-6f) continue;
            out.push_back(Setting{{{r->name, 0.5f * (def + end)}}});
            out.push_back(Setting{{{r->name, end}}, true});
            if (strength) sides.push_back(Side{out.size() - 2, out.size() - 1, r->name});
        }
    }
    // Pairs: their ends and half-way points together (a fault may need two sliders away from
    // their defaults at once, as NL-Bayes did at low "Denoise" with a deep "Boost").
    auto points = [](const SliderRow& r) {
        const float def = r.defaultValue;
        std::vector<float> v;
        for (float end : {r.minValue, r.maxValue})
            if (std::fabs(end - def) > 1e-6f) v.push_back(end), v.push_back(0.5f * (def + end));
        return v;
    };
    const size_t n = std::min<size_t>(rows.size(), 3);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (float a : points(*rows[i]))
                for (float b : points(*rows[j]))
                    out.push_back(Setting{{{rows[i]->name, a}, {rows[j]->name, b}}, true});
    return out;
}

// At its defaults every effect leaves the picture as the user sees it as it was, up to its light
// rule: an effect whose parameters all stand at their defaults says it needs no processing, and
// the processor and the composites pass it over; one that runs all the same leaves the picture
// within 2e-4. But for the effects whose defaults are a look of their own (no limit there).
struct AtDefaults {
    const char* identifier;
    float departure;  // infinity: a look by design
    const char* why;
};
constexpr float kLook = std::numeric_limits<float>::infinity();
const std::vector<AtDefaults> kLooksAtDefaults = {
    {"VEXADenoiseLaplacianNLBEffect", kLook, "denoises as soon as it is added"},
    {"VEXASunLightRaysEffect", kLook, "draws its sun and rays"},
    {"VEXASimpleBlurEffect", kLook, "blurs at its default radius"},
    {"VEXABWChannelsEffect", kLook, "turns the picture black and white"},
    {"VEXASkinSoftenerEffect", kLook, "softens at its default amounts"},
};

// A call made straight to an effect at its defaults, which the processor never makes, may depart
// from the picture by the effect's own design; each is held to the largest change of a channel
// measured on the pictures, so that it cannot grow unseen, and must say it needs no processing.
const std::vector<AtDefaults> kDirectCallsAtDefaults = {
    {"VEXAAdjustableGraduatedEffect", 1.5f, "the band's contrast step clips light above 1 (1.45 on the merge, 0.04 on the photograph)"},
    {"VEXAContrastLumaEffect", 2.0f, "a lightness above 100 becomes 100 (1.92 on the merge, 0.04 on the photograph's light above 1)"},
    {"VEXAClarityEffect", 0.7f, "returns its input held to 0..2 (0.65 on the merge)"},
    {"VEXAPhotoshopBrightnessEffect", 0.7f, "leaves values in 0..2 unchanged and holds the rest at 2 (0.65)"},
    {"VEXASharpenEffect", 0.7f, "leaves the luminance but holds every channel to 0..2 (0.65)"},
    {"VEXACloneAndStampEffect", 1.0f, "samples the whole-size source where the test's zoomed region is not (0.94)"},
    {"VEXALensCorrectionEffect", 1.0f, "samples the whole-size source where the test's zoomed region is not (0.94)"},
    {"VEXAWhiteBalanceEffect", 0.2f, "sets negative cone responses to 0 (0.19 on the whole merge's lights)"},
    {"VEXARawWhiteBalanceEffect", 0.2f, "sets negative cone responses to 0 (0.19 on the whole merge's lights)"},
    {"VEXASplitWarmthEffect", 0.03f, "goes through Lab and back, whose curves are straight lines above 0.85 (0.025)"},
    {"VEXAVibranceEffect", 0.005f, "goes through its curve tables and colour table (0.0039)"},
    {"VEXAWarmSkylightEffect", 0.005f, "goes through XYZ, YUV and its colour table (0.0034)"},
    {"VEXAContrastAutoEffect", 0.001f, "takes luma and chroma by three-decimal coefficients and back (0.0008)"},
    {"VEXADenoiseLaplacianEffect", 0.001f, "goes through the colour matrix and back (0.0008)"},
    {"VEXADenoiseCoarseEffect", 0.35f, "smooths nothing at Coarse 0 but splits off its detail layer, clipped (0.32)"},
};

// The largest difference between a render at the defaults and the picture that effect should
// have left: the input, clipped to 0..1 for an effect that clips, where a channel below black
// may come out anywhere between its value and black.
float departureFromIdentity(const ImageData& out, const ImageData& in, LightAboveOne light) {
    float worst = 0;
    for (int64_t i = 0; i < out.area(); ++i) {
        const Rgb o = out.data()[i], v = in.data()[i];
        for (int k = 0; k < 3; ++k) {
            const float ok = k == 0 ? o.r : k == 1 ? o.g : o.b;
            float want = k == 0 ? v.r : k == 1 ? v.g : v.b;
            if (light == LightAboveOne::Clip) want = std::min(want, 1.0f);
            const float low = std::min(want, 0.0f), high = std::max(want, 0.0f);
            const float d = want < 0.0f ? (ok < low ? low - ok : ok > high ? ok - high : 0.0f) : std::fabs(ok - want);
            worst = std::max(worst, d);
        }
    }
    return worst;
}

// How far a window may stand from that region of the whole render: the region's rays come from
// a source scaled to 1600 pixels, the whole's from the picture itself (0.089 on the night frame;
// a region scaled by its own peak stood 0.21 to 0.43 apart when the sun left it).
constexpr float kRegionOfWhole = 0.12f;

class EffectSweep : public ::testing::TestWithParam<std::string> {};

TEST_P(EffectSweep, HoldsOnRealPictures) {
    if (pictures().empty()) GTEST_SKIP() << "sample pictures not present";
    const std::string id = GetParam();
    const EffectDescription* d = EffectFactory::instance().description(id);
    ASSERT_TRUE(d) << id;
    const OutputBound& bound = d->output;
    const bool verbose = std::getenv("VX_SWEEP_VERBOSE") != nullptr;
    std::vector<Side> sides;
    const std::vector<Setting> settings = grid(*d, sides);
    constexpr float kIdentity = 2e-4f;
    bool look = false;
    float directAtDefaults = kIdentity;
    const char* whyAtDefaults = "it should leave the picture as it was";
    for (const AtDefaults& entry : kLooksAtDefaults)
        if (id == entry.identifier) look = true;
    for (const AtDefaults& entry : kDirectCallsAtDefaults)
        if (id == entry.identifier) directAtDefaults = entry.departure, whyAtDefaults = entry.why;
    // What the processor does with the effect at its defaults.
    const bool runsAtDefaults = EffectFactory::instance().makeEffectWithID(id, nullptr)->isNeedProcessing();
    if (directAtDefaults > kIdentity)
        EXPECT_FALSE(runsAtDefaults) << id << " runs at its defaults, where it " << whyAtDefaults;
    if (look) EXPECT_TRUE(runsAtDefaults) << id << " is a look at its defaults, which the processor passes over";
    for (const Picture& picture : pictures()) {
        std::vector<Render> renders;
        for (const Setting& s : settings) {
            if (picture.full && (s.values.size() > 1 || (!s.values.empty() && !s.end))) {
                renders.push_back(Render{});  // keeps the sides' places
                continue;
            }
            auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
            ASSERT_TRUE(effect);
            auto list = effect->getCurrentParameters();
            for (const auto& [name, v] : s.values)
                for (auto& p : list)
                    if (p.name == name) p.setValue(v);
            effect->setParameters(list);
            const Render r = render(*effect, picture, renders.empty() ? nullptr : renders.front().pixels.get());
            renders.push_back(r);
            if (renders.size() > 1) renders.back().pixels.reset();
            if (verbose)
                std::printf("SWEEP %s | %s | %s | in %.3g..%.3g | out %.3g..%.3g | finite %d | chroma %.4f | lone %.4f | "
                            "change %.4f | largest %.3g | rise %.3g | fall %.3g\n",
                            id.c_str(), picture.name.c_str(), s.text().c_str(), picture.lo, picture.hi, r.lo, r.hi,
                            int(r.finite), r.chroma, r.lone, r.change, r.largest, r.rise, r.fall);
            const std::string where = id + " on " + picture.name + " at " + s.text();
            EXPECT_TRUE(r.finite) << where;
            if (!r.finite) continue;
            // Both limits follow the input's range (see OutputBound).
            const float scale = std::max(1.f, picture.hi);
            EXPECT_LE(r.hi, bound.headroom * scale + 0.01f) << where;
            EXPECT_GE(r.lo, std::min(0.f, picture.lo) - bound.undershoot * scale - 0.01f) << where;
            if (s.values.empty() && !look) {
                // Passed over, the picture is the input; run, it must be that within 2e-4.
                const float departure = departureFromIdentity(*r.pixels, *picture.pixels, bound.light);
                if (verbose) std::printf("IDENTITY %s | %s | %.3g\n", id.c_str(), picture.name.c_str(), departure);
                EXPECT_LE(departure, runsAtDefaults ? kIdentity : directAtDefaults)
                    << where << ": the defaults change the picture (" << whyAtDefaults << ")";
            }
            if (bound.light == LightAboveOne::Clip) {
                EXPECT_LE(r.hi, 1.001f) << where;
            }
            if (bound.light == LightAboveOne::Keep && picture.hi > 1.5f && !s.end) {
                EXPECT_GT(r.hi, 1.f) << where << ": the light above 1 is gone";
            }
            EXPECT_LE(r.chroma, bound.specks) << where;
            EXPECT_LE(r.lone, bound.specks) << where << ": pixels stand alone";
            // The way the effect says it moves each channel (beyond its curve tables' steps).
            constexpr float kStep = 1e-4f;
            bool mayRaise = true, mayLower = true;
            if (bound.direction == Direction::Darkens) mayRaise = false;
            if (bound.direction == Direction::Lightens) mayLower = false;
            if (bound.direction == Direction::FollowsSlider && s.values.size() == 1)
                for (const SliderRow& row : d->sliders)
                    if (row.name == s.values.front().first)
                        (s.values.front().second < row.defaultValue ? mayRaise : mayLower) = false;
            if (!mayRaise) EXPECT_LE(r.rise, kStep) << where << ": a channel rose";
            if (!mayLower) EXPECT_LE(r.fall, kStep) << where << ": a channel fell";
            const bool placed = s.values.empty() || std::any_of(bound.placeSliders.begin(), bound.placeSliders.end(),
                                                                [&](const char* n) { return s.values.front().first == n; });
            if (bound.regionOfWhole && picture.whole && placed) {
                // The same setting over the whole picture, whose region the window is, at the
                // defaults and where the place sliders move what the effect draws.
                Picture whole;
                whole.name = picture.name + " whole";
                whole.pixels = picture.whole;
                whole.reference = picture.reference;
                auto again = EffectFactory::instance().makeEffectWithID(id, nullptr);
                again->setParameters(effect->getCurrentParameters());
                const Render all = render(*again, whole, nullptr);
                float apart = 0;
                for (int y = 0; y < picture.region.height; ++y)
                    for (int x = 0; x < picture.region.width; ++x) {
                        const Rgb a = r.pixels->at(x, y), b = all.pixels->at(picture.region.x + x, picture.region.y + y);
                        apart = std::max({apart, std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
                    }
                if (verbose) std::printf("WHOLE %s | %s | %s | apart %.3g\n", id.c_str(), picture.name.c_str(),
                                         s.text().c_str(), apart);
                EXPECT_LE(apart, kRegionOfWhole) << where << ": the window is not that region of the whole render";
            }
        }
        if (picture.full) continue;
        // A strength slider changes the picture at its end at least as much as half-way there
        // (against the render at the defaults).
        for (const Side& side : sides)
            EXPECT_LE(renders[side.half].change, renders[side.end].change * 1.05 + 2e-4)
                << id << " on " << picture.name << ": " << settings[side.half].text() << "changes more than "
                << settings[side.end].text();
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EffectSweep, ::testing::ValuesIn(EffectFactory::instance().supportedEffects()),
                         [](const auto& info) { return info.param; });

}  // namespace

namespace {

float largestValue(const ImageData& p) {
    float top = -1e30f;
    for (int64_t i = 0; i < p.area(); ++i) top = std::max({top, p.data()[i].r, p.data()[i].g, p.data()[i].b});
    return top;
}

// The effects whose direct call departs from the picture at their defaults, added at their
// defaults to a merged HDR document: the processor passes each over, and the light above 1 and
// every other value stay as the document without it renders them.
TEST(EffectsThroughTheProcessor, EffectsAtTheirDefaultsLeaveAMergedHDRAsItWas) {
    if (!stLouisTwoStopsUp()) GTEST_SKIP() << "St. Louis brackets not present";
    const ImageDataPtr merged = stLouisTwoStopsUp()->imageData(SizeZero, RectZero, true);
    ASSERT_TRUE(merged);
    auto render = [&](const char* id) {
        ImageProcessor processor;
        processor.addLayer(std::make_shared<ImageLayer>(stLouisTwoStopsUp()), 0);
        if (id) {
            auto layer = std::make_shared<AdjustmentLayer>(0);
            auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
            if (!effect) return ImageDataPtr();
            layer->pushBackEffect(effect);
            processor.addLayer(layer, size_t(-1));
        }
        ImageProcessorSettings settings;
        settings.useCache = true;
        settings.keepHighValues = true;
        settings.processingSize = {merged->width() / 4, merged->height() / 4};
        processor.startProcessing(settings);
        return processor.getLastResult();
    };
    const ImageDataPtr plain = render(nullptr);
    ASSERT_TRUE(plain);
    ASSERT_GT(largestValue(*plain), 1.5f);
    for (const AtDefaults& entry : kDirectCallsAtDefaults) {
        const ImageDataPtr out = render(entry.identifier);
        ASSERT_TRUE(out) << entry.identifier;
        ASSERT_EQ(out->size(), plain->size()) << entry.identifier;
        float worst = 0;
        for (int64_t i = 0; i < out->area(); ++i) {
            const Rgb a = out->data()[i], b = plain->data()[i];
            worst = std::max({worst, std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
        }
        EXPECT_LE(worst, 2e-4f) << entry.identifier;
    }
}

// Through the processor, as the editor renders it: the effects get the layer's thumbnail as
// reference, whose averaging takes the merge's small lights down below the picture's peak. The
// highlights step then ran away above that peak (to 119 at half size), and the sky enhancer with
// it (to 36); neither may make light the merge does not have.
TEST(EffectsThroughTheProcessor, HighlightsOnAMergedNightSceneStayWithinItsLight) {
    if (!stLouisTwoStopsUp()) GTEST_SKIP() << "St. Louis brackets not present";
    const ImageDataPtr merged = stLouisTwoStopsUp()->imageData(SizeZero, RectZero, true);
    ASSERT_TRUE(merged);
    const float peak = largestValue(*merged);
    ASSERT_GT(peak, 2.0f);
    for (const auto& [id, slider, value] : {std::tuple{"VEXASkyEnhancerEffect", "Amount", 50.f},
                                            std::tuple{"VEXAHighlightsEffect", "Highlights", -30.f},
                                            std::tuple{"VEXAHighlightsEffectHDR", "Highlights", -100.f}}) {
        for (const bool preview : {true, false}) {
            ImageProcessor processor;
            processor.addLayer(std::make_shared<ImageLayer>(stLouisTwoStopsUp()), 0);
            auto layer = std::make_shared<AdjustmentLayer>(0);
            auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
            ASSERT_TRUE(effect) << id;
            auto list = effect->getCurrentParameters();
            for (auto& p : list)
                if (p.name == slider) p.setValue(value);
            effect->setParameters(list);
            layer->pushBackEffect(effect);
            processor.addLayer(layer, size_t(-1));
            ImageProcessorSettings settings;
            settings.previewQuality = preview;
            settings.useCache = true;
            settings.keepHighValues = true;
            settings.processingSize = {merged->width() / 2, merged->height() / 2};
            processor.startProcessing(settings);
            const ImageDataPtr out = processor.getLastResult();
            ASSERT_TRUE(out) << id;
            EXPECT_LE(largestValue(*out), peak * 1.01f) << id << (preview ? " at preview quality" : "");
        }
    }
}

}  // namespace

namespace {

// One effect straight on a picture at the given sliders, as the sweep renders it.
Render renderWith(const char* id, const std::vector<std::pair<std::string, float>>& values, const Picture& picture) {
    auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
    if (!effect) return Render{};
    auto list = effect->getCurrentParameters();
    for (const auto& [name, v] : values)
        for (auto& p : list)
            if (p.name == name) p.setValue(v);
    effect->setParameters(list);
    return render(*effect, picture, nullptr);
}

const Picture& wholeMerge() {
    static const Picture p = fullSizeMerge();
    return p;
}

// The whole merge two stops up: the merge itself stays under white, and the light above 1 that
// these checks are for is what an edit of the document gives it.
const Picture& wholeMergeTwoStopsUp() {
    static const Picture p = fullSizeMerge(stLouisTwoStopsUp(), "stlouis-merge two stops up at full size");
    return p;
}

// Below its default an exposure never brightens a channel, above it never darkens one, and light
// above 1 goes on as exposure takes it: the catalogue's "Exposure" lifted the merge's lamps from
// 2.87 to 3.83 at -50, and at +50 flattened all light above 1 to about 1.1.
TEST(EffectsOnAMergedPicture, AnExposureBelowItsDefaultDarkensEveryPixelAndAboveBrightensEvery) {
    const Picture& merge = wholeMergeTwoStopsUp();
    if (!merge.pixels) GTEST_SKIP() << "St. Louis brackets not present";
    ASSERT_GT(merge.hi, 2.f);
    for (const char* id : {"VEXAExposureEffect", "VEXAExposureEffectHDR"})
        for (const float value : {-100.f, -50.f, 50.f, 100.f}) {
            const Render r = renderWith(id, {{"Exposure", value}}, merge);
            ASSERT_TRUE(r.pixels) << id;
            int64_t wrong = 0;
            for (int64_t i = 0; i < r.pixels->area(); ++i) {
                const Rgb o = r.pixels->data()[i], in = merge.pixels->data()[i];
                for (const auto& [a, b] : {std::pair{o.r, in.r}, std::pair{o.g, in.g}, std::pair{o.b, in.b}})
                    wrong += value < 0 ? a > b + 1e-5f : a < b - 1e-5f;
            }
            EXPECT_EQ(wrong, 0) << id << " at " << value << ": channels moved against the slider";
            if (value < 0) EXPECT_LT(r.hi, merge.hi) << id << " at " << value;
            else EXPECT_GE(r.hi, merge.hi) << id << " at " << value << ": the light above 1 is flattened";
        }
}

// HDR Basic over its sliders' ends, and the exposure with Smart Tone at their ends together, on
// the whole merge: no setting strews lone pixels (Exposure -100 with Smart Tone 100 made 30,402
// white, blue and green ones over the night sky).
TEST(EffectsOnAMergedPicture, HDRBasicAtItsSlidersEndsMakesNoLonePixels) {
    const Picture& merge = wholeMerge();
    if (!merge.pixels) GTEST_SKIP() << "St. Louis brackets not present";
    std::vector<std::vector<std::pair<std::string, float>>> settings;
    for (const float e : {-100.f, 100.f})
        for (const float t : {-100.f, 100.f}) settings.push_back({{"Exposure", e}, {"Smart Tone", t}});
    for (const char* slider : {"Contrast", "Highlights", "Shadows"})
        for (const float v : {-100.f, 100.f}) settings.push_back({{slider, v}});
    for (const auto& s : settings) {
        const Render r = renderWith("VEXAHDRBasicCommonEffectID", s, merge);
        ASSERT_TRUE(r.pixels);
        std::string where;
        for (const auto& [n, v] : s) where += n + " " + std::to_string(int(v)) + " ";
        EXPECT_TRUE(r.finite) << where;
        EXPECT_LE(r.lone, 1e-4) << where;
        EXPECT_LE(r.chroma, 1e-4) << where;
    }
}

// Either inversion of a merged picture writes no negative light (its negative took the lamps to
// -1.9).
TEST(EffectsOnAMergedPicture, AnInversionOfHDRLightIsNeverNegative) {
    const Picture& merge = wholeMergeTwoStopsUp();
    if (!merge.pixels) GTEST_SKIP() << "St. Louis brackets not present";
    ASSERT_GE(merge.lo, 0.f);
    for (const float value : {-1.f, 1.f}) {
        const Render r = renderWith("VEXAColorsInversionEffect", {{"Switch", value}}, merge);
        ASSERT_TRUE(r.pixels);
        EXPECT_TRUE(r.finite);
        EXPECT_GE(r.lo, 0.f) << "Switch " << value;
    }
}

}  // namespace
