/*
 * Takes a camera-space picture through a colour step, a highlights and shadows blend and a tone
 * step, all written into the caller's output image. The colour and tone steps are callbacks handed
 * to two colour grids, with a flag that says whether the settings or profile differ from the last
 * develop. The blend needs whole-picture maps, made from the output as the colour step left it, so
 * that stage sits between the grids and has its own caches. The developer remembers its last
 * settings and rewrites its exposure offset during a run, so one instance serves one develop at a
 * time. The pixel loops have an AVX2 form and a scalar form that must stay in agreement.
 */
#include "vexa/camera_profiles/RawImageDevelop.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <future>

#include <exiv2/exif.hpp>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/ToneMaps.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/utils/Hash/FHash.h>

namespace vexa {

namespace {

// The white-balance picker's road for camera-space pixels.
const bool pickerRegistered = [] {
    // Registration happens as a side effect of initialising a global; the bool is there to give
    // the call an initialiser to run in.
    registerRawPixelDevelop([](const ImageDataPtrConst& source, const ImageDataPtr& target, const ImageMetadata& metadata,
                               float temperature, float tint) {
        // A new developer has no last profile, so both grids count as stale. Only temperature and
        // tint are set; the other parameters keep their defaults.
        RawImageDevelop develop;
        develop.params.temperature = temperature;
        develop.params.tint = tint;
        develop.develop(source, target, source, metadata, 1.0f, Rect(), false);
    });
    return true;
}();



// A fingerprint of an image's content from a fixed lattice of up to 4096 pixels: cache keys
// tell apart pictures of one size and region that differ (another source, white point or
// profile) without hashing every pixel.
uint64_t contentFingerprint(const ImageData& image) {
    const int64_t n = image.area();
    std::vector<PixelRGB<float>> probe;
    // The division rounds down, so the number of probes varies: 10000 pixels give step 2 and 5000
    // probes, and below 8192 pixels the step is 1 and the whole image is hashed. The floor of 1
    // keeps the loop advancing when n is under 4096.
    const int64_t step = std::max<int64_t>(1, n / 4096);
    for (int64_t i = 0; i < n; i += step) probe.push_back(image.data()[i]);
    return FHash::GetHash(probe.data(), probe.size() * sizeof(PixelRGB<float>));
}

// Runs the pass on two private copies, once with each sign, and turns each copy into a map of
// multipliers against the untouched image. Both signs are made together, so a slider that crosses
// zero finds its map ready.
RawImageDevelop::cached_t mapsOf(const ImageDataPtrConst& image, const std::function<void(const ImageDataPtr&, float)>& pass) {
    auto compute = [&image, &pass](float sigma) {
        ImageDataPtr copy = image->copy();
        pass(copy, sigma);
        return getImagesMulTransformMap(image, copy);
    };
    // The negative map is made on another thread while this one makes the positive. Both use image
    // and pass by reference, which holds because the future is waited for before this function
    // ends, even on an exception: a future from std::async blocks in its destructor. The pass must
    // therefore tolerate two calls at once.
    auto negative = std::async(std::launch::async, compute, -1.0f);
    RawImageDevelop::cached_t out;
    out.positive = compute(1.0f);
    out.negative = negative.get();
    return out;
}

// The unnamed float is the slider amount. The maps do not depend on it, and it is not in the cache
// key; the blend applies it later. The peak does shape the result, which is why develop adds it to
// the highlights key.
RawImageDevelop::cached_t highlightsTask(ImageDataPtrConst image, float scale, float, float peak) {
    return mapsOf(image, [scale, peak](const ImageDataPtr& copy, float sigma) {
        const auto curve = BaseImageDevelop::highlights_curve(sigma);
        // Both calls work on the same copy in turn, the second at twice the scale with the two
        // flags swapped.
        BaseImageDevelop::applyHighlights(copy, peak * 1.15f, scale, sigma, true, false, curve);
        BaseImageDevelop::applyHighlights(copy, peak * 1.15f, 2.0f * scale, sigma, false, true, curve);
    });
}

RawImageDevelop::cached_t shadowsTask(ImageDataPtrConst image, float scale, float) {
    return mapsOf(image, [scale](const ImageDataPtr& copy, float sigma) {
        const auto curve = BaseImageDevelop::shadows_curve(sigma);
        BaseImageDevelop::applyShadows(copy, scale, sigma, true, false, curve);
        BaseImageDevelop::applyShadows(copy, 2.0f * scale, sigma, false, true, curve);
    });
}

// The hue/sat table entry at (value, hue, saturation).
inline const DCPData::hue_sat_map_t::delta_t& entry(const DCPData::hue_sat_map_t& m, uint32_t v, uint32_t h, uint32_t s) {
    // Value is the slowest axis and saturation the fastest. With 90 hues and 30 saturations, entry
    // (1, 2, 3) is at (1 * 90 + 2) * 30 + 3 = 2763. There is no range check here: the caller keeps
    // the indices inside the table.
    return m.deltas[(size_t(v) * m.hueDivisions + h) * m.satDivisions + s];
}

// hue is an offset in degrees that is added, while sat and val are factors that multiply, despite
// the shared name.
struct Shift {
    float hue = 0, sat = 0, val = 0;
};
inline Shift mix(const Shift& a, const Shift& b, float f) {
    return {a.hue + f * (b.hue - a.hue), a.sat + f * (b.sat - a.sat), a.val + f * (b.val - a.val)};
}
inline Shift of(const DCPData::hue_sat_map_t::delta_t& d) { return {d.hueShift, d.satScale, d.valScale}; }

}  // namespace

RawImageDevelop::RawImageDevelop()
    : shadowsCache(std::make_unique<ResultCache>()), highlightsCache(std::make_unique<ResultCache>()) {}

// The caches are held by unique_ptr, so a copy needs cache objects of its own. The last profile is
// not carried over: the copy's empty weak_ptr makes its first develop treat both grids as stale.
RawImageDevelop::RawImageDevelop(const RawImageDevelop& other)
    : BaseImageDevelop(other),
      shadowsCache(std::make_unique<ResultCache>(*other.shadowsCache)),
      highlightsCache(std::make_unique<ResultCache>(*other.highlightsCache)) {}

RawImageDevelop& RawImageDevelop::operator=(const RawImageDevelop& other) {
    if (this == &other) return *this;
    BaseImageDevelop::operator=(other);
    shadowsCache = std::make_unique<ResultCache>(*other.shadowsCache);
    highlightsCache = std::make_unique<ResultCache>(*other.highlightsCache);
    return *this;
}

RawImageDevelop::~RawImageDevelop() {
    highlightsCache.reset();
    shadowsCache.reset();
}

// Drops only the highlights and shadows maps. The grids and the remembered settings stay, so the
// next develop can still reuse the colour and tone steps.
void RawImageDevelop::clearCache() {
    shadowsCache->clear();
    highlightsCache->clear();
}

#if defined(__x86_64__)
namespace {

// The matrix and the exposure with its saturation below, eight pixels at a time in AVX2 lanes
// in the one-pixel order of operations (no fused multiply-add): the same bits. The colour and
// tone grids take them for half a million points a development. Each answers how far it went.
[[gnu::target("avx2")]] size_t matrix8(PixelRGB<float>* pixels, size_t count, const float* m) {
    const __m256 m0 = _mm256_set1_ps(m[0]), m1 = _mm256_set1_ps(m[1]), m2 = _mm256_set1_ps(m[2]);
    const __m256 m3 = _mm256_set1_ps(m[3]), m4 = _mm256_set1_ps(m[4]), m5 = _mm256_set1_ps(m[5]);
    const __m256 m6 = _mm256_set1_ps(m[6]), m7 = _mm256_set1_ps(m[7]), m8 = _mm256_set1_ps(m[8]);
    size_t i = 0;
    // Only whole groups of eight are taken: for 20 pixels this stops at 16 and returns 16, and the
    // caller's scalar loop does the last four.
    for (; i + 8 <= count; i += 8) {
        // Relies on PixelRGB<float> being three packed floats, so that eight pixels are 24
        // consecutive values.
        float* p = reinterpret_cast<float*>(pixels + i);
        __m256 r, g, b;
        lanes8::loadRGB8(p, r, g, b);
        const __m256 x = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, r), _mm256_mul_ps(m1, g)), _mm256_mul_ps(m2, b));
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m3, r), _mm256_mul_ps(m4, g)), _mm256_mul_ps(m5, b));
        const __m256 z = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m6, r), _mm256_mul_ps(m7, g)), _mm256_mul_ps(m8, b));
        lanes8::storeRGB8(p, x, y, z);
    }
    return i;
}

[[gnu::target("avx2")]] size_t exposeAndSaturate8(PixelRGB<float>* pixels, size_t count, float k, bool saturate) {
    const __m256 kk = _mm256_set1_ps(k);
    // These weights must equal those of luma(), which the scalar loop calls, or the two paths
    // would drift apart.
    const __m256 lr = _mm256_set1_ps(0.299f), lg = _mm256_set1_ps(0.587f), lb = _mm256_set1_ps(0.114f);
    // The same four factors stand in exposeAndSaturate and applyLookTableExposure; a change to one
    // has to be made in all three places.
    const __m256 sr = _mm256_set1_ps(1.1003729f), sgr = _mm256_set1_ps(0.5599902f), sgb = _mm256_set1_ps(0.21379602f),
                 sb = _mm256_set1_ps(1.100055f);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        float* p = reinterpret_cast<float*>(pixels + i);
        __m256 r, g, b;
        lanes8::loadRGB8(p, r, g, b);
        r = _mm256_mul_ps(r, kk);
        g = _mm256_mul_ps(g, kk);
        b = _mm256_mul_ps(b, kk);
        if (saturate) {
            const __m256 Y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(lr, r), _mm256_mul_ps(lg, g)), _mm256_mul_ps(lb, b));
            const __m256 dr = _mm256_sub_ps(r, Y), db = _mm256_sub_ps(b, Y);
            r = _mm256_add_ps(Y, _mm256_mul_ps(sr, dr));
            g = _mm256_sub_ps(_mm256_sub_ps(Y, _mm256_mul_ps(sgr, dr)), _mm256_mul_ps(sgb, db));
            b = _mm256_add_ps(Y, _mm256_mul_ps(sb, db));
        }
        lanes8::storeRGB8(p, r, g, b);
    }
    return i;
}

}  // namespace
#endif

void RawImageDevelop::exposeAndSaturate(PixelRGB<float>* pixels, size_t count, float k, bool saturate, bool lanes) {
    size_t i = 0;
#if defined(__x86_64__)
    // The lanes take the leading multiple of eight and i says where they stopped. Without AVX2, or
    // with lanes false, i stays 0 and the loop below does everything.
    if (lanes && lanes8::available()) i = exposeAndSaturate8(pixels, count, k, saturate);
#else
    (void)lanes;
#endif
    for (; i < count; ++i) {
        PixelRGB<float>& px = pixels[i];
        px = {px.r * k, px.g * k, px.b * k};
        if (saturate) {
            const float Y = luma(px);
            // Red and blue are pushed away from the luma, and green is moved to suit. A grey has
            // zero differences and stays as it is, up to rounding. Nothing is clamped: pure red
            // (1, 0, 0) has Y = 0.299 and comes out near (1.070, -0.030, -0.030).
            const float dr = px.r - Y, db = px.b - Y;
            px = {Y + 1.1003729f * dr, Y - 0.5599902f * dr - 0.21379602f * db, Y + 1.100055f * db};
        }
    }
}

// m is row-major: its first three numbers give the new red. The sums here and in matrix8 are
// grouped alike, left to right, because another grouping would round differently.
void RawImageDevelop::applyMatrix(PixelRGB<float>* pixels, size_t count, const float* m, bool lanes) {
    size_t i = 0;
#if defined(__x86_64__)
    if (lanes && lanes8::available()) i = matrix8(pixels, count, m);
#else
    (void)lanes;
#endif
    for (; i < count; ++i) {
        const PixelRGB<float> p = pixels[i];
        pixels[i] = {m[0] * p.r + m[1] * p.g + m[2] * p.b, m[3] * p.r + m[4] * p.g + m[5] * p.b,
                     m[6] * p.r + m[7] * p.g + m[8] * p.b};
    }
}

// Converts the pixel to hue, saturation and value, interpolates a correction from the table,
// applies it and converts back. Hue is counted in sixths of a turn, from 0 up to 6, with red at 0,
// green at 2 and blue at 4.
void RawImageDevelop::applyHueSatMap(PixelRGB<float>& pixel, const DCPData::hue_sat_map_t& map,
                                     const zaze::curve_ext_t* encode, const zaze::curve_ext_t* decode) {
    const uint32_t H = map.hueDivisions, S = map.satDivisions, V = map.valDivisions;
    // A table whose size does not match its divisions leaves the pixel untouched, since the
    // lookups below are unchecked. Two saturation nodes are the least that can be interpolated;
    // one hue or one value is allowed.
    if (H == 0 || S < 2 || V == 0 || map.deltas.size() != size_t(H) * S * V) return;
    float r = pixel.r, g = pixel.g, b = pixel.b;
    // Pixels brighter than 1 are scaled down by their largest channel and scaled back at the end:
    // (4, 2, 1) is looked up as (1, 0.5, 0.25) with m = 4. Pixels within range have m = 1.
    const float m = std::max({1.0f, r, g, b});
    r /= m;
    g /= m;
    b /= m;
    const float er = std::max(r - 1.0f, 0.0f), eg = std::max(g - 1.0f, 0.0f), eb = std::max(b - 1.0f, 0.0f);
    r -= er;
    g -= eg;
    b -= eb;
    // Written as a negated comparison so that NaN becomes 0 along with the negatives; it must not
    // reach the float-to-int conversions that make the indices.
    if (!(r > 0.0f)) r = 0.0f;
    if (!(g > 0.0f)) g = 0.0f;
    if (!(b > 0.0f)) b = 0.0f;

    // Hue wraps round, so H nodes make H intervals, while saturation and value include both ends
    // and have one interval fewer than nodes. With 90 hues the scale is 15 nodes per sixth.
    const float hScale = H >= 2 ? float(H) / 6.0f : 0.0f;
    const float sScale = float(S - 1);
    const float vScale = float(V - 1);

    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float delta = mx - mn;
    float h = 0.0f, s = 0.0f, v = mx;
    // A grey skips both divisions and keeps hue and saturation 0. A positive delta means mx is
    // positive too, as the channels are no longer negative.
    if (delta > 0.0f) {
        if (mx == r) {
            h = (g - b) / delta;
            if (h < 0.0f) h += 6.0f;
        } else if (mx == g) {
            h = (b - r) / delta + 2.0f;
        } else {
            h = (r - g) / delta + 4.0f;
        }
        s = delta / mx;
    }
    // The curves are used as a pair: with either one missing, the value stays as it is.
    const bool encoded = encode && decode;
    if (V > 1 && encoded) v = (*encode)(std::clamp(v, 0.0f, 1.0f));

    const float hScaled = h * hScale, sScaled = s * sScale;
    int hIndex0 = int(hScaled);
    // Full saturation falls on the last node, so the lower index is held one below it: with 30
    // nodes, s = 1 gives index 28 and fraction 1.
    const int sIndex0 = std::min(int(sScaled), int(S) - 2);
    int hIndex1 = hIndex0 + 1;
    // Past the last hue node the neighbour is node 0. With 90 hues, h = 5.97 scales to 89.55 and
    // blends nodes 89 and 0 by 0.55. A hue rounded up to exactly 6 gives index 89 with fraction 1,
    // which is node 0.
    if (hIndex0 >= int(H) - 1) {
        hIndex0 = int(H) - 1;
        hIndex1 = 0;
    }
    hIndex0 = std::max(hIndex0, 0);
    const float hFract = hScaled - float(hIndex0), sFract = sScaled - float(sIndex0);
    // Interpolates across hue within one value plane and returns the result at the lower and upper
    // saturation nodes; the saturation blend is left until after the value blend.
    auto plane = [&](uint32_t vi) {
        const Shift a = mix(of(entry(map, vi, uint32_t(hIndex0), uint32_t(sIndex0))), of(entry(map, vi, uint32_t(hIndex1), uint32_t(sIndex0))), hFract);
        const Shift c = mix(of(entry(map, vi, uint32_t(hIndex0), uint32_t(sIndex0 + 1))),
                            of(entry(map, vi, uint32_t(hIndex1), uint32_t(sIndex0 + 1))), hFract);
        return std::pair{a, c};
    };
    Shift shift;
    if (V < 2) {
        const auto [a, c] = plane(0);
        shift = mix(a, c, sFract);
    } else {
        float vScaled = v * vScale;
        // Only a damaged encoding curve leaves [0, 1]; keep the lookup inside the table.
        if (!(vScaled >= 0.0f)) vScaled = 0.0f;
        if (vScaled > vScale) vScaled = vScale;
        // The upper limit leaves room for the plane at vIndex0 + 1: with 16 values, v = 1 gives
        // plane 14 and fraction 1.
        const int vIndex0 = std::clamp(int(vScaled), 0, int(V) - 2);
        const float vFract = vScaled - float(vIndex0);
        const auto [a0, c0] = plane(uint32_t(vIndex0));
        const auto [a1, c1] = plane(uint32_t(vIndex0 + 1));
        shift = mix(mix(a0, a1, vFract), mix(c0, c1, vFract), sFract);
    }
    s = std::min(s * shift.sat, 1.0f);
    v = std::clamp(v * shift.val, 0.0f, 1.0f);
    if (encoded) v = (*decode)(v);

    if (s > 0.0f) {
        // The factor is 1/60, from degrees to sixths of a turn: a shift of 30 adds 0.5, so a hue
        // of 5.9 becomes 6.4 and wraps to 0.4 below.
        h += shift.hue * 0.016666668f;
        // A hue shift that is not a number (a damaged table) keeps the pixel.
        if (!std::isfinite(h)) h = -1.0f;
        else if (h < 0.0f) h += 6.0f;
        if (!(h < 6.0f)) h -= 6.0f;
        // Only one turn is wrapped either way. A hue still outside the range gets -1, which no
        // case matches, so r, g and b keep their values from before the lookup.
        const int i = h < 0.0f || h >= 6.0f ? -1 : int(h);
        const float f = h - float(i);
        const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
        switch (i) {
            case 0: r = v; g = t; b = p; break;
            case 1: r = q; g = v; b = p; break;
            case 2: r = p; g = v; b = t; break;
            case 3: r = p; g = q; b = v; break;
            case 4: r = t; g = p; b = v; break;
            case 5: r = v; g = p; b = q; break;
            default: break;  // a hue that is not a number keeps the pixel
        }
    } else {
        // Reached when saturation is 0, or negative through a negative table factor; the result is
        // a grey of the corrected value.
        r = g = b = v;
    }
    pixel = {(r + er) * m, (g + eg) * m, (b + eb) * m};
}

void RawImageDevelop::applyHueSatMap(PixelRGB<float>* pixels, size_t count, const DCPData& profile) const {
    if (!profile.hueSatMap || count == 0) return;
    const DCPData::profile_t& p = *profile.profile;
    for (size_t i = 0; i < count; ++i) {
        applyHueSatMap(pixels[i], *profile.hueSatMap, p.hueSatMapEncode.get(), p.hueSatMapDecode.get());
        // The limit applies only when there is a map; without one the early return leaves larger
        // values alone. The colour step in develop repeats this loop and its limits, so keep the
        // two alike.
        pixels[i] = {std::clamp(pixels[i].r, 0.0f, 2.0f), std::clamp(pixels[i].g, 0.0f, 2.0f), std::clamp(pixels[i].b, 0.0f, 2.0f)};
    }
}

void RawImageDevelop::applyLookTableExposure(PixelRGB<float>* pixels, size_t count, const DCPData& profile) const {
    // Both exposures are in stops and add up: an offset of 0.5 with an exposure of 0.5 gives k =
    // 2.
    const float k = std::exp2(params.exposureOffset + params.exposure);
    const DCPData::profile_t& rec = *profile.profile;
    // With no look table the work is exposure and saturation alone, which the lane version can do.
    // The look table, when present, is read after the exposure, so its result depends on the
    // exposure setting.
    if (!rec.lookTable) return exposeAndSaturate(pixels, count, k, !rec.fromDCP);
    for (size_t i = 0; i < count; ++i) {
        PixelRGB<float>& px = pixels[i];
        px = {px.r * k, px.g * k, px.b * k};
        if (rec.lookTable) applyHueSatMap(px, *rec.lookTable, rec.lookTableEncode.get(), rec.lookTableDecode.get());
        if (!rec.fromDCP) {
            const float Y = luma(px);
            const float dr = px.r - Y, db = px.b - Y;
            px = {Y + 1.1003729f * dr, Y - 0.5599902f * dr - 0.21379602f * db, Y + 1.100055f * db};
        }
    }
}

PixelRGB<float> RawImageDevelop::blendHighlightsShadows(PixelRGB<float> p, float h, float s, float L, float S) {
    const float m = 0.5f * s;
    float gs;
    if (S < 0.0f) {
        // Darkening fades out by luma 0.1, above which the factor is 1. With luma 0.05 and s =
        // 1.2, w is 0.5, m is 0.6 and gs is 0.8; S = -0.5 then multiplies the pixel by 0.9. The
        // luma is read before the highlights change p.
        const float w = std::min(std::max(10.0f * luma(p), 0.0f), 1.0f);
        gs = (1.0f - m) * w + m;
    } else {
        // Half the map value counts, and no less than 1, so positive shadows brighten only where s
        // exceeds 2.
        gs = std::max(m, 1.0f);
    }
    // A negative amount can only darken, to a quarter at most, and a positive one can only
    // brighten, whatever the map holds.
    const float gh = L < 0.0f ? std::min(std::max(h, 0.25f), 1.0f) : std::max(h, 1.0f);
    const float al = std::fabs(L), as = std::fabs(S);
    // The amount's size blends between the pixel and its scaled self, so an amount of 0 leaves the
    // pixel alone whatever the map says.
    p = {p.r + al * (gh * p.r - p.r), p.g + al * (gh * p.g - p.g), p.b + al * (gh * p.b - p.b)};
    return {p.r + as * (gs * p.r - p.r), p.g + as * (gs * p.g - p.g), p.b + as * (gs * p.b - p.b)};
}

void RawImageDevelop::develop(ImageDataPtrConst source, ImageDataPtr output, ImageDataPtrConst thumbnail,
                              const ImageMetadata& metadata, float scale, const Rect& rect, bool useCache) {
    // Assigned afresh rather than added to, so repeated develops do not pile up the offset. A
    // value set by the caller is overwritten.
    params.exposureOffset = metadata.exif.baselineExposure;
    if (const auto& tone = metadata.exif.autoDetectedTone; tone && tone->valid())
        params.exposureOffset += tone->get().exposureBias;

    // The result goes into the caller's image: one of another size could not receive it.
    if (!output || (output != source && output->size() != source->size())) {
        writeDiagnostic("the output image must be the source or of its size");
        return;
    }
    source->copyTo(output, Rect());
    // Held for the whole develop: another user of the source may switch the profile meanwhile.
    const std::shared_ptr<DCPData> profileInUse = metadata.exif.currentDcp();
    if (!profileInUse) return;
    DCPData& dcp = *profileInUse;

    float wx = 0.0f, wy = 0.0f;
    zaze_temperature_tint_to_xy(params.temperature, params.tint, &wx, &wy);
    // Changes the profile record in place for this white point, so it has to come before the
    // matrix and the profile copies are taken below.
    dcp.setWhiteXY(wx, wy);

    float m[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 3 + c] = float(dcp.cameraToProPhoto(r, c));

    // A grid also goes stale when the profile changes; the settings alone cannot tell.
    const bool profileChanged = lastProfile_.lock() != dcp.profile;
    const bool colorChanged =
        params.temperature != previousParams.temperature || params.tint != previousParams.tint || profileChanged;
    {
        const DCPData colorProfile(dcp);
        const std::array<float, 9> mm{m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]};
        // The grid may stand in for this step, so its result must depend on the pixel's colour
        // alone, not on its position.
        const PixelStep colorStep = [colorProfile, mm](PixelRGB<float>* px, size_t count) {
            applyMatrix(px, count, mm.data());
            if (!colorProfile.hueSatMap) return;
            const DCPData::profile_t& p = *colorProfile.profile;
            for (size_t i = 0; i < count; ++i) {
                applyHueSatMap(px[i], *colorProfile.hueSatMap, p.hueSatMapEncode.get(), p.hueSatMapDecode.get());
                px[i] = {std::clamp(px[i].r, 0.0f, 2.0f), std::clamp(px[i].g, 0.0f, 2.0f), std::clamp(px[i].b, 0.0f, 2.0f)};
            }
        };
        colorLut->process(output->data(), size_t(output->area()), colorStep, colorChanged);
        // Only the highlights pass reads the thumbnail's peak. A thumbnail that is the source
        // itself has the output's colours now, with no second colour pass over a copy.
        if (params.highlights != 0.0f) {
            if (!thumbnail || thumbnail == source) {
                thumbMaxV = getThumbMaxV(output->data(), size_t(output->area()));
            } else {
                ImageDataPtr thumb = thumbnail->copy();
                // A separate thumbnail needs the same colour step before its peak is read, or the
                // peak would be in camera space while the output is not.
                colorLut->process(thumb->data(), size_t(thumb->area()), colorStep, colorChanged);
                thumbMaxV = getThumbMaxV(thumb->data(), size_t(thumb->area()));
            }
        }
    }

    const float highlightsAmount = params.highlights, shadowsAmount = params.shadows;
    // Either amount alone brings in both sets of maps, because the blend reads both; the one whose
    // amount is 0 has no weight.
    if (highlightsAmount != 0.0f || shadowsAmount != 0.0f) {
        // The maps depend on the developed picture (source, white point, profile), the filter
        // scale and, for highlights, the peak: all of it is in the keys.
        ImageCacheKey key{rect, source->width(), source->height(), {params.temperature, params.tint, scale},
                          contentFingerprint(*output)};
        // Only the highlights depend on the peak. Keeping it out of the shadows key lets those
        // maps survive a change of peak.
        ImageCacheKey highlightsKey = key;
        highlightsKey.values.push_back(thumbMaxV);
        const ImageDataPtrConst developed = output;
        highlightsCache->setEnabledLocked(useCache);
        const auto highlightsResult =
            highlightsCache->get(highlightsKey, &highlightsTask, developed, scale, highlightsAmount, thumbMaxV);
        shadowsCache->setEnabledLocked(useCache);
        const auto shadowsResult = shadowsCache->get(key, &shadowsTask, developed, scale, shadowsAmount);
        // Both results must be in hand before the blend starts: the tasks read the very image that
        // the blend overwrites.
        const cached_t& sh = shadowsResult.get();
        const cached_t& hl = highlightsResult.get();
        const auto& shadowsMap = shadowsAmount > 0.0f ? sh.positive : sh.negative;
        const auto& highlightsMap = highlightsAmount > 0.0f ? hl.positive : hl.negative;
        PixelRGB<float>* px = output->data();
        const float* smap = shadowsMap->data();
        const float* hmap = highlightsMap->data();
        const float L = highlightsAmount, S = shadowsAmount;
        forEachPixel(source->width(), source->height(),
                     [&](size_t i) { px[i] = blendHighlightsShadows(px[i], hmap[i], smap[i], L, S); });
    }

    // Highlights and shadows are absent here because they are already in the pixels when the tone
    // step sees them.
    const bool toneChanged = params.exposure != previousParams.exposure || params.contrast != previousParams.contrast ||
                             params.exposureOffset != lastExposureOffset_ || profileChanged;
    {
        const DCPData toneProfile(dcp);
        const RawImageDevelop* self = this;
        // Holds a bare pointer to this developer and reads its params when run, so it is valid
        // only while the developer lives and its settings stand.
        const PixelStep toneStep = [toneProfile, self](PixelRGB<float>* px, size_t count) {
            self->applyLookTableExposure(px, count, toneProfile);
            self->applyToneGamma(px, count, toneProfile);
            self->applyContrast(px, count);
        };
        toneLut->process(output->data(), size_t(output->area()), toneStep, toneChanged);
    }
    // Recorded only once both grids have run. The early returns above skip this, so the next
    // develop still compares itself with the last completed one.
    previousParams = params;
    lastProfile_ = dcp.profile;
    lastExposureOffset_ = params.exposureOffset;
}

void developForShotWhite(const ImageDataPtr& image, const QuarnelExifData& exif) {
    RawImageDevelop develop;
    develop.params.temperature = exif.WBTemperature;
    develop.params.tint = exif.WBTint;
    QuarnelExifData own = exif;
    // Copying the record copies only the shared pointer; without a separate DCPData, setting the
    // white would alter the caller's profile.
    if (own.dcpData) own.dcpData = std::make_shared<DCPData>(*own.dcpData);
    ImageMetadata metadata(own, std::make_shared<const Exiv2::ExifData>());
    develop.develop(image, image, image, metadata, 1.0f, Rect{}, false);
}

}  // namespace vexa
