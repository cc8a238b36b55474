/*
 * Estimates lateral colour fringing by trying small scalings of red and blue about the image
 * centre and keeping those that leave least colour on strong edges, then resamples the channels by
 * the offsets found. An estimate builds a luma plane, turns it into an edge mask, picks a few edge
 * pixels from it and scores candidate offsets on those alone, with green as the fixed reference.
 * The two reducers apply offsets through a work buffer. The asynchronous road at the end undoes
 * the white balance on a copy, develops it, and hands it to the one-band estimate, whose result is
 * a pair of factors rather than offsets.
 */
#include <vexa/demosaic/ChromaticAberration.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/denoise/PixelSampling.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/AsyncFuture.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/camera_profiles/RawImageDevelop.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

// Bounds the cost of a search: a grid pass tries about 200 x 200 offset pairs, so even 128 samples
// mean some five million evaluations.
constexpr int kMaxSamples = 128;
// Half-width of the first search range, and the width of each later one. At 3000 pixels from the
// centre, 0.0005 moves a sample by 1.5 pixels; three extensions in one direction reach 0.0035.
constexpr float kRange = 0.0005f, kExtend = 0.001f;

struct Sample {
    int x, y;
};

void poll(const std::shared_ptr<ImageProcessingStatus>& status) { ImageProcessingStatus::throwIfCancelled(status.get()); }

// The scaled position of (x, y) clamped to the image.
inline void scaledPosition(int x, int y, float o, int width, int height, float& px, float& py) {
    // An offset of 0 gives back (x, y) itself. With width 4000 and o = 0.001, column 3000 reads
    // from 1.001 * 1000 + 2000 = 3001.
    const float cx = width * 0.5f, cy = height * 0.5f;
    px = std::clamp((1 + o) * (x - cx) + cx, 0.0f, float(width));
    py = std::clamp((1 + o) * (y - cy) + cy, 0.0f, float(height));
}

inline PixelRGB<float> sampleRGB(const PixelRGB<float>* img, int width, int height, int x, int y, float o) {
    float px, py;
    scaledPosition(x, y, o, width, height, px, py);
    return getPixelBilinearF(px / width, py / height, width, height, img);
}

// Channel c of a four-float image at the scaled position, the same rule written out.
inline float sampleARGB(const float* img, int width, int height, int x, int y, float o, int c) {
    float px, py;
    scaledPosition(x, y, o, width, height, px, py);
    // The cell index stops at width - 2 and height - 2 so that the right and lower neighbours
    // exist; in the last column the fraction becomes 1 rather than the index moving on. This is
    // why the image must be at least 2 x 2.
    const int i = int(std::min(px, float(width - 2))), j = int(std::min(py, float(height - 2)));
    const float fx = px - i, fy = py - j;
    const float* p00 = img + (size_t(j) * width + i) * 4 + c;
    const float* p10 = p00 + 4;
    const float* p01 = p00 + size_t(width) * 4;
    const float* p11 = p01 + 4;
    const float top = *p00 + (*p10 - *p00) * fx, bottom = *p01 + (*p11 - *p01) * fx;
    return top + (bottom - top) * fy;
}

// Up to 128 edge pixels spread evenly in scan order over those `isEdge` accepts.
template <typename Pred>
std::vector<Sample> pickSamples(int width, int height, Pred&& isEdge) {
    // The first scan counts and the second picks, so isEdge has to give the same answers both
    // times.
    int64_t c = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) c += isEdge(x, y) ? 1 : 0;
    std::vector<Sample> out;
    if (c == 0) return out;
    const int64_t n = std::min<int64_t>(c, kMaxSamples);
    int64_t k = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!isEdge(x, y)) continue;
            // The integer quotient rises exactly n times over c edges, which spreads the picks
            // evenly. With c = 300 and n = 128 the first pick is k = 2, where 256 / 300 = 0
            // becomes 384 / 300 = 1; with c <= 128 each edge is taken.
            if ((k * n) / c < ((k + 1) * n) / c) out.push_back({x, y});
            ++k;
        }
    return out;
}

// Equivalent to a mask value above 0.105.
inline bool strongEdge(float e) { return 10.0f * e - 0.3f > 0.75f; }

// Exact-comparison range update; true when the channel settled inside its range. `last` is the
// last candidate the scan reached: the accumulated steps rarely land on `hi` itself, and a best
// there is as much on the bound as one on `lo`.
inline bool updateRange(float best, float last, float& lo, float& hi) {
    // A best on the lower bound may mean that the minimum lies further down, so the next range is
    // the 0.001 below it. From -0.0005 the search goes on over -0.0015 to -0.0005. The equality is
    // exact because best was copied from the loop variable, which started at lo.
    if (best == lo) {
        hi = best;
        lo = best - kExtend;
        return false;
    }
    if (best == hi || best == last) {
        lo = best;
        hi = best + kExtend;
        return false;
    }
    return true;
}

// Exhaustive search over red and blue together, for errors that mix both channels in one value.
// bestE lives across passes, so an extended range moves the result only by beating the earlier
// best, and on a tie the first candidate stays. A settled channel keeps its range and is scanned
// again while the other one moves.
template <typename Error>
void gridSearch(bool haveSamples, Error&& error, float& bestR, float& bestB) {
    float loR = -kRange, hiR = kRange, loB = -kRange, hiB = kRange, bestE = FLT_MAX;
    bestR = bestB = 0;
    // The error is a mean over the samples, so without any it would divide zero by zero; the
    // offsets stay 0.
    if (!haveSamples) return;
    for (int pass = 0; pass < 4; ++pass) {
        float lastR = loR, lastB = loB;
        for (float r = loR; r <= hiR; r += 5e-6f) {
            lastR = r;
            for (float b = loB; b <= hiB; b += 5e-6f) {
                lastB = b;
                const float e = error(r, b);
                if (e < bestE) bestE = e, bestR = r, bestB = b;
            }
        }
        const bool redDone = updateRange(bestR, lastR, loR, hiR);
        const bool blueDone = updateRange(bestB, lastB, loB, hiB);
        // A best that sits on a bound and finds nothing better beyond it turns the range back
        // again, so the limit of four passes is what ends such a search.
        if (redDone && blueDone) break;
    }
}

std::vector<float> lumaPlane(const PixelRGB<float>* image, int width, int height) {
    std::vector<float> luma(size_t(width) * height);
    forEachPixel(width, height,
                 [&](size_t i) { luma[i] = vexa::luma(image[i]); });
    return luma;
}

std::vector<float> edgeMask(const std::vector<float>& luma, int width, int height, float gain) {
    std::vector<float> mask(luma.size());
    legacy::LGFX_MakeEdgesMaskPlanarF(luma.data(), mask.data(), size_t(width), size_t(height), 0.2f, gain);
    return mask;
}

}  // namespace

// Scores a candidate by the mean saturation of the edge pixels after red and blue are moved
// against the unmoved green: channels that line up on a neutral edge give grey, a misaligned one
// gives a coloured fringe.
void chromaticAberrationsEstimate(const float* image, int width, int height, float& red, float& green, float& blue) {
    std::vector<float> luma(size_t(width) * height);
    forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const float* p = image + (size_t(y) * width + x) * 4;
            luma[size_t(y) * width + x] = vexa::luma(p[1], p[2], p[3]);
        }
    });
    // The gain is 10 here and 1 in the other two estimates, while all three share the strongEdge
    // cut, so changing that cut affects them all.
    const std::vector<float> mask = edgeMask(luma, width, height, 10.0f);
    const auto samples = pickSamples(width, height, [&](int x, int y) { return strongEdge(mask[size_t(y) * width + x]); });
    auto error = [&](float r, float b) {
        float sum = 0;
        for (const Sample& s : samples) {
            float sat;
            Rgb2sat(&sat, sampleARGB(image, width, height, s.x, s.y, r, 1), image[(size_t(s.y) * width + s.x) * 4 + 2],
                    sampleARGB(image, width, height, s.x, s.y, b, 3));
            sum += sat;
        }
        return sum / float(samples.size());
    };
    gridSearch(!samples.empty(), error, red, blue);
    green = 0;
    zaze::cout << "Chromatic Aberration Estimate: " << red << " " << 0 << " " << blue << "\n";
}

// The same search as the four-float form, reading through sampleRGB.
void chromaticAberrationsEstimate(const PixelRGB<float>* image, int width, int height, float& red, float& green,
                                  float& blue) {
    const std::vector<float> mask = edgeMask(lumaPlane(image, width, height), width, height, 1.0f);
    const auto samples = pickSamples(width, height, [&](int x, int y) { return strongEdge(mask[size_t(y) * width + x]); });
    auto error = [&](float r, float b) {
        float sum = 0;
        for (const Sample& s : samples) {
            float sat;
            Rgb2sat(&sat, sampleRGB(image, width, height, s.x, s.y, r).r, image[size_t(s.y) * width + s.x].g,
                    sampleRGB(image, width, height, s.x, s.y, b).b);
            sum += sat;
        }
        return sum / float(samples.size());
    };
    gridSearch(!samples.empty(), error, red, blue);
    green = 0;
    char line[128];
    std::snprintf(line, sizeof line, "Chromatic Aberration Estimate: %f %f %f\n", red, 0.0, blue);
    zaze::cout << line;
}

// Works in factors around 1 and searches the channels one after the other: about 2000 + 2000
// candidates a pass at a step of 5e-7, where a full grid would need four million. Cancellation is
// noticed between bands, not during the scans of one.
std::vector<std::pair<float, float>> chromaticAberrationsEstimate(const PixelRGB<float>* image, int width, int height,
                                                                  unsigned long bands,
                                                                  std::shared_ptr<ImageProcessingStatus> status) {
    std::vector<std::pair<float, float>> result(bands, {1.0f, 1.0f});
    const std::vector<float> luma = lumaPlane(image, width, height);
    poll(status);
    const std::vector<float> mask = edgeMask(luma, width, height, 1.0f);
    poll(status);
    const int hw = width / 2;
    for (unsigned long t = 0; t < bands; ++t) {
        // Band limits fall on multiples of 1 / hw. For width 4000 and 4 bands, band 1 runs from
        // 500 / 2000 = 0.25 to 0.5. Both ends are included, so a pixel exactly on a limit belongs
        // to two bands, and luma above the last limit belongs to none.
        const float lo = float((int64_t(hw) * int64_t(t)) / int64_t(bands)) * (1.0f / hw);
        const float hi = float((int64_t(hw) * int64_t(t + 1)) / int64_t(bands)) * (1.0f / hw);
        const auto samples = pickSamples(width, height, [&](int x, int y) {
            const size_t i = size_t(y) * width + x;
            return strongEdge(mask[i]) && luma[i] >= lo && luma[i] <= hi;
        });
        auto error = [&](float sr, float sb) {
            float sum = 0;
            for (const Sample& s : samples) {
                const float g = image[size_t(s.y) * width + s.x].g;
                const float r = sampleRGB(image, width, height, s.x, s.y, sr - 1).r;
                const float b = sampleRGB(image, width, height, s.x, s.y, sb - 1).b;
                // The larger of the two differences counts, so a pixel scores well only when both
                // red and blue come close to green.
                sum += std::max(std::fabs(g - r), std::fabs(g - b));
            }
            return sum / float(samples.size());
        };
        float loR = -kRange, hiR = kRange, loB = -kRange, hiB = kRange, bestR = 0, bestB = 0, bestE = FLT_MAX;
        for (int pass = 0; pass < 4; ++pass) {
            float lastR = loR, lastB = loB;
            for (float r = loR; r <= hiR; r += 5e-7f) {
                lastR = r;
                // Without samples the loop still runs to advance lastR. Best then stays 0, inside
                // the range, both channels count as settled and the band ends after one pass with
                // factors (1, 1).
                if (samples.empty()) continue;
                const float e = error(1 + r, 1);
                if (e < bestE) bestE = e, bestR = r;
            }
            for (float b = loB; b <= hiB; b += 5e-7f) {
                lastB = b;
                if (samples.empty()) continue;
                // Blue is scanned with the red offset just found and must beat the error red
                // reached; otherwise bestB keeps its value.
                const float e = error(1 + bestR, 1 + b);
                if (e < bestE) bestE = e, bestB = b;
            }
            const bool redDone = updateRange(bestR, lastR, loR, hiR);
            const bool blueDone = updateRange(bestB, lastB, loB, hiB);
            if (redDone && blueDone) break;
        }
        result[t] = {1 + bestR, 1 + bestB};
        zaze::cout << "Chromatic Aberration Estimate: " << bestR << " " << bestB << " step: " << t << "\n";
        poll(status);
    }
    return result;
}

void chromaticAberrationReduce(float* image, int width, int height, float red, float green, float blue, bool noGuard) {
    // Resampling reads neighbours of the pixel being written, so results collect here and are
    // copied back only once every row is done.
    ManagedBuffer<float> work(size_t(width) * height * 4);
    float* w = work.data();
    forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * width + x) * 4;
            const float r = sampleARGB(image, width, height, x, y, red, 1);
            const float g = sampleARGB(image, width, height, x, y, green, 2);
            const float b = sampleARGB(image, width, height, x, y, blue, 3);
            w[i] = image[i];
            bool keep = false;
            if (!noGuard) {
                float h0, s0, v0, h1, s1, v1;
                Rgb2Hsv(&h0, &s0, &v0, image[i + 1], image[i + 2], image[i + 3]);
                Rgb2Hsv(&h1, &s1, &v1, r, g, b);
                // The guard decides for the whole pixel: either all three channels move or none
                // does, since mixing old and new ones could itself create a tint.
                keep = s0 < s1;
            }
            if (keep) {
                w[i + 1] = image[i + 1], w[i + 2] = image[i + 2], w[i + 3] = image[i + 3];
            } else {
                w[i + 1] = r, w[i + 2] = g, w[i + 3] = b;
            }
        }
    });
    std::copy(w, w + size_t(width) * height * 4, image);
}

void chromaticAberrationReduce(PixelRGB<float>* image, int width, int height, float red, float green, float blue) {
    ManagedBuffer<PixelRGB<float>> work(size_t(width) * height, true);
    PixelRGB<float>* w = work.data();
    forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x)
            w[size_t(y) * width + x] = {sampleRGB(image, width, height, x, y, red).r,
                                        sampleRGB(image, width, height, x, y, green).g,
                                        sampleRGB(image, width, height, x, y, blue).b};
    });
    std::copy(w, w + size_t(width) * height, image);
}

ImagePtr chromaticAberrationCorrectedCopy(const ImagePtr& image) {
    if (!image || !image->imageSource()) return image;
    ImageDataPtr data = image->copy(Rect{});
    if (!data || data->width() < 2 || data->height() < 2) return image;
    float red = 0, green = 0, blue = 0;
    chromaticAberrationsEstimate(data->data(), data->width(), data->height(), red, green, blue);
    // Six arguments select the PixelRGB form, which has no saturation guard. It writes into the
    // copy, which then becomes the new image's pixels.
    chromaticAberrationReduce(data->data(), data->width(), data->height(), red, green, blue);
    return std::make_shared<Image>(std::make_shared<const ImageSource>(data, image->imageSource()->metadata()));
}

std::shared_ptr<IFuture<LensCorrectionData::AutoDetected::ca_t>> detectRawAutoLensCA(
    std::shared_ptr<const _ImageData<PixelRGB<float>>> image, std::shared_ptr<ImageProcessingStatus> status) {
    using ca_t = LensCorrectionData::AutoDetected::ca_t;
    // The task owns its references to the image and the status, so the caller may drop its own
    // before the detection ends.
    return AsyncFuture<ca_t>::start([image = std::move(image), status = std::move(status)]() -> ca_t {
        const auto bands = chromaticAberrationsEstimate(image->data(), image->width(), image->height(), 1, status);
        return {bands[0].first, bands[0].second};
    });
}

void startAutoLensCADetection(const PixelRGB<float>* rgb, int width, int height,
                              const std::shared_ptr<ImageProcessingStatus>& status, LensCorrectionData& lens,
                              const QuarnelExifData& exif, const char* caller) {
    // Too small to sample bilinearly: lens.autoCA is left untouched.
    if (width < 2 || height < 2) return;
    try {
        auto copy = std::make_shared<_ImageData<PixelRGB<float>>>(Size{width, height}, ImageDataColorProfileType_KelvraRGB);
        PixelRGB<float>* c = copy->data();
        const float wr = exif.wbMultipliers[0], wg = exif.wbMultipliers[1], wb = exif.wbMultipliers[2];
        // Divides by the multipliers, so none of them may be zero.
        forEachPixel(width, height, [&](size_t i) { c[i] = {rgb[i].r / wr, rgb[i].g / wg, rgb[i].b / wb}; });
        poll(status);
        developForShotWhite(copy, exif);
        // Assigned last, after the steps that can throw, so that a cancellation before this point
        // leaves the earlier future in place.
        lens.autoCA = detectRawAutoLensCA(copy, status);
    } catch (const ImageProcessingStatus::cancelException&) {
        LogComment("%s: lensCorrection: ImageProcessingStatus::cancelException", caller);
        throw ImageProcessingStatus::cancelException();
    }
}

}  // namespace vexa
