#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <vexa/camera_profiles/DCPData.h>
#include <vexa/demosaic/BayerDemosaic.h>
#include <vexa/demosaic/XTransDemosaic.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/ZazePixels.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>
#include <vexa/raw/RawImageDataRGB.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

using Image = _ImageData<PixelRGB<float>>;

void checkArea(const Rect& rect, int width, int height) {
    // Negative origins or sizes are refused too: they would read before the samples.
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || int64_t(rect.x) + rect.width > width ||
        int64_t(rect.y) + rect.height > height)
        throw std::runtime_error("getPixelsFromArea: incorrect area");
}

void poll(const std::shared_ptr<ImageProcessingStatus>& status) { ImageProcessingStatus::throwIfCancelled(status.get()); }

// Detail pass: an overlay of each channel with the red detail the guided filter takes away.
// Only red is filtered (the colour filter is three grey ones with the same bits, and the pass
// reads red alone), and the gamma-encoded picture is worked out again per pixel instead of
// copied: the copy, a whole frame, sat beside the filter's planes at a raw open's peak.
void enhanceDetailPass(Image& full, float noiseLevel, const std::shared_ptr<ImageProcessingStatus>& status) {
    const float k = noiseLevel > 0 ? 0.3f / (noiseLevel * noiseLevel) : 0.3f;
    PixelRGB<float>* f = full.data();
    const int w = full.width(), h = full.height();
    if (w <= 0 || h <= 0) return;
    const size_t n = size_t(w) * size_t(h);
    ManagedBuffer<float> red(n), smoothed(n);
    float* r = red.data();
    float* s = smoothed.data();
    forEachPixel(w, h, [&](size_t i) { r[i] = apply_gamma(f[i].r); });
    poll(status);
    zaze_guided_filter_gray(r, s, uint64_t(w), uint64_t(h), float(w) * 0.0009292036f, 0.042f);
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> c{r[i], apply_gamma(f[i].g), apply_gamma(f[i].b)};
        const float d = 4 * k * (c.r - s[i]);
        auto overlay = [d](float x) { return x < 0.5f ? x * (1 + 2 * d) : 1 - (1 - x) * (1 - 2 * d); };
        f[i] = {apply_inv_gamma(overlay(c.r)), apply_inv_gamma(overlay(c.g)), apply_inv_gamma(overlay(c.b))};
    });
    poll(status);
}

// Whether a clip mask marks any sample: a frame without a clipped sample has nothing to recover
// or neutralise, and each of those steps would leave every pixel as it is.
bool anyMarked(const RawImageData::_masked_t* mask, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, mask + i, sizeof word);
        if (word) return true;
    }
    for (; i < n; ++i)
        if (mask[i]) return true;
    return false;
}

// Cut or reduce the full image to the output.
void outputStage(Image& full, const Rect& rect, Image& image, const std::shared_ptr<ImageProcessingStatus>* status) {
    const int W = full.width(), H = full.height(), w = image.width(), h = image.height();
    if (rect.x == 0 && rect.y == 0 && rect.width == W && rect.height == H && w == W && h == H) {
        std::copy(full.data(), full.data() + size_t(W) * H, image.data());
    } else if (w == rect.width && h == rect.height) {
        forEachRow(h, [&](int r) {
            const PixelRGB<float>* src = full.row(rect.y + r) + rect.x;
            std::copy(src, src + rect.width, image.row(r));
        });
        if (status) poll(*status);
    } else {
        zaze::downsample_area<zaze::pixel_rgb_t>(reinterpret_cast<float*>(full.data()),
                                                 reinterpret_cast<float*>(image.data()), W, H, w, h, float(rect.x),
                                                 float(rect.y), float(rect.width), float(rect.height));
    }
}

// The white-balanced levels at which the channels clip. The measured levels follow the
// brightest area of each colour; a colour that never clipped measures far below the sensor's
// white and would take its own brightest saturated pixels for clipped ones.
std::array<float, 3> sensorClipLevels(const std::array<float, 3>& measured, float sensorWhite, const float wb[3]) {
    std::array<float, 3> levels{};
    for (size_t c = 0; c < 3; ++c) levels[c] = std::max(measured[c], RawImageData::kLowestClip * sensorWhite) * wb[c];
    return levels;
}

static_assert(sizeof(PixelRGB<float>) == 3 * sizeof(float));

// A row of RGB pixels times one factor per channel: four pixels, three vectors of the channels'
// repeating order, a step; each sample the one product it was.
void balancedRgbRow(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, float r, float g, float b) {
    int x = 0;
#if defined(__SSE2__)
    const __m128 f0 = _mm_setr_ps(r, g, b, r), f1 = _mm_setr_ps(g, b, r, g), f2 = _mm_setr_ps(b, r, g, b);
    for (; x + 4 <= width; x += 4) {
        const float* in = &src[x].r;
        float* out = &dst[x].r;
        _mm_storeu_ps(out, _mm_mul_ps(_mm_loadu_ps(in), f0));
        _mm_storeu_ps(out + 4, _mm_mul_ps(_mm_loadu_ps(in + 4), f1));
        _mm_storeu_ps(out + 8, _mm_mul_ps(_mm_loadu_ps(in + 8), f2));
    }
#endif
    for (; x < width; ++x) dst[x] = {src[x].r * r, src[x].g * g, src[x].b * b};
}

void whiteBalanceOff(Image& image, float wbRed, float wbGreen, float wbBlue) {
    forEachRow(image.height(),
               [&](int y) { raw_detail::whiteBalanceOffRow(image.row(y), image.width(), wbRed, wbGreen, wbBlue); });
}

#if defined(__x86_64__)
// The two rows' loops below eight samples or pixels at a time in AVX2 lanes: the same division
// and product of each value, so the same bits. Each answers how far it went.
[[gnu::target("avx2")]] int scaleSensorRow8(const uint16_t* raw, float* out, int width, const float factor[6]) {
    // Eight sites advance the six-site period by two: three phases of factors.
    __m256 phases[3];
    for (int p = 0; p < 3; ++p) {
        alignas(32) float f[8];
        for (int j = 0; j < 8; ++j) f[j] = factor[(2 * p + j) % 6];
        phases[p] = _mm256_load_ps(f);
    }
    const __m256 full = _mm256_set1_ps(65535.0f);
    int x = 0;
    for (int phase = 0; x + 8 <= width; x += 8, phase = phase == 2 ? 0 : phase + 1) {
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + x)));
        _mm256_storeu_ps(out + x, _mm256_mul_ps(_mm256_div_ps(_mm256_cvtepi32_ps(v), full), phases[phase]));
    }
    return x;
}

[[gnu::target("avx2")]] int whiteBalanceOffRow8(PixelRGB<float>* row, int width, float r, float g, float b) {
    // Eight pixels are 24 floats: three registers, each with its own order of the channels.
    const __m256 d0 = _mm256_setr_ps(r, g, b, r, g, b, r, g), d1 = _mm256_setr_ps(b, r, g, b, r, g, b, r),
                 d2 = _mm256_setr_ps(g, b, r, g, b, r, g, b);
    float* f = reinterpret_cast<float*>(row);
    int x = 0;
    for (; x + 8 <= width; x += 8, f += 24) {
        _mm256_storeu_ps(f, _mm256_div_ps(_mm256_loadu_ps(f), d0));
        _mm256_storeu_ps(f + 8, _mm256_div_ps(_mm256_loadu_ps(f + 8), d1));
        _mm256_storeu_ps(f + 16, _mm256_div_ps(_mm256_loadu_ps(f + 16), d2));
    }
    return x;
}
#endif

}  // namespace

void raw_detail::scaleSensorRow(const uint16_t* raw, float* out, int width, const float factor[6], bool lanes) {
    int x = 0;
#if defined(__x86_64__)
    if (lanes && lanes8::available()) x = scaleSensorRow8(raw, out, width, factor);
#else
    (void)lanes;
#endif
    for (int k = x % 6; x < width; ++x, k = k == 5 ? 0 : k + 1) out[x] = float(raw[x]) / 65535.0f * factor[k];
}

void raw_detail::whiteBalanceOffRow(PixelRGB<float>* p, int width, float red, float green, float blue, bool lanes) {
    int x = 0;
#if defined(__x86_64__)
    if (lanes && lanes8::available()) x = whiteBalanceOffRow8(p, width, red, green, blue);
#else
    (void)lanes;
#endif
    for (; x < width; ++x) p[x] = {p[x].r / red, p[x].g / green, p[x].b / blue};
}

void RawImageDataCFA::renderCommon(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen,
                                   float wbBlue, float noiseLevel, std::shared_ptr<CamerasProfiles::profile_t> profile,
                                   LensCorrectionData*, const QuarnelExifData&, const DemosaicFunction& demosaic,
                                   bool enhanceDetails) {
    checkArea(rect, width, height);
    if (!image) return;
    const float wb[3] = {wbRed, wbGreen, wbBlue};
    const int k = reductionFactor();
    if (int64_t(image->width()) * k <= rect.width && int64_t(image->height()) * k <= rect.height) {
        renderDownsampledFast(rect, image, wbRed, wbGreen, wbBlue, noiseLevel, std::move(profile));
    } else {
        // The whole frame at full size is demosaiced straight into the output, with no
        // frame-sized picture of its own to fill and copy.
        const bool whole = rect.x == 0 && rect.y == 0 && rect.width == width && rect.height == height &&
                           image->width() == width && image->height() == height;
        if (whole)
            fullImage.reset();
        else
            fullImage = std::make_shared<Image>(Size{width, height}, ImageDataColorProfileType_KelvraRGB);
        Image& full = whole ? *image : *fullImage;
        // Every sample is written below; the demosaic may use the plane as its scratch.
        ManagedBuffer<float> plane(sampleCount());
        float* pl = plane.data();
        const auto pattern = filterPattern();
        forEachRow(height, [&](int y) {
            const uint16_t* raw = rawValues.get() + size_t(y) * width;
            float* out = pl + size_t(y) * width;
            float rowWb[6];
            for (int k = 0; k < 6; ++k) rowWb[k] = wb[pattern[size_t(y % 6)][size_t(k)]];
            raw_detail::scaleSensorRow(raw, out, width, rowWb);
            throwIfCancelled();
        });
        if (!demosaic) throw std::bad_function_call();
        demosaic(pl, full.data(), width, height, noiseLevel);
        plane.reset();
        if (enhanceDetails) enhanceDetailPass(full, noiseLevel, status);
        if (clipMask && !anyMarked(clipMask.get(), sampleCount())) {
            setClippedWhite({0.0f, 0.0f, 0.0f});  // the mean colour of no clipped pixel
        } else if (clipMask) {
            const std::array<float, 3> levels = clippedWhite();
            // Recovery changes green only: that is all the finishing compares.
            const ManagedBuffer<float> before = greenPlane(full.data(), width, height);
            highlightsRecovery(full.data());
            neutraliseClipped(full.data(), clipMask.get(), width, height, sensorClipLevels(levels, sensorWhite, wb), status,
                              clipFactor);
            finishClippedHighlights(full.data(), before.data(), wbRed, wbGreen, wbBlue, true);
        }
        if (!whole) outputStage(full, rect, *image, &status);
    }
    whiteBalanceOff(*image, wbRed, wbGreen, wbBlue);
    throwIfCancelled();
}

void RawImageDataCFABayer::render(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen,
                                  float wbBlue, bool enhanceDetails, float noiseLevel, const noiseprofile_t&,
                                  std::shared_ptr<CamerasProfiles::profile_t> profile, LensCorrectionData* lens,
                                  const QuarnelExifData& exif) {
    DemosaicFunction demosaic = [this, lens, &exif](float* plane, PixelRGB<float>* out, int w, int h,
                                                                    float level) {
        if (level <= 0)
            CFABayerInterpolateInPlace(plane, out, w, h, redX, redY, false, status);
        else
            CFABayerDenoiseAndInterpolate(plane, out, w, h, redX, redY, level, status, fineDenoise, lens,
                                          exif);
    };
    renderCommon(rect, image, wbRed, wbGreen, wbBlue, noiseLevel, std::move(profile), lens, exif, demosaic,
                 enhanceDetails);
    throwIfCancelled();
}

void RawImageDataCFABayer::interpolateChannels(PixelRGB<float>* out) {
    ManagedBuffer<float> plane(sampleCount(), true);
    float* pl = plane.data();
    forEachPixel(width, height, [&](size_t i) { pl[i] = float(rawValues[i]) / 65535.0f; });
    CFABayerBilinearInterpolate(out, pl, width, height, redX, redY, status);
}

namespace {
struct UPattern {
    unsigned char p[6][6];
};
UPattern unsignedPattern(const char (*pattern)[6]) {
    UPattern u{};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) u.p[y][x] = static_cast<unsigned char>(pattern[y][x]);
    return u;
}
}  // namespace

void RawImageDataCFAXTrans::render(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen,
                                   float wbBlue, bool enhanceDetails, float noiseLevel,
                                   const noiseprofile_t& noiseProfile, std::shared_ptr<CamerasProfiles::profile_t> profile,
                                   LensCorrectionData* lens, const QuarnelExifData& exif) {
    const UPattern u = unsignedPattern(pattern);
    DemosaicFunction demosaic = [this, &u, &noiseProfile, lens, &exif](float* plane, PixelRGB<float>* out, int w, int h,
                                                                        float level) {
        CFAXTransDenoiseAndInterpolate(plane, plane, out, w, h, u.p, level, noiseProfile, status, fineDenoise, lens,
                                       exif);
    };
    renderCommon(rect, image, wbRed, wbGreen, wbBlue, noiseLevel, std::move(profile), lens, exif, demosaic,
                 enhanceDetails);
    throwIfCancelled();
}

void RawImageDataCFAXTrans::interpolateChannels(PixelRGB<float>* out) {
    const UPattern u = unsignedPattern(pattern);
    ManagedBuffer<float> plane(sampleCount(), true);
    float* pl = plane.data();
    forEachPixel(width, height, [&](size_t i) { pl[i] = float(rawValues[i]) / 65535.0f; });
    CFAXTransInterpolateFast(pl, out, width, height, u.p);
}

void RawImageDataRGB::render(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen, float wbBlue,
                             bool, float, const noiseprofile_t&, std::shared_ptr<CamerasProfiles::profile_t>,
                             LensCorrectionData*, const QuarnelExifData& exif) {
    checkArea(rect, width, height);
    if (!image) return;
    // The whole frame at full size is worked on in the output itself, with no frame-sized copy.
    const bool whole = rect.x == 0 && rect.y == 0 && rect.width == width && rect.height == height &&
                       image->width() == width && image->height() == height;
    std::unique_ptr<Image> own;
    if (!whole) own = std::make_unique<Image>(Size{width, height}, ImageDataColorProfileType_KelvraRGB);
    Image& full = whole ? *image : *own;
    forEachRow(height, [&](int y) {
        const PixelRGB<float>* src = pixels.get() + size_t(y) * width;
        PixelRGB<float>* dst = full.row(y);
        balancedRgbRow(dst, src, width, wbRed, wbGreen, wbBlue);
        throwIfCancelled();
    });
    if (clipMask) {
        const std::array<float, 3> levels = clippedWhite();
        const ManagedBuffer<float> before = greenPlane(full.data(), width, height);
        highlightsRecovery(full.data());
        const float wb[3] = {wbRed, wbGreen, wbBlue};
        neutraliseClipped(full.data(), clipMask.get(), width, height, sensorClipLevels(levels, sensorWhite, wb), status,
                          clipFactor);
        finishClippedHighlights(full.data(), before.data(), wbRed, wbGreen, wbBlue, false);
    }
    if (!whole) outputStage(full, rect, *image, nullptr);
    whiteBalanceOff(*image, wbRed, wbGreen, wbBlue);

    // The develop of camera colours adds the same exposure: once is enough (twice blew the LG
    // G4's sky).
    if (!developed || !exif.autoDetectedTone || !exif.autoDetectedTone->valid()) return;
    const float E = std::exp2(exif.autoDetectedTone->get().exposureBias);
    const float d = std::fabs(E - 1);
    if (E == 1 || (E != 0 && d >= 1.1754944e-38f && d / (E + 1) < 1e-8f)) return;
    PixelRGB<float>* p = image->data();
    auto expose = [E](float v) { return apply_gamma(apply_tone(E * apply_inv_tone(apply_inv_gamma(v)))); };
    // One curve for every sample: tabulated over [0, 1] (interpolated, within 1e-5 of the
    // curve), evaluated directly outside. Per sample it cost four curve evaluations, a fifth of
    // the whole development.
    constexpr int kSteps = 16384;
    std::vector<float> table(kSteps + 1);
    forEachRow(kSteps + 1, [&](int k) { table[size_t(k)] = expose(float(k) / float(kSteps)); });
    auto lookup = [&](float v) {
        if (!(v >= 0.0f && v <= 1.0f)) return expose(v);
        const float x = v * float(kSteps);
        const int k = std::min(int(x), kSteps - 1);
        const float f = x - float(k);
        return table[size_t(k)] + f * (table[size_t(k) + 1] - table[size_t(k)]);
    };
    forEachPixel(image->width(), image->height(), [&](size_t i) { p[i] = {lookup(p[i].r), lookup(p[i].g), lookup(p[i].b)}; });
}

}  // namespace vexa
