#include <vexa/hdr/HDRExposure.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <sys/mman.h>

#include <exiv2/exiv2.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/image/model/ImageMetadata.h>
#include <vexa/io/WorkingSpace.h>
#include <Platform/Memory/LargeBlocks.h>
#include <Platform/Parallel/ParallelLoops.h>
#include <vexa/imaging/SimdLanes.h>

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

constexpr size_t kColours = size_t(1) << 24, kCube = 512, kCubes = kColours / kCube;

// A count for each colour, laid out by 8 x 8 x 8 cubes of colours, so a photo's colours touch a
// small part of the table, the only part the kernel then hands pages for. Counts are 8 bits (a
// 4 KiB page holds eight cubes: about 40 % fewer pages for a photo than 16 bits, and the table
// is 16 MiB, so that the tables of a set of brackets measured side by side fit in the blocks
// the alignment let go of), each wrap past 255 noted on the side: a few thousand for a 6-MP
// frame, a hundred thousand for a 36-MP one, against millions of pixels. Those fresh pages
// (tens of megabytes a frame) cost the kernel more than the counting itself, so a table comes
// back zeroed from each frame and the next frame measured on that thread counts in it. A table
// is made of the pages the merge's earlier steps let go of as far as they go (the reserve's kept
// blocks, which the merge's later steps take again once the table goes back; one pass clears
// them), else of new small pages, faulted in only where the photo's colours fall: huge pages
// would be cleared whole, which costs the kernel more than the few small pages of a sparse table.
using Count = uint8_t;
constexpr size_t kTableBytes = kColours * sizeof(Count);

struct TableFree {
    bool kept = false;  // on the reserve's pages, else a mapping of its own
    void operator()(Count* t) const noexcept {
        if (kept) blocks::reserve().unmap(t, kTableBytes);
        else munmap(t, kTableBytes);
    }
};
using CountTable = std::unique_ptr<Count, TableFree>;

class CountTables {
public:
    // Null when the memory cannot be had.
    CountTable take() {
        {
            std::lock_guard guard(lock_);
            if (!spare_.empty()) {
                CountTable t = std::move(spare_.back());
                spare_.pop_back();
                return t;
            }
        }
        try {
            if (void* kept = blocks::reserve().mapKept(kTableBytes, true))
                return CountTable(static_cast<Count*>(kept), TableFree{true});
        } catch (const std::bad_alloc&) {
        }
        // A mapping of its own rather than calloc's, which starts 16 bytes into its first page:
        // each cube's last counts then lay on the next page, which the scan's reads faulted in.
        void* fresh = mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return CountTable(fresh == MAP_FAILED ? nullptr : static_cast<Count*>(fresh), TableFree{false});
    }
    // Only an all-zero table.
    void giveBack(CountTable t) {
        std::lock_guard guard(lock_);
        spare_.push_back(std::move(t));
    }

private:
    std::mutex lock_;
    std::vector<CountTable> spare_;
};

// The cube layout's place of a colour.
struct ColourKeys {
    uint32_t r[256], g[256], b[256];
    ColourKeys() {
        for (uint32_t v = 0; v < 256; ++v) {
            r[v] = ((v >> 3) << 9) | (v & 7);
            g[v] = ((v >> 3) << 14) | ((v & 7) << 3);
            b[v] = ((v >> 3) << 19) | ((v & 7) << 6);
        }
    }
    uint32_t operator()(PixelRGB_8 p) const { return r[p.r] | g[p.g] | b[p.b]; }
    static PixelRGB_8 colour(size_t k) {
        return {uint8_t(((k >> 9) & 31) << 3 | (k & 7)), uint8_t(((k >> 14) & 31) << 3 | ((k >> 3) & 7)),
                uint8_t(((k >> 19) & 31) << 3 | ((k >> 6) & 7))};
    }
};

#if defined(__x86_64__)
// The keys of the first `count` pixels (a multiple of eight), eight at a time: their 24 bytes are
// read as 32, so the caller leaves 8 readable bytes after them.
[[gnu::target("avx2")]] void keysOf8(const PixelRGB_8* px, size_t count, uint32_t* out) {
    // Each half takes four pixels' 12 bytes, pixel i's r, g, b to bytes 0-2 of lane i.
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                            5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i r7 = _mm256_set1_epi32(0x7), g7 = _mm256_set1_epi32(0x700), b7 = _mm256_set1_epi32(0x70000);
    const __m256i r5 = _mm256_set1_epi32(0xf8), g5 = _mm256_set1_epi32(0xf800), b5 = _mm256_set1_epi32(0xf80000);
    for (size_t k = 0; k < count; k += 8) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + k));
        // Lane i: r | g << 8 | b << 16, each code's low three bits and high five moved to the key's.
        const __m256i v = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(raw, halves), spread);
        const __m256i low = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(v, r7), _mm256_srli_epi32(_mm256_and_si256(v, g7), 5)),
            _mm256_srli_epi32(_mm256_and_si256(v, b7), 10));
        const __m256i high = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, r5), 6),
                                                             _mm256_slli_epi32(_mm256_and_si256(v, g5), 3)),
                                             _mm256_and_si256(v, b5));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(low, high));
    }
}

// take(k) for each count of the cube from k0 on that is not zero, in order; thirty-two counts are
// looked at a time.
template <typename Take>
[[gnu::target("avx2")]] void nonZeroOfCube8(const Count* c, size_t k0, Take&& take) {
    const __m256i zero = _mm256_setzero_si256();
    for (size_t k = k0; k < k0 + kCube; k += 32) {
        const __m256i z = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + k)), zero);
        for (uint32_t m = ~uint32_t(_mm256_movemask_epi8(z)); m; m &= m - 1) take(k + size_t(__builtin_ctz(m)));
    }
}
#endif

// The sum of the lumas of a frame held in codes, without converting its pixels: every colour's
// pixels are counted in `table` (all zero, and so left), and each colour that occurs is converted
// once (a photo has a few hundred thousand of them against tens of millions of pixels; the fusion
// then converts the pixels once, rather than the measurement converting them all first). The
// colours are summed in the table's order; `low` and `high` come down and up to the least and
// greatest luma among them. Empty when the frame has too many pixels to count; the caller then
// converts the pixels.
std::optional<double> lumaSumOfCodes(const EightBitPicture& picture, Count* c, float& low, float& high) {
    const Size size = picture.size();
    const size_t n = size_t(size.width) * size_t(size.height);
    if (n >= (size_t(1) << 32)) return std::nullopt;
    static const ColourKeys keyOf;
#if defined(__x86_64__)
    const bool eights = vexa::lanes8::available();
#else
    constexpr bool eights = false;
#endif
    std::vector<uint8_t> touched(kCubes, 0);
    const PixelRGB_8* px = picture.codes->data();
    // The counts' places are known from the codes long before they are counted: a block's are
    // asked of the memory while the blocks before it are counted, so the misses overlap instead
    // of each holding up the next few counts. Asked for one block ahead, many counts still
    // waited on their misses (the six D800 frames counted in 0.76-0.78 s on one thread against
    // 0.66-0.72 s three to twelve blocks ahead).
    constexpr size_t kBlock = 64;
    constexpr size_t kAhead = 4;
    uint32_t keys[kAhead + 1][kBlock];
    auto keysOf = [&](size_t from, uint32_t* out) {
        const size_t count = std::min(kBlock, n - from);
        size_t k = 0;
#if defined(__x86_64__)
        // Eight pixels are read as 32 bytes: the last 8 lie in the next three pixels.
        if (eights && from + count + 3 <= n) {
            k = count / 8 * 8;
            keysOf8(px + from, k, out);
        }
#endif
        for (; k < count; ++k) out[k] = keyOf(px[from + k]);
        for (k = 0; k < count; ++k) __builtin_prefetch(c + out[k], 1, 0);
    };
    // A key for each time its count wrapped to 0.
    std::vector<uint32_t> wrapped;
    for (size_t a = 0; a < kAhead; ++a)
        if (a * kBlock < n) keysOf(a * kBlock, keys[a]);
    for (size_t from = 0, b = 0; from < n; from += kBlock, b = (b + 1) % (kAhead + 1)) {
        if (from + kAhead * kBlock < n) keysOf(from + kAhead * kBlock, keys[(b + kAhead) % (kAhead + 1)]);
        const size_t count = std::min(kBlock, n - from);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t key = keys[b][k];
            const Count v = Count(c[key] + 1);
            c[key] = v;
            if (v == 0) [[unlikely]]
                wrapped.push_back(key);
            touched[key >> 9] = 1;
        }
    }
    std::sort(wrapped.begin(), wrapped.end());
    // The colours in the table's order, each count set back to zero as it is read, converted a
    // batch at a time into buffers that stay in cache (vectors of every colour grew through
    // fresh pages of their own).
    constexpr size_t kBatch = 4096;
    std::vector<PixelRGB_8> colours(kBatch);
    std::vector<uint32_t> times(kBatch);
    std::vector<PixelRGB<float>> floats(kBatch);
    size_t held = 0;
    double sum = 0;
    const auto flush = [&] {
        if (held == 0) return;
        picture.toWorking->applyHere(&colours[0].r, &floats[0].r, held);
        for (size_t k = 0; k < held; ++k) {
            const float l = luma(floats[k]);
            sum += double(times[k]) * double(l);
            low = std::min(low, l);
            high = std::max(high, l);
        }
        held = 0;
    };
    const auto takeTimes = [&](size_t k, uint32_t t) {
        colours[held] = ColourKeys::colour(k);
        times[held] = t;
        c[k] = 0;
        if (++held == kBatch) flush();
    };
    const auto take = [&](size_t k) { takeTimes(k, c[k]); };
    size_t nextWrap = 0;
    for (size_t cube = 0; cube < kCubes; ++cube) {
        if (!touched[cube]) continue;
        const size_t end = (cube + 1) * kCube;
        if (nextWrap < wrapped.size() && wrapped[nextWrap] < end) {
            // A count that wrapped may read 0.
            for (size_t k = cube * kCube; k < end; ++k) {
                uint32_t t = c[k];
                for (; nextWrap < wrapped.size() && wrapped[nextWrap] == k; ++nextWrap)
                    t += uint32_t(1) << (8 * sizeof(Count));
                if (t) takeTimes(k, t);
            }
            continue;
        }
#if defined(__x86_64__)
        if (eights) {
            nonZeroOfCube8(c, cube * kCube, take);
            continue;
        }
#endif
        for (size_t k = cube * kCube; k < end; ++k)
            if (c[k]) take(k);
    }
    flush();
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
    CountTables tables;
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
            if (n > 0 && !f.data && f.codes) {
                if (CountTable table = tables.take()) {
                    float low = std::numeric_limits<float>::infinity(), high = -low;
                    counted = lumaSumOfCodes(*f.codes, table.get(), low, high);
                    if (counted) f.codesLuma = {f.codes, low, high};
                    tables.giveBack(std::move(table));
                }
            }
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
