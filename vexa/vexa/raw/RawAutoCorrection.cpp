#include <vexa/raw/RawAutoCorrection.h>

#include <vexa/lens/ImageLens.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <tuple>
#include <vector>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/AsyncFuture.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/LibraryCurves.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/PowFunc.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/ExposureGrids.h>
#include <vexa/raw/RawImageData.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/camera_profiles/RawImageDevelop.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

inline float scaleStep(float v, float s) { return (v + 0.001f) * s - 0.001f; }
inline float unscaleStep(float v, float s) { return (v + 0.001f) / s - 0.001f; }

template <typename Pow>
inline float brightnessStep(float v, Pow&& pw) {
    const float x = v > 1 ? v - 1 : 0.0f;
    return x + 1 - pw(1 - v + x);
}

template <typename Pow>
inline float contrastStep(float v, Pow&& pw) {
    const float o = v > 1 ? v - 1 : (v < 0 ? v : 0.0f);
    const float t = v - o;
    return t < 0.5f ? o + 0.5f * pw(2 * t) : o + 1 - 0.5f * pw(2 - 2 * t);
}

inline float brightnessPower(float brightness, bool inverse) {
    const float e = 1 - 0.7f * std::fabs(brightness);
    const bool useE = inverse ? brightness > 0 : brightness < 0;
    return useE ? e : 1 / e;
}

inline float contrastPower(float contrast, bool inverse) {
    const bool up = inverse ? contrast < 0 : contrast > 0;
    return up ? std::fabs(contrast) + 1 : 1 / (std::fabs(contrast) + 1);
}

using Image = _ImageData<PixelRGB<float>>;

template <typename F>
void perPixel(const std::shared_ptr<const Image>& src, const std::shared_ptr<Image>& dst, F&& f) {
    if (!src || !dst || src->height() == 0) return;
    const int w = src->width();
    forEachRow(src->height(), [&](int y) {
        for (int x = 0; x < w; ++x) {
            PixelRGB<float> p = src->data()[size_t(y) * w + x];
            f(p.r, p.g, p.b);
            dst->data()[size_t(y) * w + x] = p;
        }
    });
}

// Renders the data reduced by its native factor and develops it for the record's white; the
// develop works on a private copy of the camera profile, which it prepares in place.
std::shared_ptr<Image> renderAndDevelop(const QuarnelExifData& exif, RawImageData& data, LensCorrectionData* lens,
                                        const std::shared_ptr<ImageProcessingStatus>& status) {
    auto image = std::make_shared<Image>(reducedDevelopmentSize(data), ImageDataColorProfileType_KelvraRGB);
    const noiseprofile_t noise;
    data.render(Rect{0, 0, data.width, data.height}, image.get(), exif.wbMultipliers[0], exif.wbMultipliers[1],
                exif.wbMultipliers[2], false, 0.0f, noise, {}, lens, exif);
    ImageProcessingStatus::throwIfCancelled(status.get());
    developForShotWhite(image, exif);
    ImageProcessingStatus::throwIfCancelled(status.get());
    return image;
}

// The largest channel of every pixel, rising.
std::vector<float> sortedPeaks(const Image& image) {
    std::vector<float> peaks(size_t(image.width()) * size_t(image.height()));
    const PixelRGB<float>* p = image.data();
    for (size_t i = 0; i < peaks.size(); ++i) peaks[i] = std::max({p[i].r, p[i].g, p[i].b});
    std::sort(peaks.begin(), peaks.end());
    return peaks;
}

// The share of `sorted` peaks at or above `white` once `map` is applied (map rising).
template <class Map>
double shareAtWhite(const std::vector<float>& sorted, float white, Map&& map) {
    if (sorted.empty()) return 0;
    const auto first = std::partition_point(sorted.begin(), sorted.end(), [&](float v) { return map(v) < white; });
    return double(sorted.end() - first) / double(sorted.size());
}

void autoExposureBiasEstimate(std::shared_ptr<const Image> image, std::shared_ptr<const Image> reference,
                              float& exposureBias, float& contrast) {
    using namespace raw_detail;
    if (reference->size() != image->size()) reference = reference->resize(image->size(), Rect{}, true);
    const Size grid = comparisonGridSize(image->size(), reference->size());
    ManagedBuffer<float> gi, gr;
    comparisonGrids(image->data(), image->size(), reference->data(), reference->size(), grid, gi, gr);
    const size_t cells = size_t(grid.area());
    auto linear = [](float v) { return apply_inv_tone(apply_inv_gamma(v)); };
    auto exposedLinear = [](float l, float e) { return apply_gamma(apply_tone(l * e)); };
    auto exposed = [&](float v, float e) { return exposedLinear(linear(v), e); };
    // The search tries some thirty exposures on the same cells: their linear values once.
    std::vector<float> cellsLinear(cells);
    for (size_t i = 0; i < cells; ++i) cellsLinear[i] = linear(gi.data()[i]);
    const zaze::curve_ext_t* tone = rawToneCurve();
    const zaze::curve_ext_t& gamma = zaze::srgbEncodeCurve();
    exposureBias = bisectMinimum(-2.0f, 2.0f, 0.001f, [&](float ev) {
        const float e = std::exp2(ev);
        double sum = 0;
        size_t i = 0;
#if defined(__SSE2__)
        // Four cells through the curves' four-value forms (their bits), summed in cell order.
        if (tone) {
            const __m128 exposure = _mm_set1_ps(e);
            for (; i + 4 <= cells; i += 4) {
                const __m128 l = _mm_mul_ps(_mm_loadu_ps(cellsLinear.data() + i), exposure);
                const __m128 v = _mm_sub_ps(gamma((*tone)(l)), _mm_loadu_ps(gr.data() + i));
                alignas(16) float squares[4];
                _mm_store_ps(squares, _mm_mul_ps(v, v));
                for (float q : squares) sum += double(q);
            }
        }
#endif
        for (; i < cells; ++i) {
            const float v = exposedLinear(cellsLinear[i], e) - gr.data()[i];
            sum += double(v * v);
        }
        return sum / double(cells);
    });
    contrast = 0;
    // A camera's own picture may hold a bright sky by tone mapping of its own that one exposure
    // cannot copy: brightening towards it must not clip more of the picture than the camera's
    // picture clips at its white, nor more than the sensor clipped already (the LG G4's sky blew;
    // its preview holds 2 % within 1 % of white, but only 0.3 % at white). The largest brightening
    // within that is kept.
    if (exposureBias > 0) {
        constexpr float kWhite = 0.999f;
        const std::vector<float> ours = sortedPeaks(*image);
        auto shareAt = [&](float ev) {
            const float e = std::exp2(ev);
            return shareAtWhite(ours, kWhite, [&](float v) { return exposed(v, e); });
        };
        const double allowed = std::max(shareAtWhite(sortedPeaks(*reference), kWhite, [](float v) { return v; }), shareAt(0));
        auto clips = [&](float ev) { return shareAt(ev) > allowed; };
        if (clips(exposureBias)) {
            float lo = 0.0f, hi = exposureBias;  // no brightening never clips more than allowed
            while (hi - lo > 0.001f) {
                const float mid = 0.5f * (lo + hi);
                (clips(mid) ? hi : lo) = mid;
            }
            exposureBias = lo;
        }
    }
}

}  // namespace

void RawAutoCorrection::apply(float& r, float& g, float& b) const {
    const float p = brightnessPower(brightness, false), q = contrastPower(contrast, false);
    auto pw = [](float e) { return [e](float v) { return std::pow(v, e); }; };
    for (float* v : {&r, &g, &b}) *v = contrastStep(brightnessStep(scaleStep(*v, scale), pw(p)), pw(q));
}

void RawAutoCorrection::revert(float& r, float& g, float& b) const {
    const float p = brightnessPower(brightness, true), q = contrastPower(contrast, true);
    auto pw = [](float e) { return [e](float v) { return std::pow(v, e); }; };
    for (float* v : {&r, &g, &b}) *v = unscaleStep(brightnessStep(contrastStep(*v, pw(q)), pw(p)), scale);
}

void rawAutoCorrectionApply(std::shared_ptr<const Image> source, std::shared_ptr<Image> destination,
                            const RawAutoCorrection& c) {
    perPixel(source, destination, [&](float& r, float& g, float& b) { c.apply(r, g, b); });
}

void rawAutoCorrectionRevert(std::shared_ptr<const Image> source, std::shared_ptr<Image> destination,
                             const RawAutoCorrection& c) {
    perPixel(source, destination, [&](float& r, float& g, float& b) { c.revert(r, g, b); });
}

RawAutoCorrection rawAutoCorrectionProcess(float* pixels, int width, int height, float* reference,
                                           unsigned long referenceWidth, unsigned long referenceHeight) {
    RawAutoCorrection result;
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    float white = 1.0f;
    {
        ManagedBuffer<uint64_t> histogram(256, true);
        for (size_t i = 0; i < n; ++i) {
            const float* p = pixels + i * 4;
            const float m = std::max({p[1], p[2], p[3]});
            const int bin = m > 0 ? int(std::min(255.0f * m, 255.0f)) : 0;
            ++histogram.data()[bin];
        }
        const uint64_t t = (uint64_t(n) * 800) / 36152320u;
        for (int b = 255; b >= 1; --b)
            if (histogram.data()[b] > t) {
                white = float(b) / 256.0f;
                break;
            }
    }
    result.scale = std::min(1.0f / std::min(white, 1.0f), 3.0f);
    forEachRun(0, n, [&](size_t a, size_t e) {
        for (size_t i = a; i < e; ++i)
            for (int c = 1; c < 4; ++c) pixels[i * 4 + c] = scaleStep(pixels[i * 4 + c], result.scale);
    });
    if (!reference || n == 0 || referenceWidth == 0 || referenceHeight == 0) return result;

    const int rw = int(referenceWidth), rh = int(referenceHeight);
    float* reduced = zaze_downsample_argb(pixels, width, height, rw, rh);
    ManagedBuffer<float> ref(size_t(rw) * rh * 4);
    std::memcpy(ref.data(), reference, size_t(rw) * rh * 4 * sizeof(float));
    float out[4] = {0, 0, 0, 0};
    autoScaleEstimateARGB(ref.data(), reduced, rw, rh, out);
    zaze_free_argb(reduced);
    result.brightness = out[2];
    result.contrast = out[3];
    LogComment("[Raw opening] brightness: %f", double(result.brightness));
    LogComment("[Raw opening] contrast: %f", double(result.contrast));

    const float e = 1 - 0.7f * std::fabs(result.brightness);
    const PowFunc pe(e, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
    const PowFunc pie(1 / e, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
    const PowFunc pq(contrastPower(result.contrast, false), PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
    const PowFunc& pb = result.brightness < 0 ? pe : pie;
    forEachRun(0, n, [&](size_t a, size_t end) {
        for (size_t i = a; i < end; ++i)
            for (int c = 1; c < 4; ++c) {
                float& v = pixels[i * 4 + c];
                v = contrastStep(brightnessStep(v, pb), pq);
            }
    });
    return result;
}

Size reducedDevelopmentSize(const RawImageData& data) {
    const int f = std::max(data.reductionFactor(), 1);
    const int w = data.width / f;
    return {w, data.width > 0 ? int(int64_t(data.height) * w / data.width) : 0};
}

ReducedDevelopment startReducedDevelopment(const QuarnelExifData& exif, std::shared_ptr<RawImageData> rawData) {
    // Not cancelled with the open: the tone detection, which never was, waits for it too.
    return AsyncFuture<std::shared_ptr<const Image>>::start(
        [copy = exif, rawData = std::move(rawData)]() -> std::shared_ptr<const Image> {
            return renderAndDevelop(copy, *rawData, nullptr, nullptr);
        });
}

std::shared_ptr<IFutureBase> detectRawAutoLensDistortion(QuarnelExifData& exif, std::shared_ptr<RawImageData> rawData,
                                                         std::shared_ptr<const Image> thumbnail,
                                                         std::shared_ptr<ImageProcessingStatus> status,
                                                         ReducedDevelopment shared) {
    using distortion_t = LensCorrectionData::AutoDetected::distortion_t;
    // With the shared development given, the sensor data is not this task's to hold: it goes
    // once that development is made, not when the estimate, which takes longer, ends.
    if (shared) rawData.reset();
    std::promise<void> framesGone;
    auto released = std::make_shared<AsyncFuture<void>>(framesGone.get_future().share());
    exif.lensCorrection.autoDistortion = AsyncFuture<distortion_t>::start(
        [copy = exif, rawData = std::move(rawData), thumbnail = std::move(thumbnail), status = std::move(status),
         shared = std::move(shared), framesGone = std::move(framesGone)]() mutable {
            // However the task leaves (an early answer, a cancel, a throw), what it holds goes
            // before the waiters are told.
            struct Frames {
                std::shared_ptr<RawImageData>& rawData;
                std::shared_ptr<const Image>& thumbnail;
                ReducedDevelopment& shared;
                std::promise<void>& gone;
                bool told = false;
                void letGo() {
                    rawData.reset();
                    thumbnail.reset();
                    shared.reset();
                }
                void tell() {
                    if (told) return;
                    told = true;
                    gone.set_value();
                }
                ~Frames() {
                    letGo();
                    tell();
                }
            } frames{rawData, thumbnail, shared, framesGone};
            distortion_t result;  // amount 0, scale 1
            ImageProcessingStatus::throwIfCancelled(status.get());
            // Without a thumbnail there is nothing to compare a development with.
            if (!thumbnail) return result;
            std::shared_ptr<const Image> developed;
            if (shared) {
                developed = shared->get();
                ImageProcessingStatus::throwIfCancelled(status.get());
            } else {
                developed = renderAndDevelop(copy, *rawData, nullptr, status);
            }
            // The search compares 64-pixel-wide copies and takes longer than the rest of the
            // open: the development, the enlarged thumbnail and the sensor data go before it, back
            // to the system rather than to the pool, where they would stay resident beside the
            // rest of the open for the whole search. The copies are made one frame at a time: the
            // development's, then the development let go of before the thumbnail is enlarged to
            // its size. An RGB raw's development is of the full frame (18 bytes a sensor pixel of
            // the DC120's, and the enlarged thumbnail as much again: both beside the sensor data
            // were the open's peak).
            auto letGoOf = [](std::shared_ptr<const Image>& image) {
                const void* block = image ? image->data() : nullptr;
                image.reset();
                MemoryManager::instance()->clean({block});
            };
            const Size full = developed->size();
            // The thumbnail is enlarged to the development's size before it is reduced.
            const Size smallSize = ImageLens::distortionComparisonSize(full, full);
            std::shared_ptr<const Image> small =
                smallSize.width > 0 ? developed->resize(smallSize, Rect(), true) : nullptr;
            std::shared_ptr<const Image> smallReference;
            if (small) {
                rawData.reset();
                shared.reset();
                letGoOf(developed);
                std::shared_ptr<const Image> reference =
                    thumbnail->size() == full ? thumbnail : thumbnail->resize(full, Rect{}, true);
                if (reference) smallReference = reference->resize(smallSize, Rect(), true);
                frames.letGo();
                letGoOf(reference);
                frames.tell();
                // Where a copy cannot be made the search answers no correction.
                if (!smallReference) return result;
            } else {
                std::shared_ptr<const Image> reference =
                    thumbnail->size() == full ? thumbnail : thumbnail->resize(full, Rect{}, true);
                std::tie(small, smallReference) = ImageLens::distortionComparisonPair(developed, reference);
                frames.letGo();
                letGoOf(developed);
                letGoOf(reference);
                frames.tell();
            }
            ImageLens::estimateAutoLensDistortion(small, smallReference, result.amount, result.scale, status);
            return result;
        });
    return released;
}

void detectRawAutoToneInfo(QuarnelExifData& exif, std::shared_ptr<RawImageData> rawData,
                           std::shared_ptr<const Image> thumbnail, ReducedDevelopment shared) {
    using tone_t = QuarnelExifData::AutoDetectedTone;
    if (!thumbnail) {
        exif.autoDetectedTone = std::make_shared<AsyncFuture<tone_t>>();
        return;
    }
    if (shared) rawData.reset();
    exif.autoDetectedTone = AsyncFuture<tone_t>::start([copy = exif, rawData = std::move(rawData),
                                                        thumbnail = std::move(thumbnail), shared = std::move(shared)]() mutable {
            const std::shared_ptr<const Image> developed =
                shared ? shared->get() : renderAndDevelop(copy, *rawData, &copy.lensCorrection, nullptr);
            tone_t tone;
            autoExposureBiasEstimate(developed, thumbnail, tone.exposureBias, tone.contrast);
            zaze::cout << "RawImage::open auto exposureBias: " << tone.exposureBias << " contrast: " << tone.contrast
                       << "\n";
            return tone;
        });
}

}  // namespace vexa
