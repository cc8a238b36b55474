#include <vexa/hdr/HDRExposure.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/image/model/ImageMetadata.h>
#include <vexa/io/WorkingSpace.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

std::optional<float> exifValue(const hdr_frame_t& frame, const char* key) {
    if (!frame.metadata || !frame.metadata->exifData) return std::nullopt;
    const Exiv2::ExifData& data = *frame.metadata->exifData;
    try {
        const auto it = data.findKey(Exiv2::ExifKey(key));
        if (it == data.end() || it->count() == 0) return std::nullopt;
        const float v = it->toFloat(0);
        return std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // a malformed entry counts as absent
    }
}

void sortByEV(std::vector<hdr_frame_t>& frames) {
    std::stable_sort(frames.begin(), frames.end(), [](const hdr_frame_t& a, const hdr_frame_t& b) { return a.ev < b.ev; });
}

std::vector<size_t> orderBy(const std::vector<hdr_frame_t>& frames, float hdr_frame_t::*field) {
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frames[a].*field < frames[b].*field; });
    return order;
}

void normalise(std::vector<hdr_frame_t>& frames) {
    const float m = frames[(frames.size() - 1) / 2].ev;
    for (hdr_frame_t& f : frames) f.ev -= m;
}

// The sum of the lumas of a frame held in codes, without converting its pixels: every colour's
// pixels are counted, and each colour that occurs is converted once (a photo has a few hundred
// thousand of them against tens of millions of pixels; the fusion then converts the pixels
// once, rather than the measurement converting them all first). The counts are laid out by
// 8 x 8 x 8 cubes of colours, so a photo's colours touch a small part of the table, the only
// part the kernel then hands pages for. Empty when the table cannot be had; the caller then
// converts the pixels.
std::optional<double> lumaSumOfCodes(const EightBitPicture& picture) {
    const Size size = picture.size();
    const size_t n = size_t(size.width) * size_t(size.height);
    constexpr size_t kColours = size_t(1) << 24, kCube = 512, kCubes = kColours / kCube;
    const std::unique_ptr<uint32_t, decltype(&std::free)> counts(
        static_cast<uint32_t*>(std::calloc(kColours, sizeof(uint32_t))), &std::free);
    if (!counts || n >= (size_t(1) << 32)) return std::nullopt;
    uint32_t keyR[256], keyG[256], keyB[256];
    for (uint32_t v = 0; v < 256; ++v) {
        keyR[v] = ((v >> 3) << 9) | (v & 7);
        keyG[v] = ((v >> 3) << 14) | ((v & 7) << 3);
        keyB[v] = ((v >> 3) << 19) | ((v & 7) << 6);
    }
    std::vector<uint8_t> touched(kCubes, 0);
    uint32_t* c = counts.get();
    const PixelRGB_8* px = picture.codes->data();
    // The counts' places are known from the codes long before they are counted: a block's are
    // asked of the memory while the block before is counted, so the misses overlap instead of
    // each holding up the next few counts.
    constexpr size_t kBlock = 64;
    uint32_t keys[2][kBlock];
    auto keysOf = [&](size_t from, uint32_t* out) {
        const size_t count = std::min(kBlock, n - from);
        for (size_t k = 0; k < count; ++k) {
            const PixelRGB_8 p = px[from + k];
            out[k] = keyR[p.r] | keyG[p.g] | keyB[p.b];
            __builtin_prefetch(c + out[k], 1, 0);
        }
    };
    if (n > 0) keysOf(0, keys[0]);
    for (size_t from = 0, b = 0; from < n; from += kBlock, b ^= 1) {
        if (from + kBlock < n) keysOf(from + kBlock, keys[b ^ 1]);
        const size_t count = std::min(kBlock, n - from);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t key = keys[b][k];
            ++c[key];
            touched[key >> 9] = 1;
        }
    }
    std::vector<PixelRGB_8> colours;
    std::vector<uint32_t> times;
    for (size_t cube = 0; cube < kCubes; ++cube) {
        if (!touched[cube]) continue;
        for (size_t k = cube * kCube; k < (cube + 1) * kCube; ++k) {
            if (!c[k]) continue;
            const uint32_t r = uint32_t(((k >> 9) & 31) << 3 | (k & 7));
            const uint32_t g = uint32_t(((k >> 14) & 31) << 3 | ((k >> 3) & 7));
            const uint32_t b = uint32_t(((k >> 19) & 31) << 3 | ((k >> 6) & 7));
            colours.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
            times.push_back(c[k]);
        }
    }
    std::vector<PixelRGB<float>> floats(colours.size());
    if (!colours.empty()) picture.toWorking->applyHere(&colours[0].r, &floats[0].r, colours.size());
    double sum = 0;
    for (size_t k = 0; k < floats.size(); ++k) sum += double(times[k]) * double(luma(floats[k]));
    return sum;
}

}  // namespace

bool hasDistinctEVs(const std::vector<hdr_frame_t>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = i + 1; j < frames.size(); ++j)
            if (frames[i].ev == frames[j].ev) return false;
    return true;
}

void getEVsFromImagePixels(std::vector<hdr_frame_t>& frames) {
    if (frames.empty()) return;
    loops::parallelFor(tbb::blocked_range<size_t>(0, frames.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            hdr_frame_t& f = frames[i];
            // Every frame is measured over its own pixels: thumbnails of one set may differ in
            // size, and a larger frame read with the first one's count would give the mean of
            // its top rows only.
            const Size size = f.size();
            const size_t n = size_t(size.width) * size_t(size.height);
            double sum = 0;
            std::optional<double> counted;
            if (n > 0 && !f.data && f.codes) counted = lumaSumOfCodes(*f.codes);
            if (counted) {
                sum = *counted;
            } else if (n > 0) {
                // The lumas a band of rows at a time, side by side (a frame held in codes
                // converts its rows here), the next band made while this one is added up; the
                // sum takes them in pixel order.
                constexpr int kBand = 64;
                const size_t W = size_t(size.width);
                std::vector<float> bands[2] = {std::vector<float>(W * kBand), std::vector<float>(W * kBand)};
                const auto lumas = [&](int y0, std::vector<float>& band) {
                    const int rows = std::min(kBand, size.height - y0);
                    loops::parallelFor(tbb::blocked_range<int>(0, rows, 1), [&](const tbb::blocked_range<int>& rr) {
                        thread_local std::vector<PixelRGB<float>> row;
                        row.resize(W);
                        for (int y = rr.begin(); y != rr.end(); ++y) {
                            const PixelRGB<float>* px = f.floatRow(y0 + y, row.data());
                            float* l = band.data() + size_t(y) * W;
                            for (size_t x = 0; x < W; ++x) l[x] = luma(px[x]);
                        }
                    });
                };
                const auto add = [&](int y0, const std::vector<float>& band) {
                    const size_t count = size_t(std::min(kBand, size.height - y0)) * W;
                    for (size_t k = 0; k < count; ++k) sum += double(band[k]);
                };
                const int count = (size.height + kBand - 1) / kBand;
                if (count > 0) lumas(0, bands[0]);
                for (int k = 0; k < count; ++k) {
                    const int y0 = k * kBand;
                    if (k + 1 < count)
                        loops::parallelInvoke([&] { add(y0, bands[k % 2]); },
                                              [&] { lumas(y0 + kBand, bands[(k + 1) % 2]); });
                    else
                        add(y0, bands[k % 2]);
                }
            }
            // A black (or empty, or non-finite) frame still gets a finite level: log2 of 0 would
            // turn every EV of the set into NaN once the set is normalised. The floor is one
            // step of a 16-bit sample.
            constexpr double kDarkest = 1.0 / 65535.0;
            double mean = n ? sum / double(n) : 0.0;
            if (!(mean >= kDarkest)) mean = kDarkest;
            f.pixelEv = std::log2(float(std::pow(mean, 2.2)));
        }
    });
}

void fillEVsAndSort(std::vector<hdr_frame_t>& frames) {
    if (frames.empty()) return;
    for (hdr_frame_t& f : frames) {
        const auto bias = exifValue(f, "Exif.Photo.ExposureBiasValue");
        if (!bias) break;
        f.ev = *bias;
    }

    bool fromExif = false;
    if (!hasDistinctEVs(frames)) {
        fromExif = true;
        std::set<float> isos;
        std::vector<float> evs;
        for (const hdr_frame_t& f : frames) {
            const float n = exifValue(f, "Exif.Photo.FNumber").value_or(1.0f);
            const float t = exifValue(f, "Exif.Photo.ExposureTime").value_or(1.0f);
            isos.insert(exifValue(f, "Exif.Photo.ISOSpeedRatings").value_or(100.0f));
            evs.push_back(float(std::log2(double(n) * double(n) / double(t))));
        }
        if (isos.size() == 1)
            for (size_t i = 0; i < frames.size(); ++i) frames[i].ev = evs[i];
        if (hasDistinctEVs(frames)) {
            float m = 0.0f;
            for (const hdr_frame_t& f : frames) m = std::max(m, f.ev);
            for (hdr_frame_t& f : frames) f.ev = m - f.ev;
        }
    }

    getEVsFromImagePixels(frames);

    if (hasDistinctEVs(frames) && orderBy(frames, &hdr_frame_t::ev) == orderBy(frames, &hdr_frame_t::pixelEv)) {
        sortByEV(frames);
        if (fromExif) normalise(frames);
        return;
    }
    for (hdr_frame_t& f : frames) f.ev = f.pixelEv;
    sortByEV(frames);
    normalise(frames);
}

}  // namespace vexa
